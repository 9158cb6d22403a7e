#pragma once

#include "mail/net/MailError.h"
#include "mail/smtp/SmtpCapabilities.h"
#include "mail/smtp/SmtpMessage.h"
#include "mail/smtp/SmtpResponseParser.h"
#include "mail/smtp/SmtpSettings.h"

#include <QList>
#include <QObject>
#include <QPointer>

namespace Mail {

class Connection;

// Sends messages over one SMTP connection: greeting, EHLO, STARTTLS (or TLS from the first
// byte), AUTH PLAIN/LOGIN, then per message MAIL FROM, RCPT TO and DATA (sent in one go when
// the server announces PIPELINING), and QUIT.
//
// messageAccepted() comes the moment the server took a message, before the session does
// anything else, so the caller can file it as sent at once. A message the server refuses
// (a recipient, its size) gives messageFailed() and the session goes on with the next.
// finished() comes once at the end: no error when every message went, else the first error.
// Slots may call cancel() but must not delete the session (deleteLater() is fine).
class SmtpSession : public QObject {
    Q_OBJECT
public:
    explicit SmtpSession(QObject *parent = nullptr);
    ~SmtpSession() override;

    void setSettings(const SmtpSettings &settings);
    void send(const QList<SmtpMessage> &messages);
    // Drops the connection at once; a message being transferred is not delivered.
    // finished(Cancelled) is emitted before this returns.
    void cancel();

    bool isRunning() const { return m_phase != Phase::Idle; }
    const SmtpCapabilities &capabilities() const { return m_capabilities; }
    // The name this session gives in EHLO for the current settings.
    QString heloName() const;

signals:
    void messageAccepted(int index, const QString &serverReply);
    void messageFailed(int index, const Mail::MailError &error);
    void finished(const Mail::MailError &error);
    // The dialogue line by line ("C: ..." / "S: ..."), AUTH secrets masked, message bodies left out.
    void protocolLog(const QString &line);

private:
    enum class Phase { Idle, Connecting, Talking, TlsHandshake, Quitting };
    enum class Expect { Greeting, Ehlo, Helo, StartTls, AuthLoginUser, AuthLoginPass, AuthDone,
                        Mail, Rcpt, Data, Body, Rset, Quit };
    struct Pending {
        Expect what;
        int recipient = -1;
    };
    struct Command {
        QByteArray line;
        Pending pending;
    };

    void openConnection();
    void dropConnection();
    void onConnected();
    void onEncrypted();
    void onReadyRead();
    void onConnectionFailed(const Mail::MailError &error);

    void handleReply(const SmtpReply &reply);
    void handleEhlo(const SmtpReply &reply);
    void afterGreetingExchange();
    void startAuth();
    void handleAuthDone(const SmtpReply &reply);
    void handleTransactionReply(const Pending &pending, const SmtpReply &reply);
    void handleDataReply(const SmtpReply &reply);
    void handleBodyReply(const SmtpReply &reply);

    void beginNextMessage();
    bool messageCanGo(const SmtpMessage &message);
    void queueTransaction(const SmtpMessage &message);
    void sendQueuedCommands();
    void sendRset();
    void sendQuit();
    void failCurrentMessage(const MailError &error);
    void abortTransactionAndReconnect();

    void sendCommand(const QByteArray &line, Pending pending, const QString &logLine = QString());
    void finish(const MailError &error);
    MailError serverError(const QString &text, const SmtpReply &reply) const;

    SmtpSettings m_settings;
    QList<SmtpMessage> m_messages;
    int m_current = 0;
    QPointer<Connection> m_connection;
    SmtpResponseParser m_parser;
    SmtpCapabilities m_capabilities;
    QList<Pending> m_expected;
    QList<Command> m_unsent;
    Phase m_phase = Phase::Idle;
    bool m_authenticated = false;
    MailError m_transactionError;
    QStringList m_refusedRecipients;
    MailError m_firstError;
};

} // namespace Mail
