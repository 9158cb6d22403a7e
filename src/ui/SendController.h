#pragma once

#include "mail/accounts/MailboxSettings.h"
#include "mail/compose/MessageBuilder.h"
#include "mail/compose/OutgoingMessage.h"
#include "mail/net/MailError.h"
#include "mail/smtp/SmtpSettings.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class TTeskMailerForm;
class TComposeForm;
class MailReader;

namespace Mail {
class MailSession;
class Outbox;
class SendJob;
}

// Writing and sending: the compose windows, replies and forwards, and the outbox.
// "Отправить" stores the message in "Исходящие" first, then sends it in the background; what the
// server took moves to "Отправленные", what it did not stays with the reason.
class SendController : public QObject
{
    Q_OBJECT

public:
    SendController(TTeskMailerForm &form, Mail::MailSession &session, MailReader &reader);
    ~SendController() override;

    void compose();
    void reply();
    void replyAll();
    void forward();
    // Sends every message waiting in every mailbox's outbox; asks first about messages whose
    // sending was interrupted (they may have gone already).
    void sendOutbox();

    // The windows open now, newest last.
    QList<TComposeForm *> composeWindows() const;
    // Messages are on their way, queued, or waiting for the user's answer to a question.
    bool isSending() const { return !isIdle(); }
    Mail::Outbox &outbox() { return *m_outbox; }

    // How a mailbox reaches its SMTP server (the password aside): the security stored, else the
    // port's (465 or none: TLS at once, any other STARTTLS); the login, else the address.
    // Nothing when the server text cannot be read.
    static std::optional<Mail::SmtpSettings> smtpSettingsFor(const Mailbox &mailbox,
                                                             const MailboxSettings &settings);
    static Mail::OutgoingAddress senderOf(const Mailbox &mailbox);

signals:
    // Every send started so far has ended (for tests and the status line).
    void sendingFinished();

private:
    enum class Answer { Reply, ReplyAll, Forward };

    TComposeForm *openWindow(qint64 mailbox);
    void answer(Answer kind);
    std::optional<Mailbox> mailboxFor(qint64 number) const;
    Mail::BuildOptions buildOptions() const;

    void sendFromWindow(TComposeForm &window);
    bool saveDraft(TComposeForm &window);
    void removeDraft(TComposeForm &window);

    void recoverOutboxes();
    void queue(int mailbox, const QList<qint64> &ids);
    bool isIdle() const;
    void startNext(int mailbox);
    // The password from the keychain or the user; `problem` non-empty: the server refused
    // `refusedPassword`.
    void askPassword(int mailbox, const QList<qint64> &ids, const QString &refusedPassword,
                     const QString &problem);
    void askAboutCertificate(int mailbox, const QList<qint64> &ids, const QString &password,
                             const Mail::MailError &error);
    void runJob(int mailbox, const QList<qint64> &ids, const QString &password);
    void failWithoutSending(const QList<qint64> &ids, const QString &reason);
    void onJobFinished(Mail::SendJob *job, const QString &password, const Mail::MailError &error);
    void showProgress();
    void showStatus(const QString &text);

    TTeskMailerForm &m_form;
    Mail::MailSession &m_session;
    MailReader &m_reader;
    std::unique_ptr<Mail::Outbox> m_outbox;
    QList<QPointer<TComposeForm>> m_windows;
    QHash<int, Mail::SendJob *> m_jobs;          // one running job per mailbox
    QHash<int, QList<qint64>> m_queued;          // waiting for the mailbox's job to end
    QHash<int, QList<qint64>> m_awaitingAnswer;  // waiting for the password or the certificate
    int m_roundTotal = 0;                        // messages in the sends running now
    int m_roundSent = 0;
    int m_roundFailed = 0;
    QString m_lastError;
};
