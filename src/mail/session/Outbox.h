#pragma once

#include "mail/compose/Envelope.h"
#include "mail/models/IndexConnection.h"
#include "mail/smtp/SmtpMessage.h"
#include "mail/store/StoreError.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QVector>

#include <optional>

namespace Mail {

class MailStore;

// The folder "Исходящие" of every mailbox as a send queue, and its crash journal.
//
// A waiting message is the built message with its SMTP envelope in front, as header lines of our
// own ("X-Tesk-Envelope-From:", one "X-Tesk-Envelope-To:" per recipient). Bcc recipients live
// only there: the headers that go out never name them, yet the queue still knows them after a
// restart. The lines are taken off before the message goes to the server.
//
// The journal `Mail/<n>/sending` names (by Maildir base name) the messages that may be on their
// way to the server. A name is written there, durably, before the message's transaction starts
// and taken out once the message is in "Отправленные" or the server certainly did not get it.
// A name still there at start-up means the program stopped mid-send: such a message is never
// sent again without asking the user.
class Outbox
{
public:
    struct Entry {
        qint64 id = 0;
        QString file;        // Maildir base name, stable across folders and flag changes
        QString sendError;
        bool interrupted = false;  // may already have reached the server
    };

    static const QString &interruptedText();

    explicit Outbox(MailStore &store);
    ~Outbox();
    Outbox(const Outbox &) = delete;
    Outbox &operator=(const Outbox &) = delete;

    // Stores the message in the mailbox's outbox, durably, with its envelope in front.
    StoreResult<qint64> enqueue(int mailbox, const QByteArray &data, const Envelope &envelope);

    // The messages waiting in the mailbox's outbox, oldest first.
    StoreResult<QVector<Entry>> waiting(int mailbox);

    // After a start: marks every message the journal names that is still in the outbox with
    // interruptedText(), and drops names of messages that left it. Idempotent.
    StoreError recover(int mailbox);

    // The journal: the names of messages possibly in transit. Every change is on disk on return.
    QSet<QString> inTransit(int mailbox) const;
    StoreError markInTransit(int mailbox, const QString &file);
    StoreError clearInTransit(int mailbox, const QString &file);

    QString journalPath(int mailbox) const;

    // The envelope lines in front of the message, and the reverse: the stored bytes back into
    // what the server gets. nullopt when the stored message has no envelope.
    static QByteArray withEnvelope(const QByteArray &data, const Envelope &envelope);
    static std::optional<SmtpMessage> toSmtpMessage(const QByteArray &stored);

private:
    StoreError writeJournal(int mailbox, const QSet<QString> &names);

    MailStore &m_store;
    IndexConnection m_index;
};

} // namespace Mail
