/*
 * Runs the mail store on the thread that owns its own index connection. open() must come first,
 * because it creates `m_index`, which the other methods use. Single-message changes first rename
 * or remove the file on disk, syncing directories where needed, and only then update the index
 * row. Each change sits inside a FolderStamps::OwnChange that is marked succeeded only when both
 * steps worked. Syncs, rebuilds and imports run as StoreJob children, each with its own connection
 * to the same file. The `clean_close` and `complete` meta values decide whether the next start
 * compares every folder.
 */
#include "mail/store/MailStore.h"

#include "mail/store/DurableFiles.h"
#include "mail/store/FolderStamps.h"
#include "mail/store/MailImport.h"
#include "mail/store/MaildirName.h"
#include "mail/store/UidlFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Mail {
namespace {

// Set to "0" by rebuildIndex() and to "1" by a sync that finished. Any other value, including none
// in a fresh file, makes openIndex() set `m_needsRebuild`.
const QString completeKey = QStringLiteral("complete");
// "1" only between an orderly close and the next open: otherwise the last run may have crashed
// between a file's rename and its row, and every folder is compared at the next start.
const QString cleanCloseKey = QStringLiteral("clean_close");

} // namespace

MailStore::MailStore(const QString &dataRoot, Summarizer summarizer, QObject *parent)
    : QObject(parent), m_layout(dataRoot), m_summarizer(std::move(summarizer))
{
}

// clean_close is written as "1" only when no full sync is pending. An interrupted rebuild or full
// sync therefore runs again at the next start.
MailStore::~MailStore()
{
    // Jobs are children: deleting them first cancels and joins their threads while the store is
    // still whole.
    const auto jobs = findChildren<StoreJob *>(QString(), Qt::FindDirectChildrenOnly);
    qDeleteAll(jobs);
    if (m_index && !m_fullSyncPending)
        m_index->setMeta(cleanCloseKey, QStringLiteral("1"));
}

// Opens without quick_check; the sync job runs the check later on its own thread.
StoreError MailStore::open()
{
    if (!QDir().mkpath(m_layout.mailRoot()))
        return StoreError::make(StoreError::Code::WriteFailed, QStringLiteral("Не удалось создать папку почты"),
                                QDir::toNativeSeparators(m_layout.mailRoot()));
    StoreError error = openIndex(false);
    if (!error.ok())
        return error;
    // A full comparison is needed when the index is incomplete or the last run did not close
    // cleanly.
    m_fullSyncPending = m_needsRebuild || m_index->meta(cleanCloseKey) != QLatin1String("1");
    // Written as "0" at once, so a crash anywhere in this run leads to a full sync next time.
    return m_index->setMeta(cleanCloseKey, QStringLiteral("0"));
}

// With `setAside` true, the file is not opened at all and is treated as damaged. This is the path
// taken after a job found damage, and `m_indexProblem` is then already set by the caller.
StoreError MailStore::openIndex(bool setAside)
{
    // Assigning a new object destroys the previous connection, if any, before the file is moved.
    m_index = std::make_unique<IndexDatabase>(m_layout.indexPath());
    QString details;
    IndexDatabase::State state = setAside ? IndexDatabase::State::Damaged : m_index->open(false, &details);
    if (state == IndexDatabase::State::Outdated || state == IndexDatabase::State::Damaged) {
        // The index is a cache, but a damaged one is kept for a look, never silently deleted.
        if (!setAside)
            m_indexProblem = details;
        m_index->close();
        moveIndexAside(state == IndexDatabase::State::Outdated ? QStringLiteral("old")
                                                               : QStringLiteral("damaged"));
        // After the old file is moved away, the state is opened again. Only Created or Ready is
        // accepted from here; anything else returns the details as an index error.
        state = m_index->open(false, &details);
    }
    if (state == IndexDatabase::State::Created) {
        StoreError error = m_index->create();
        if (!error.ok())
            return error;
    } else if (state != IndexDatabase::State::Ready) {
        return StoreError::index(details);
    }
    m_needsRebuild = m_index->meta(completeKey) != QLatin1String("1");
    return {};
}

