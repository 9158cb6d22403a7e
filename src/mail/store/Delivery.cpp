/*
 * Stores a batch of incoming messages in one maildir folder and in the index, so the batch appears
 * whole or not at all. Each message, with its UIDL as a first header line, is written under tmp
 * and made durable, then renamed into new or cur, and the target directories are synced. All rows
 * and UIDLs then go into the index in one transaction, and on any failure the written files are
 * removed. Afterwards the UIDL file is rewritten from the index, and the observer is told after
 * each step.
 */
#include "mail/store/Delivery.h"

#include "mail/store/DurableFiles.h"
#include "mail/store/MaildirName.h"
#include "mail/store/UidlFile.h"

#include <QDateTime>
#include <QFile>

namespace Mail {

Delivery::Delivery(const StoreLayout &layout, IndexDatabase &index, const Summarizer &summarizer,
                   const DeliveryObserver &observer)
    : m_layout(layout), m_index(index), m_summarizer(summarizer), m_observer(observer)
{
}

QByteArray Delivery::receivedHeader()
{
    return QByteArrayLiteral("X-Tesk-UIDL");
}

QByteArray Delivery::withUidl(const QByteArray &raw, const QByteArray &uidl)
{
    // The header line ends as the message's own lines do, so the file stays consistent.
    const int firstEnd = raw.indexOf('\n');
    // CRLF is chosen only when the first line ends in "\r\n"; a raw message with no newline, or
    // one whose first line is empty, gets "\n".
    const bool crlf = firstEnd > 0 && raw.at(firstEnd - 1) == '\r';
    return receivedHeader() + ": " + uidl + (crlf ? "\r\n" : "\n") + raw;
}

QByteArray Delivery::uidlOf(const QByteArray &content)
{
    // Reads back what withUidl() wrote: the text after the header name and colon, up to the end of
    // the first line and trimmed, so " abc\r" gives "abc". Content without the header gives an
    // empty result.
    const QByteArray prefix = receivedHeader() + ':';
    if (!content.startsWith(prefix))
        return QByteArray();
    const int end = content.indexOf('\n');
    return content.mid(prefix.size(), end < 0 ? -1 : end - prefix.size()).trimmed();
}

MessageSummary Delivery::summarize(const Summarizer &summarizer, const QByteArray &content,
                                   qint64 fallbackDate)
{
    // Without a summarizer the summary starts empty. The size is always the content's, and a date
    // of zero or less falls back to the given time.
    MessageSummary summary = summarizer ? summarizer(content) : MessageSummary();
    summary.size = content.size();
    if (summary.date <= 0)
        summary.date = fallbackDate;
    return summary;
}

void Delivery::notify(DeliveryStep step) const
{
    if (m_observer)
        m_observer(step);
}

StoreResult<QVector<qint64>> Delivery::deliver(int mailbox, const QString &folder,
                                               const QVector<IncomingMessage> &messages)
{
    StoreResult<QVector<qint64>> result;
    // An empty batch returns success with no ids and touches nothing on disk.
    if (messages.isEmpty())
        return result;
    const Maildir maildir = m_layout.maildir(mailbox);
    result.error = Maildir::ensureFolder(maildir.folderPath(folder), !folder.isEmpty());
    if (!result.ok())
        return result;

    QVector<QByteArray> contents;
    QVector<QByteArray> uidls;
    QVector<Placed> placed;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const IncomingMessage &message : messages) {
        // The stored bytes carry the UIDL header. The summary is made from the raw message, but
        // its size is then set to that of the stored bytes.
        const QByteArray content = message.uidl.isEmpty() ? message.raw : withUidl(message.raw, message.uidl);
        const MaildirName name(MaildirName::uniqueBase(content.size()), message.flags);
        // Following the maildir convention, a message without flags goes to new and one with flags
        // goes to cur.
        const QString subdir = message.flags.isEmpty() ? QStringLiteral("new") : QStringLiteral("cur");
        Placed place;
        place.tmpPath = maildir.filePath(folder, QStringLiteral("tmp"), name.base());
        place.finalPath = maildir.filePath(folder, subdir, name.fileNameIn(subdir));
        place.row.file = name.base();
        place.row.subdir = subdir;
        place.row.flags = message.flags;
        place.row.summary = summarize(m_summarizer, message.raw, now);
        place.row.summary.size = content.size();
        placed.push_back(place);
        contents.push_back(content);
        // Only non-empty UIDLs are passed to the index.
        if (!message.uidl.isEmpty())
            uidls.push_back(message.uidl);
    }

    result.error = writeTemporaries(placed, contents);
    if (!result.ok())
        return result;
    notify(DeliveryStep::TemporaryWritten);

