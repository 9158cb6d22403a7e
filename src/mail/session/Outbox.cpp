/*
 * Stores outgoing messages in each mailbox's "Outbox" folder, with SMTP envelope lines written in
 * front, and reads them back for sending. enqueue prepends the envelope and delivers through
 * MailStore, and toSmtpMessage strips those lines again before a send. waiting lists the folder
 * through its own index connection and flags entries whose base name is in the per-mailbox journal
 * file. The journal is read whole and rewritten whole on each change, and recover reconciles it
 * with the folder after a start.
 */
#include "mail/session/Outbox.h"

#include "mail/store/DurableFiles.h"
#include "mail/store/Folder.h"
#include "mail/store/MailStore.h"
#include "mail/store/MaildirFlags.h"

#include <QFile>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>

namespace Mail {

namespace {

const QByteArray kFromField = QByteArrayLiteral("X-Tesk-Envelope-From:");
const QByteArray kToField = QByteArrayLiteral("X-Tesk-Envelope-To:");

// Trims whitespace, then drops one pair of angle brackets only when both are present: " <a@b> "
// gives "a@b", while "a@b>" stays as it is.
QByteArray angleContent(const QByteArray &value)
{
    QByteArray text = value.trimmed();
    if (text.startsWith('<') && text.endsWith('>'))
        text = text.mid(1, text.size() - 2);
    return text;
}

} // namespace

// The text lives in a function-local static, so every caller gets the same string; recover
// compares stored errors against it to skip rewrites.
const QString &Outbox::interruptedText()
{
    static const QString text =
        QStringLiteral("Возможно, уже отправлено: отправка была прервана");
    return text;
}

Outbox::Outbox(MailStore &store)
    : m_store(store)
    , m_index(store.layout().indexPath())
{}

Outbox::~Outbox() = default;

QByteArray Outbox::withEnvelope(const QByteArray &data, const Envelope &envelope)
{
    // The envelope lines use CRLF if the message contains any CRLF, otherwise LF, so the stored
    // file keeps one line-ending style.
    const QByteArray eol = data.contains("\r\n") ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
    QByteArray out = kFromField + " <" + envelope.mailFrom + '>' + eol;
    for (const QByteArray &recipient : envelope.recipients)
        out += kToField + " <" + recipient + '>' + eol;
    return out + data;
}

std::optional<SmtpMessage> Outbox::toSmtpMessage(const QByteArray &stored)
{
    SmtpMessage message;
    bool sawFrom = false;
    qsizetype pos = 0;
    // Reads header lines only while each starts with an envelope field; the first other line ends
    // the envelope, and everything from pos on is the message. A CR before the LF is removed by
    // the trim in angleContent.
    while (pos < stored.size()) {
        const qsizetype end = stored.indexOf('\n', pos);
        // With no LF left, the loop stops; a message with no newline at all never sets sawFrom.
        if (end < 0)
            break;
        const QByteArray line = stored.mid(pos, end - pos);
        if (line.startsWith(kFromField)) {
            message.envelope.mailFrom = angleContent(line.mid(kFromField.size()));
            sawFrom = true;
        } else if (line.startsWith(kToField)) {
            message.envelope.recipients.append(angleContent(line.mid(kToField.size())));
        } else {
            break;
        }
        pos = end + 1;
    }
    // Needs at least one From line and one To line; if there are several From lines, the last one
    // wins.
    if (!sawFrom || message.envelope.recipients.isEmpty())
        return std::nullopt;
    message.data = stored.mid(pos);
    return message;
}

StoreResult<qint64> Outbox::enqueue(int mailbox, const QByteArray &data, const Envelope &envelope)
{
    StoreResult<qint64> result;
    // The message is delivered only after the mailbox exists, so result carries whichever of the
    // two steps failed.
    result.error = m_store.ensureMailbox(mailbox);
    if (result.ok())
        // Seen: the user's own message is no unread mail.
        result = m_store.deliver(mailbox, Folder::Outbox, withEnvelope(data, envelope),
                                 MaildirFlags().with(MaildirFlags::Seen));
    return result;
}

StoreResult<QVector<Outbox::Entry>> Outbox::waiting(int mailbox)
{
    StoreResult<QVector<Entry>> result;
    QSqlDatabase db = m_index.database();
    // Without a valid index this returns an empty list with no error.
    if (!db.isValid())
        return result;  // no index yet: nothing waits
    QSqlQuery query(db);
    // Sorting by date, then by id, gives oldest first, with id deciding ties.
    query.prepare(QStringLiteral("SELECT id, file, send_error FROM messages "
                                 "WHERE mailbox = ? AND folder = ? ORDER BY date, id"));
    query.addBindValue(mailbox);
    query.addBindValue(folderDirName(Folder::Outbox));
    if (!query.exec()) {
        result.error = StoreError::index(query.lastError().text());
        return result;
    }
    const QSet<QString> journal = inTransit(mailbox);
    while (query.next()) {
        Entry entry;
        entry.id = query.value(0).toLongLong();
        entry.file = query.value(1).toString();
        entry.sendError = query.value(2).toString();
        // The journal is matched by Maildir base name, which stays the same when the file's flags
        // or directory change.
        entry.interrupted = journal.contains(entry.file);
        result.value.append(entry);
    }
    return result;
}

StoreError Outbox::recover(int mailbox)
{
    const QSet<QString> journal = inTransit(mailbox);
    // An empty journal returns at once, without touching the index.
    if (journal.isEmpty())
        return {};
    const StoreResult<QVector<Entry>> entries = waiting(mailbox);
    if (!entries.ok())
        return entries.error;
    QSet<QString> stillWaiting;
    for (const Entry &entry : entries.value) {
        if (!entry.interrupted)
            continue;
        stillWaiting.insert(entry.file);
        // Sets the error only when it differs, so repeated recovers write nothing new.
        if (entry.sendError != interruptedText())
            m_store.setSendError(entry.id, interruptedText());
    }
    // The journal is rewritten only when some names have left the outbox: a journal {a, b} with
    // only a still waiting becomes {a}.
    return stillWaiting == journal ? StoreError() : writeJournal(mailbox, stillWaiting);
}

QString Outbox::journalPath(int mailbox) const
{
    return m_store.layout().mailboxPath(mailbox) + QStringLiteral("/sending");
}

QSet<QString> Outbox::inTransit(int mailbox) const
{
    QSet<QString> names;
    QFile file(journalPath(mailbox));
    // A missing or unreadable journal reads as an empty set, meaning nothing is in transit.
    if (!file.open(QIODevice::ReadOnly))
        return names;
    // Blank lines and a trailing newline are skipped after trimming, and duplicate names collapse
    // into the set.
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QString name = QString::fromUtf8(line.trimmed());
        if (!name.isEmpty())
            names.insert(name);
    }
    return names;
}