// The main file and its -wal and -shm files get the same suffix and stamp, so they stay together.
// An old file with that name is removed first, because QFile::rename does not overwrite. If the
// rename still fails, the file is deleted so that the next open starts from nothing.
void MailStore::moveIndexAside(const QString &suffix)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    const QString base = m_layout.indexPath();
    const QString aside = QStringLiteral("%1.%2-%3").arg(base, suffix, stamp);
    for (const char *part : {"", "-wal", "-shm"}) {
        const QString from = base + QLatin1String(part);
        if (!QFile::exists(from))
            continue;
        QFile::remove(aside + QLatin1String(part));
        if (!QFile::rename(from, aside + QLatin1String(part)))
            QFile::remove(from);
    }
}

// The job is parented to the store, which lets the destructor find and delete it. Its
// folderChanged signal is forwarded as the store's own.
StoreJob *MailStore::startJob(StoreJob::Work work)
{
    auto *job = new StoreJob(m_layout.indexPath(), std::move(work), this);
    connect(job, &StoreJob::folderChanged, this, &MailStore::folderChanged);
    job->start();
    return job;
}

// The layout and summarizer are copied so the worker never touches the store's members. `full` is
// read once, when the job is created.
StoreJob *MailStore::startSync()
{
    const StoreLayout layout = m_layout;
    const Summarizer summarizer = m_summarizer;
    // After a clean close only folders changed by others are looked at: a start with 100,000
    // messages stored costs a few stats more than one without.
    const bool full = m_fullSyncPending;
    StoreJob *job = startJob([layout, summarizer, full](StoreJob &job, IndexDatabase &index) {
        // quick_check runs on the worker's connection, because open() skipped it.
        const QString damage = index.check();
        if (!damage.isEmpty())
            return StoreError::make(StoreError::Code::IndexDamaged, QStringLiteral("Индекс почты повреждён"), damage);
        FolderSync sync(layout, index, summarizer);
        sync.setCancelFlag(job.cancelFlag());
        sync.setProgress([&job](qint64 done, qint64 total) { job.reportProgress(done, total); });
        sync.setFolderChanged([&job](int mailbox, const QString &folder) {
            job.reportFolderChanged(mailbox, folder);
        });
        const StoreResult<SyncCounts> result =
            sync.syncAll(full ? FolderSync::Scope::AllFolders : FolderSync::Scope::ChangedFolders);
        // Counts are added even when the sync failed partway.
        job.addProcessed(result.value.added + result.value.removed + result.value.changed);
        if (!result.ok())
            return result.error;
        return index.setMeta(completeKey, QStringLiteral("1"));
    });
    // On IndexDamaged, the store's connection is replaced by a fresh file and the same job is
    // restarted. The early return keeps the pending flags and skips the foldersChanged signal
    // until the second run ends. If reopening fails, the job's error is kept, the flags stay set,
    // and the signal is still emitted.
    connect(job, &StoreJob::finished, this, [this, job] {
        if (job->error().code == StoreError::Code::IndexDamaged) {
            // Set aside and rebuilt by a second run of the same job.
            m_indexProblem = job->error().details;
            const StoreError reopened = openIndex(true);
            if (reopened.ok()) {
                job->restart();
                return;
            }
        }
        if (job->error().ok()) {
            m_needsRebuild = false;
            m_fullSyncPending = false;
        }
        emit foldersChanged();
    });
    return job;
}

// The clear and the reset of `complete` share one transaction, which is rolled back on any error.
// Either way, the flags are raised and a full sync starts. Because `complete` is "0", a crash
// before the sync ends makes the next open rebuild again.
StoreJob *MailStore::rebuildIndex()
{
    // In place, so that readers' connections keep seeing the same file while it refills.
    StoreError error = m_index->begin();
    if (error.ok())
        error = m_index->clearMessages();
    if (error.ok())
        error = m_index->setMeta(completeKey, QStringLiteral("0"));
    if (error.ok())
        error = m_index->commit();
    if (!error.ok())
        m_index->rollback();
    m_needsRebuild = true;
    m_fullSyncPending = true;
    emit foldersChanged();
    return startSync();
}