    // Counts successful renames, so the cleanup below knows which files are at their final path
    // and which are still in tmp.
    int renamed = 0;
    result.error = renameAll(placed, &renamed);
    if (result.ok()) {
        const QString subdirs[] = {QStringLiteral("new"), QStringLiteral("cur")};
        // Both subdirectories are synced whatever the flags, so the renames are durable before the
        // index points at the files.
        for (const QString &subdir : subdirs) {
            result.error = DurableFiles::syncDirectory(maildir.folderPath(folder) + QLatin1Char('/') + subdir);
            if (!result.ok())
                break;
        }
    }
    if (result.ok()) {
        notify(DeliveryStep::Renamed);
        result = commitRows(mailbox, folder, placed, uidls);
    }
    if (!result.ok()) {
        // Nothing of a failed batch stays: the files go, so the next sync cannot index them.
        for (int i = 0; i < placed.size(); ++i)
            QFile::remove(i < renamed ? placed[i].finalPath : placed[i].tmpPath);
        return result;
    }
    notify(DeliveryStep::Committed);
    if (!uidls.isEmpty()) {
        // The index already holds the UIDLs; a failure here is repaired at the next start.
        saveUidlFile(mailbox);
        notify(DeliveryStep::UidlsSaved);
    }
    return result;
}

StoreError Delivery::writeTemporaries(QVector<Placed> &placed, const QVector<QByteArray> &contents)
{
    const bool batch = placed.size() > 1;
    // For a batch one syncfs after all writes is far cheaper than an fsync per file.
    const bool syncEach = !batch;
    // On a write failure, the tmp files written before it are removed, so the loop leaves none of
    // them behind.
    for (int i = 0; i < placed.size(); ++i) {
        StoreError error = DurableFiles::writeNew(placed[i].tmpPath, contents[i], syncEach);
        if (!error.ok()) {
            for (int j = 0; j < i; ++j)
                QFile::remove(placed[j].tmpPath);
            return error;
        }
    }
    // The sync target is the first file's directory, so "/m/box/tmp/x" gives "/m/box/tmp". A false
    // return falls back to syncing each file.
    if (batch && !DurableFiles::syncFileSystem(placed.first().tmpPath.section(QLatin1Char('/'), 0, -2))) {
        // Where syncfs is missing, each file is made durable by itself.
        for (const Placed &place : qAsConst(placed)) {
            StoreError error = DurableFiles::syncFile(place.tmpPath);
            if (!error.ok()) {
                // A sync failure removes every tmp file of the batch, since all of them have been
                // written by this point.
                for (const Placed &written : qAsConst(placed))
                    QFile::remove(written.tmpPath);
                return error;
            }
        }
    }
    return {};
}

StoreError Delivery::renameAll(QVector<Placed> &placed, int *renamed)
{
    // Stops at the first failure. Files renamed before it stay at their final paths and are
    // counted in *renamed for the caller.
    for (Placed &place : placed) {
        StoreError error = DurableFiles::rename(place.tmpPath, place.finalPath);
        if (!error.ok())
            return error;
        ++*renamed;
    }
    return {};
}

StoreResult<QVector<qint64>> Delivery::commitRows(int mailbox, const QString &folder, QVector<Placed> &placed,
                                                  const QVector<QByteArray> &uidls)
{
    StoreResult<QVector<qint64>> result;
    // The folder key, the rows, the UIDLs and the commit form one transaction; any failure rolls
    // it all back and clears the ids.
    result.error = m_index.begin();
    if (!result.ok())
        return result;
    const StoreResult<qint64> key = m_index.folderKey(mailbox, folder);
    result.error = key.error;
    // The loop stops at the first error, including a folder-key error; the ids come back in the
    // order of the messages.
    for (int i = 0; result.ok() && i < placed.size(); ++i) {
        placed[i].row.folderKey = key.value;
        const StoreResult<qint64> id = m_index.insert(placed[i].row);
        result.error = id.error;
        result.value.push_back(id.value);
    }
    if (result.ok())
        result.error = m_index.addUidls(mailbox, uidls);
    if (result.ok())
        result.error = m_index.commit();
    if (!result.ok()) {
        m_index.rollback();
        result.value.clear();
    }
    return result;
}

StoreError Delivery::saveUidlFile(int mailbox)
{
    // The whole set known to the index is written, not only this batch's UIDLs, so the file
    // matches the index.
    const StoreResult<QSet<QByteArray>> known = m_index.uidls(mailbox);
    if (!known.ok())
        return known.error;
    return UidlFile::write(m_layout.uidlPath(mailbox), known.value);
}

} // namespace Mail
