/*
 * Stores each received batch as Maildir files and keeps the UIDLs already stored in a uidls file,
 * one per line, beside tmp/, new/ and cur/. The constructor creates the three directories and
 * loads that file into m_known, which knownUidls hands back. storeBatch adds a batch's UIDLs only
 * after its files are in new/ and new/ is synced, so a UIDL is never recorded for a message that
 * could still be lost. forgetUidlsExcept drops UIDLs the server no longer lists.
 */
#include "MaildirSink.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Opens the directory itself (O_DIRECTORY fails on anything else). syncfs flushes the whole
// filesystem holding it, while fsync flushes only that directory's entries. Returns false if the
// open or the sync fails.
bool syncPath(const QString &path, bool wholeFilesystem)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    const bool ok = (wholeFilesystem ? ::syncfs(fd) : ::fsync(fd)) == 0;
    ::close(fd);
    return ok;
}

} // namespace

MaildirSink::MaildirSink(const QString &directory) : m_directory(directory)
{
    for (const char *sub : {"tmp", "new", "cur"})
        QDir().mkpath(directory + QLatin1Char('/') + QLatin1String(sub));
    QFile uidls(directory + QStringLiteral("/uidls"));
    if (uidls.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : uidls.readAll().split('\n'))
            if (!line.isEmpty())
                m_known.insert(line);
    }
}

Mail::BatchResult MaildirSink::storeBatch(const QVector<Mail::ReceivedMessage> &messages)
{
    QStringList names;
    const QString stamp = QString::number(QDateTime::currentSecsSinceEpoch());
    for (const Mail::ReceivedMessage &message : messages) {
        // Names are unique within a run through m_serial, and across runs through the timestamp
        // and pid.
        const QString name = QStringLiteral("%1.M%2P%3.bench").arg(stamp).arg(++m_serial).arg(::getpid());
        QFile file(m_directory + QStringLiteral("/tmp/") + name);
        // An early failure leaves the batch's written files in tmp/ and records none of its UIDLs,
        // so the same messages count as new on the next receive.
        if (!file.open(QIODevice::WriteOnly) || file.write(message.raw) != message.raw.size())
            return Mail::BatchResult::failure(file.errorString());
        names.append(name);
    }
    // One filesystem-wide sync covers every file of the batch, instead of one fsync per file.
    if (!syncPath(m_directory + QStringLiteral("/tmp"), true))
        return Mail::BatchResult::failure(QStringLiteral("syncfs"));
    // rename() within one Maildir moves the entry only. A failure part-way leaves some files in
    // new/ with no UIDL recorded.
    for (const QString &name : names) {
        if (::rename(QFile::encodeName(m_directory + QStringLiteral("/tmp/") + name).constData(),
                     QFile::encodeName(m_directory + QStringLiteral("/new/") + name).constData()) != 0)
            return Mail::BatchResult::failure(QStringLiteral("rename"));
    }
    if (!syncPath(m_directory + QStringLiteral("/new"), false))
        return Mail::BatchResult::failure(QStringLiteral("fsync new/"));
    // Reached only after new/ has been synced, which keeps the order described in the header.
    for (const Mail::ReceivedMessage &message : messages)
        m_known.insert(message.uidl);
    if (!writeUidls())
        return Mail::BatchResult::failure(QStringLiteral("uidls"));
    m_stored += messages.size();
    return Mail::BatchResult::success();
}

void MaildirSink::forgetUidlsExcept(const QSet<QByteArray> &onServer)
{
    const int before = m_known.size();
    // Keeps only UIDLs still on the server. The file is rewritten only when something was dropped;
    // the result of writeUidls is not checked.
    m_known &= onServer;
    if (m_known.size() != before)
        writeUidls();
}

bool MaildirSink::writeUidls()
{
    QSaveFile file(m_directory + QStringLiteral("/uidls"));   // fsync + rename on commit
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const QByteArray &uidl : m_known)
        file.write(uidl + '\n');
    // The file is replaced only if commit succeeds, so a failed write keeps the previous list on
    // disk.
    return file.commit();
}