// Runs on the store's own connection and blocks the caller. It has no cancel flag and no progress
// reporting.
StoreResult<SyncCounts> MailStore::syncFolder(int mailbox, Folder folder)
{
    FolderSync sync(m_layout, *m_index, m_summarizer);
    sync.setFolderChanged([this](int changedMailbox, const QString &changedFolder) {
        emit folderChanged(changedMailbox, changedFolder);
    });
    return sync.syncFolder(mailbox, folderDirName(folder));
}

StoreJob *MailStore::startFolderSync(int mailbox, Folder folder)
{
    const StoreLayout layout = m_layout;
    const Summarizer summarizer = m_summarizer;
    const QString name = folderDirName(folder);
    return startJob([layout, summarizer, mailbox, name](StoreJob &job, IndexDatabase &index) {
        FolderSync sync(layout, index, summarizer);
        sync.setCancelFlag(job.cancelFlag());
        sync.setProgress([&job](qint64 done, qint64 total) { job.reportProgress(done, total); });
        sync.setFolderChanged([&job](int changedMailbox, const QString &changedFolder) {
            job.reportFolderChanged(changedMailbox, changedFolder);
        });
        const StoreResult<SyncCounts> result = sync.syncFolder(mailbox, name);
        job.addProcessed(result.value.added + result.value.removed + result.value.changed);
        return result.error;
    });
}

// The folder directories are created before the index is touched. After the first error, the
// remaining folderKey calls are skipped, the transaction is rolled back, and no signal is sent.
StoreError MailStore::ensureMailbox(int mailbox)
{
    StoreError error = m_layout.maildir(mailbox).ensureStandardFolders();
    if (!error.ok())
        return error;
    error = m_index->begin();
    for (Folder folder : standardFolders()) {
        if (error.ok())
            error = m_index->folderKey(mailbox, folderDirName(folder)).error;
    }
    if (error.ok())
        error = m_index->commit();
    if (!error.ok()) {
        m_index->rollback();
        return error;
    }
    emit foldersChanged();
    return {};
}