StoreError Outbox::markInTransit(int mailbox, const QString &file)
{
    QSet<QString> names = inTransit(mailbox);
    if (names.contains(file))
        return {};
    names.insert(file);
    return writeJournal(mailbox, names);
}

StoreError Outbox::clearInTransit(int mailbox, const QString &file)
{
    QSet<QString> names = inTransit(mailbox);
    if (!names.remove(file))
        return {};
    return writeJournal(mailbox, names);
}

StoreError Outbox::writeJournal(int mailbox, const QSet<QString> &names)
{
    const QString path = journalPath(mailbox);
    // An empty set removes the file instead of writing an empty one; syncing the directory makes
    // the removal stick.
    if (names.isEmpty()) {
        if (!QFile::exists(path))
            return {};
        StoreError error = DurableFiles::remove(path);
        return error.ok() ? DurableFiles::syncDirectory(m_store.layout().mailboxPath(mailbox)) : error;
    }
    QByteArray text;
    // Names are written in the set's iteration order; readers load them into a set, so the order
    // does not matter.
    for (const QString &name : names)
        text += name.toUtf8() + '\n';
    // QSaveFile writes a temporary file, syncs it and renames it over the journal.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return StoreError::make(StoreError::Code::WriteFailed,
                                QStringLiteral("Не удалось записать журнал отправки"),
                                file.errorString());
    // The directory is synced after the rename so the new journal's directory entry is on disk.
    return DurableFiles::syncDirectory(m_store.layout().mailboxPath(mailbox));
}

} // namespace Mail
