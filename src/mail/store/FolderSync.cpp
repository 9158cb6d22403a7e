/*
 * Brings the index rows of each folder in line with the files of its Maildir, in two phases.
 * applyRemovalsAndFlags lists a folder, matches file base names against its rows, and commits flag
 * changes and deletions in one transaction, returning the files still to add. addFiles then feeds
 * those files through a SummaryPipeline and inserts them, with their UIDLs, in transactions of up
 * to rowsPerCommit files. syncAll runs the first phase for every folder before any second phase so
 * that progress has a total, and it records each folder's stamp only after that folder's files are
 * in. The cancel flag is polled between steps, and the callbacks fire after commits.
 */
#include "mail/store/FolderSync.h"

#include "mail/store/SummaryPipeline.h"
#include "mail/store/UidlFile.h"

#include <QSet>

namespace Mail {
namespace {

// Files a helper reads and summarizes at a time: small, so the writer starts early.
constexpr int pipelineChunk = 250;
// Rows per transaction: each commit rewrites the index pages it touched; lists refresh after it.
constexpr int rowsPerCommit = 5000;
// 36 × 3600 = 129,600 seconds, or 36 hours; syncAll removes tmp/ files older than this.
constexpr qint64 staleTemporarySeconds = qint64{36} * 3600;

} // namespace

FolderSync::FolderSync(const StoreLayout &layout, IndexDatabase &index, const Summarizer &summarizer)
    : m_layout(layout), m_index(index), m_summarizer(summarizer)
{
}

StoreResult<FolderSync::FolderWork> FolderSync::applyRemovalsAndFlags(int mailbox, const QString &folder,
                                                                      SyncCounts &counts)
{
    StoreResult<FolderWork> result;
    FolderWork &work = result.value;
    work.mailbox = mailbox;
    work.folder = folder;
    const StoreResult<qint64> key = m_index.folderKey(mailbox, folder);
    if (!key.ok()) {
        result.error = key.error;
        return result;
    }
    work.folderKey = key.value;
    work.stamp = FolderStamps(m_layout, m_index).onDisk(mailbox, folder);
    StoreResult<QHash<QString, IndexedFile>> indexed = m_index.filesOf(work.folderKey);
    if (!indexed.ok()) {
        result.error = indexed.error;
        return result;
    }
    const QVector<MaildirEntry> entries = m_layout.maildir(mailbox).scan(folder);
    QHash<QString, IndexedFile> &unmatched = indexed.value;
    QSet<QString> adding;
    QVector<std::pair<qint64, MaildirEntry>> changed;
    for (const MaildirEntry &entry : entries) {
        // Each row matched is taken out: what stays unmatched lost its file.
        const auto found = unmatched.find(entry.name.base());
        if (found == unmatched.end()) {
            // The same message in new/ and cur/ (or met twice) needs one row.
            if (!adding.contains(entry.name.base())) {
                adding.insert(entry.name.base());
                work.toAdd.push_back(entry);
            }
            continue;
        }
        // A row counts as changed when its file moved between new/ and cur/ or when its flag
        // letters differ. The row id is kept with the new entry for the update.
        if (found->subdir != entry.subdir || found->flags != entry.name.flags().letters())
            changed.push_back({found->id, entry});
        unmatched.erase(found);
    }
    QVector<qint64> vanished;
    for (auto it = unmatched.cbegin(); it != unmatched.cend(); ++it)
        vanished.push_back(it->id);
    // When nothing needs updating or deleting, no transaction is opened and the folder-changed
    // callback does not fire, though toAdd may still hold files.
    if (changed.isEmpty() && vanished.isEmpty())
        return result;

    // Updates and deletions share one transaction. The first failure skips the remaining
    // statements and rolls the whole batch back, leaving counts untouched.
    result.error = m_index.begin();
    for (int i = 0; result.ok() && i < changed.size(); ++i)
        result.error = m_index.updateFlags(changed[i].first, changed[i].second.subdir, changed[i].second.name.flags());
    for (int i = 0; result.ok() && i < vanished.size(); ++i)
        result.error = m_index.removeRow(vanished[i]);
    if (result.ok())
        result.error = m_index.commit();
    if (!result.ok()) {
        m_index.rollback();
        return result;
    }
    // The counts grow only after the commit has succeeded.
    counts.changed += static_cast<int>(changed.size());
    counts.removed += static_cast<int>(vanished.size());
    if (m_changed)
        m_changed(mailbox, folder);
    return result;
}

StoreError FolderSync::addFiles(const FolderWork &work, qint64 &done, qint64 total, SyncCounts &counts)
{
    if (work.toAdd.isEmpty())
        return {};
    const Maildir maildir = m_layout.maildir(work.mailbox);
    // The number of helper threads is chosen from the number of files to add, and the files come
    // back in chunks of up to pipelineChunk.
    SummaryPipeline pipeline(maildir, work.folder, work.toAdd, m_summarizer, pipelineChunk,
                             SummaryPipeline::helperThreadsFor(static_cast<int>(work.toAdd.size())));
    SummaryPipeline::Chunk chunk;
    bool more = true;
    while (more) {
        if (cancelled())
            return StoreError::cancelled();
        StoreError error = m_index.begin();
        QVector<QByteArray> uidls;
        int files = 0;
        // Each outer round is one transaction. It pulls chunks until rowsPerCommit files have been
        // taken or the pipeline is exhausted. Example: 12,000 files in chunks of 250 give rounds
        // of 5,000, 5,000 and 2,000 files.
        while (error.ok() && files < rowsPerCommit && (more = pipeline.next(&chunk))) {
            files += static_cast<int>(chunk.size());
            for (int i = 0; error.ok() && i < chunk.size(); ++i) {
                const SummarizedFile &file = chunk.at(i);
                // A file that vanished between the listing and the read gets no row, but it still
                // counts toward files and progress.
                if (!file.present)
                    continue;
                error = m_index.insertEncoded(work.folderKey, file.row);
                // UIDLs are collected here and stored in the same transaction as their rows, so a
                // row and its UIDL are committed together.
                if (!file.uidl.isEmpty())
                    uidls.push_back(file.uidl);
                ++counts.added;
            }
            // On cancellation the round stops early but still commits what it inserted; the outer
            // loop then returns the cancelled error.
            if (cancelled())
                break;
        }
        if (error.ok())
            error = m_index.addUidls(work.mailbox, uidls);
        if (error.ok())
            error = m_index.commit();
        if (!error.ok()) {
            m_index.rollback();
            return error;
        }
        // done counts every file taken from the pipeline, present or not, so it reaches total once
        // the work is finished.
        done += files;
        if (m_progress)
            m_progress(done, total);
        if (m_changed)
            m_changed(work.mailbox, work.folder);
    }
    return {};
}

StoreResult<SyncCounts> FolderSync::syncFolder(int mailbox, const QString &folder)
{
    StoreResult<SyncCounts> result;
    StoreResult<FolderWork> work = applyRemovalsAndFlags(mailbox, folder, result.value);
    result.error = work.error;
    qint64 done = 0;
    if (result.ok())
        result.error = addFiles(work.value, done, work.value.toAdd.size(), result.value);
    // The stamp is recorded only after all additions succeeded. A failure or a cancellation leaves
    // the folder stale for the next sync.
    if (result.ok())
        result.error = recordStamp(work.value);
    return result;
}

StoreError FolderSync::recordStamp(const FolderWork &work)
{
    if (cancelled())
        return StoreError::cancelled();
    FolderStamps stamps(m_layout, m_index);
    // When the stamp is unchanged, the meta table is not written.
    if (work.stamp == stamps.stored(work.mailbox, work.folder))
        return {};
    return stamps.record(work.mailbox, work.folder, work.stamp);
}

StoreError FolderSync::mergeUidls(int mailbox)
{
    // The file and the index may each miss some UIDLs (a crash between the commit and the file
    // write, or a fresh index): both end up with the union.
    const QSet<QByteArray> inFile = UidlFile::read(m_layout.uidlPath(mailbox));
    const StoreResult<QSet<QByteArray>> inIndex = m_index.uidls(mailbox);
    if (!inIndex.ok())
        return inIndex.error;
    // Only UIDLs that the index lacks are inserted, in one transaction.
    const QSet<QByteArray> missingInIndex = inFile - inIndex.value;
    if (!missingInIndex.isEmpty()) {
        StoreError error = m_index.begin();
        if (error.ok())
            error = m_index.addUidls(mailbox, QVector<QByteArray>(missingInIndex.cbegin(), missingInIndex.cend()));
        if (error.ok())
            error = m_index.commit();
        if (!error.ok()) {
            m_index.rollback();
            return error;
        }
    }
    const QSet<QByteArray> all = inFile + inIndex.value;
    // The file is rewritten only when the index held UIDLs that the file lacked. Example: with
    // file {a,b} and index {b,c}, a is added to the index and the file is rewritten as {a,b,c}.
    if (all != inFile)
        return UidlFile::write(m_layout.uidlPath(mailbox), all);
    return {};
}

StoreResult<SyncCounts> FolderSync::syncAll(Scope scope)
{
    StoreResult<SyncCounts> result;
    // Mailboxes and folders the index knows but the disk lost are synced too: to empty.
    QVector<std::pair<int, QString>> folders;
    // Folders are taken first from the index, so a folder whose directory is gone still gets
    // synced, down to zero rows.
    const StoreResult<QVector<FolderCount>> known = m_index.folderCounts();
    if (!known.ok()) {
        result.error = known.error;
        return result;
    }
    for (const FolderCount &count : known.value)
        folders.push_back({count.mailbox, count.folder});
    const QVector<int> mailboxes = m_layout.mailboxesOnDisk();
    for (int mailbox : mailboxes) {
        const Maildir maildir = m_layout.maildir(mailbox);
        for (const QString &folder : maildir.folders()) {
            // Stale temporaries are cleared in every folder on disk, including those the scope
            // later skips.
            maildir.removeStaleTemporaries(folder, staleTemporarySeconds);
            // contains is a linear search over the list; it keeps each pair of mailbox and folder
            // only once.
            if (!folders.contains({mailbox, folder}))
                folders.push_back({mailbox, folder});
        }
    }

    QVector<FolderWork> work;
    qint64 total = 0;
    const FolderStamps stamps(m_layout, m_index);
    for (const auto &[mailbox, folder] : folders) {
        if (cancelled()) {
            result.error = StoreError::cancelled();
            return result;
        }
        // Under ChangedFolders, a folder whose stamp still matches is skipped entirely, including
        // its removals and flag changes.
        if (scope == Scope::ChangedFolders && stamps.isCurrent(mailbox, folder))
            continue;
        // The first phase commits folder by folder, so an error here returns with the earlier
        // folders already committed.
        StoreResult<FolderWork> folderWork = applyRemovalsAndFlags(mailbox, folder, result.value);
        if (!folderWork.ok()) {
            result.error = folderWork.error;
            return result;
        }
        total += folderWork.value.toAdd.size();
        work.push_back(std::move(folderWork.value));
    }
    // The total of files to add is known only after every first phase, so progress starts here at
    // zero.
    if (m_progress)
        m_progress(0, total);
    qint64 done = 0;
    for (const FolderWork &folderWork : qAsConst(work)) {
        result.error = addFiles(folderWork, done, total, result.value);
        if (result.ok())
            result.error = recordStamp(folderWork);
        if (!result.ok())
            return result;
    }
    // UIDL files are merged only for AllFolders, and only for mailboxes found on disk.
    if (scope == Scope::ChangedFolders)
        return result;
    for (int mailbox : mailboxes) {
        result.error = mergeUidls(mailbox);
        if (!result.ok())
            return result;
    }
    return result;
}

} // namespace Mail