// The index rows go first, in their own transaction. A failure to delete or rename the directory
// is returned, but foldersChanged is still emitted because the rows are already gone. Without
// `deleteFiles`, the directory is renamed with a `.removed-` time stamp instead of being deleted.
StoreError MailStore::removeMailbox(int mailbox, bool deleteFiles)
{
    StoreError error = m_index->begin();
    if (error.ok())
        error = m_index->removeMailbox(mailbox);
    if (error.ok())
        error = m_index->commit();
    if (!error.ok()) {
        m_index->rollback();
        return error;
    }
    const QString path = m_layout.mailboxPath(mailbox);
    if (QFileInfo::exists(path)) {
        const bool done = deleteFiles
            ? QDir(path).removeRecursively()
            : QDir().rename(path, QStringLiteral("%1.removed-%2").arg(
                  path, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"))));
        if (!done)
            error = StoreError::make(StoreError::Code::WriteFailed,
                                     QStringLiteral("Не удалось удалить папку ящика"),
                                     QDir::toNativeSeparators(path));
    }
    emit foldersChanged();
    return error;
}

// QVector::value(0) yields 0 when Delivery returned no ids.
StoreResult<qint64> MailStore::deliver(int mailbox, Folder folder, const QByteArray &raw, const MaildirFlags &flags)
{
    FolderStamps::OwnChange change(m_layout, *m_index, mailbox, folderDirName(folder));
    Delivery delivery(m_layout, *m_index, m_summarizer, m_observer);
    const StoreResult<QVector<qint64>> ids = delivery.deliver(mailbox, folderDirName(folder), {{raw, flags, {}}});
    StoreResult<qint64> result;
    result.error = ids.error;
    if (ids.ok()) {
        change.succeeded();
        result.value = ids.value.value(0);
        emit folderChanged(mailbox, folderDirName(folder));
    }
    return result;
}

// Received messages arrive unflagged in the inbox, each with its UIDL. An empty batch still
// succeeds but sends no signal.
StoreError MailStore::deliverReceived(int mailbox, const QVector<ReceivedMessage> &batch)
{
    QVector<IncomingMessage> messages;
    messages.reserve(batch.size());
    for (const ReceivedMessage &received : batch)
        messages.push_back({received.raw, MaildirFlags(), received.uidl});
    FolderStamps::OwnChange change(m_layout, *m_index, mailbox, QString());
    Delivery delivery(m_layout, *m_index, m_summarizer, m_observer);
    const StoreResult<QVector<qint64>> ids = delivery.deliver(mailbox, QString(), messages);
    if (ids.ok())
        change.succeeded();
    if (ids.ok() && !batch.isEmpty())
        emit folderChanged(mailbox, QString());
    return ids.error;
}

StoreResult<QSet<QByteArray>> MailStore::knownUidls(int mailbox)
{
    return m_index->uidls(mailbox);
}

// After the commit, the `uidls` file is rewritten from what the index kept, so the file matches
// the index.
StoreError MailStore::forgetUidlsExcept(int mailbox, const QSet<QByteArray> &onServer)
{
    StoreError error = m_index->begin();
    if (error.ok())
        error = m_index->keepOnlyUidls(mailbox, onServer);
    if (error.ok())
        error = m_index->commit();
    if (!error.ok()) {
        m_index->rollback();
        return error;
    }
    const StoreResult<QSet<QByteArray>> kept = m_index->uidls(mailbox);
    return kept.ok() ? UidlFile::write(m_layout.uidlPath(mailbox), kept.value) : kept.error;
}

QString MailStore::pathOf(const MessageLocation &where) const
{
    const MaildirName name(where.file, where.flags);
    return m_layout.maildir(where.mailbox).filePath(where.folder, where.subdir, name.fileNameIn(where.subdir));
}

// The only no-op is when the flags are unchanged and the file is already in cur/. For example,
// setSeen(false) on a message in new/ still moves it to cur/ without an S flag. If the rename
// fails, the folder is synced so that the row matches the disk, and OwnChange is left unmarked.
StoreError MailStore::changeFlags(qint64 id, char letter, bool on)
{
    const StoreResult<MessageLocation> where = m_index->location(id);
    if (!where.ok())
        return where.error;
    const MaildirFlags flags = where.value.flags.withState(letter, on);
    if (flags == where.value.flags && where.value.subdir == QLatin1String("cur"))
        return {};
    // Any flag moves a message out of new/: only cur/ names carry flags.
    MessageLocation moved = where.value;
    moved.subdir = QStringLiteral("cur");
    moved.flags = flags;
    FolderStamps::OwnChange change(m_layout, *m_index, where.value.mailbox, where.value.folder);
    StoreError error = DurableFiles::rename(pathOf(where.value), pathOf(moved));
    if (!error.ok()) {
        // Renamed or removed behind our back: let the index catch up, then report.
        FolderSync(m_layout, *m_index, m_summarizer).syncFolder(where.value.mailbox, where.value.folder);
        emit folderChanged(where.value.mailbox, where.value.folder);
        return error;
    }
    error = m_index->updateFlags(id, moved.subdir, flags);
    if (error.ok())
        change.succeeded();
    emit folderChanged(where.value.mailbox, where.value.folder);
    return error;
}

StoreError MailStore::setSeen(qint64 id, bool seen)
{
    return changeFlags(id, MaildirFlags::Seen, seen);
}

StoreError MailStore::setReplied(qint64 id)
{
    return changeFlags(id, MaildirFlags::Replied, true);
}

StoreError MailStore::setFlagged(qint64 id, bool flagged)
{
    return changeFlags(id, MaildirFlags::Flagged, flagged);
}

// Moving to the current folder does nothing. The rename and both directory syncs must succeed
// before the row is moved. folderKey then supplies the target folder's key. Both folders are
// signalled, even when the index step failed.
StoreError MailStore::moveToFolder(qint64 id, Folder folder)
{
    const StoreResult<MessageLocation> where = m_index->location(id);
    if (!where.ok())
        return where.error;
    const QString target = folderDirName(folder);
    if (target == where.value.folder)
        return {};
    const Maildir maildir = m_layout.maildir(where.value.mailbox);
    StoreError error = Maildir::ensureFolder(maildir.folderPath(target), !target.isEmpty());
    MessageLocation moved = where.value;
    moved.folder = target;
    FolderStamps::OwnChange leaving(m_layout, *m_index, where.value.mailbox, where.value.folder);
    FolderStamps::OwnChange arriving(m_layout, *m_index, where.value.mailbox, target);
    if (error.ok())
        error = DurableFiles::rename(pathOf(where.value), pathOf(moved));
    // Both directories are synced: a power cut must not leave the message in neither folder.
    if (error.ok())
        error = DurableFiles::syncDirectory(maildir.folderPath(target) + QLatin1Char('/') + moved.subdir);
    if (error.ok())
        error = DurableFiles::syncDirectory(maildir.folderPath(where.value.folder) + QLatin1Char('/') + moved.subdir);
    if (!error.ok())
        return error;
    const StoreResult<qint64> key = m_index->folderKey(where.value.mailbox, target);
    error = key.ok() ? m_index->moveRow(id, key.value) : key.error;
    if (error.ok()) {
        leaving.succeeded();
        arriving.succeeded();
    }
    emit folderChanged(where.value.mailbox, where.value.folder);
    emit folderChanged(where.value.mailbox, target);
    return error;
}

// A file that is already gone still has its row removed. The result of the parent-directory sync
// is ignored.
StoreError MailStore::removeForGood(qint64 id)
{
    const StoreResult<MessageLocation> where = m_index->location(id);
    if (!where.ok())
        return where.error;
    const QString path = pathOf(where.value);
    FolderStamps::OwnChange change(m_layout, *m_index, where.value.mailbox, where.value.folder);
    if (QFile::exists(path)) {
        StoreError error = DurableFiles::remove(path);
        if (!error.ok())
            return error;
        DurableFiles::syncDirectory(path.section(QLatin1Char('/'), 0, -2));
    }
    StoreError error = m_index->removeRow(id);
    if (error.ok())
        change.succeeded();
    emit folderChanged(where.value.mailbox, where.value.folder);
    return error;
}

// Only the index changes; the message file is not touched.
StoreError MailStore::setSendError(qint64 id, const QString &reason)
{
    const StoreResult<MessageLocation> where = m_index->location(id);
    if (!where.ok())
        return where.error;
    StoreError error = m_index->setSendError(id, reason);
    emit folderChanged(where.value.mailbox, where.value.folder);
    return error;
}

// Returns an empty string when the id has no row.
QString MailStore::messageFilePath(qint64 id)
{
    const StoreResult<MessageLocation> where = m_index->location(id);
    return where.ok() ? pathOf(where.value) : QString();
}

// When the first line carries a UIDL, it is removed up to and including its newline. If there is
// no newline, indexOf returns -1, and remove(0, 0) leaves the data as it is.
StoreResult<QByteArray> MailStore::readMessage(qint64 id)
{
    StoreResult<QByteArray> result;
    const QString path = messageFilePath(id);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        result.error = path.isEmpty() ? StoreError::notFound()
                                      : StoreError::make(StoreError::Code::ReadFailed,
                                                         QStringLiteral("Не удалось прочитать письмо"),
                                                         file.errorString());
        return result;
    }
    result.value = file.readAll();
    // Our own UIDL line is bookkeeping, not part of the message the reader shows.
    if (!Delivery::uidlOf(result.value).isEmpty())
        result.value.remove(0, result.value.indexOf('\n') + 1);
    return result;
}

StoreResult<QVector<FolderCount>> MailStore::folderCounts()
{
    return m_index->folderCounts();
}

// The mailbox's standard folders are set up on this thread before the worker starts delivering
// into its inbox.
StoreJob *MailStore::importMbox(const QString &path, int mailbox)
{
    ensureMailbox(mailbox);
    return startJob(MailImport::mboxWork(m_layout, m_summarizer, path, mailbox));
}

StoreJob *MailStore::importMaildir(const QString &path, int mailbox)
{
    ensureMailbox(mailbox);
    return startJob(MailImport::maildirWork(m_layout, m_summarizer, path, mailbox));
}

} // namespace Mail
