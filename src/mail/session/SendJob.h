#pragma once

#include "mail/net/MailError.h"
#include "mail/smtp/SmtpSettings.h"

#include <QList>
#include <QObject>
#include <QString>

namespace Mail {

class MailStore;
class Outbox;
class SmtpSession;

// Sends messages waiting in one mailbox's outbox over one SMTP session, asynchronously on the
// thread it lives on. Each message accepted by the server is moved to "Отправленные" at once;
// each refused one stays in "Исходящие" with the reason (Russian, with the server's words).
//
// Crash safety: a message's name is in the outbox journal from just before its transaction
// starts until it is in "Отправленные" (or surely not delivered), so the session marks one
// message at a time. A connection lost after the server had asked for the message body leaves
// the mark: the server may have taken it.
class SendJob : public QObject
{
    Q_OBJECT

public:
    SendJob(MailStore &store, Outbox &outbox, int mailbox, const QList<qint64> &ids,
            const SmtpSettings &settings, QObject *parent = nullptr);
    ~SendJob() override;

    void start();
    void cancel();

    int mailbox() const { return m_mailbox; }
    int total() const { return m_ids.size(); }
    int sentCount() const { return m_sent; }
    int failedCount() const { return m_failed; }
    bool isRunning() const { return m_running; }
    const QList<qint64> &ids() const { return m_ids; }

signals:
    void progress(int sent, int total);
    void messageSent(qint64 id);
    void messageFailed(qint64 id, const Mail::MailError &error);
    // Once: no error when every message went, else the first error (the connection's or a
    // message's). The job may be deleted from the slot (deleteLater()).
    void finished(const Mail::MailError &error);

private:
    struct Item {
        qint64 id = 0;
        QString file;
    };

    void onAccepted(int index);
    void onFailed(int index, const MailError &error);
    void onFinished(const MailError &error);
    void onProtocolLog(const QString &line);
    void markInTransit(int index);
    void settle(int index);
    void failItem(qint64 id, const MailError &error);
    void finish(const MailError &error);

    MailStore &m_store;
    Outbox &m_outbox;
    int m_mailbox;
    QList<qint64> m_ids;
    SmtpSettings m_settings;
    SmtpSession *m_session = nullptr;
    QList<Item> m_items;         // what went to the session, in its order
    QList<bool> m_settled;
    int m_inTransit = -1;        // index of the message marked in the journal, -1 none
    bool m_bodyRequested = false; // the server answered DATA with 354 for that message
    int m_sent = 0;
    int m_failed = 0;
    bool m_running = false;
    MailError m_firstError;
};

} // namespace Mail
