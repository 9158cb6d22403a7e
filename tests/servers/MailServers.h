#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Real mail servers for the tests: runs tests/servers/start.sh into a temporary directory
// (dovecot POP3 with STLS + POP3S, an SMTP sink with STARTTLS + SMTPS and AUTH), reads the
// env.sh it writes, and stops them (stop.sh) on destruction. Every wait is bounded.
//
//   MailServers servers;
//   QVERIFY2(servers.start(), qPrintable(servers.errorString()));
//   servers.addPop3Message(raw);  ...  servers.pop3Port(), servers.caCertificates() ...
class MailServers {
public:
    enum class Certificate { SignedByTestCa, SelfSigned, WrongHost };

    struct Options {
        Certificate certificate = Certificate::SignedByTestCa;
        bool noTls = false;              // POP3 without STLS, SMTP without STARTTLS; no POP3S/SMTPS
        bool smtpPlainAuth = false;      // SMTP AUTH accepted on the plain port without STARTTLS
        QStringList smtpRejectRecipients;  // refused with 550 at RCPT TO
        qint64 smtpSizeLimit = 0;        // > 0: announce SIZE and refuse bigger messages
        QString user = QStringLiteral("test");
        QString password = QStringLiteral("secret");
    };

    // One message the SMTP sink accepted.
    struct SentMessage {
        QByteArray raw;
        QString mailFrom;
        QStringList recipients;
        QString authUser;   // empty if the session did not authenticate
        bool tls = false;
    };

    MailServers();
    explicit MailServers(const Options &options);
    ~MailServers();
    MailServers(const MailServers &) = delete;
    MailServers &operator=(const MailServers &) = delete;

    // Starts the servers and waits until their ports answer. On failure errorString() says why.
    bool start();
    void stop();
    bool isRunning() const { return m_running; }
    QString errorString() const { return m_error; }

    QString host() const { return QStringLiteral("127.0.0.1"); }
    quint16 pop3Port() const { return port("MAILTEST_POP3_PORT"); }
    quint16 pop3sPort() const { return port("MAILTEST_POP3S_PORT"); }   // 0 with noTls
    quint16 smtpPort() const { return port("MAILTEST_SMTP_PORT"); }
    quint16 smtpsPort() const { return port("MAILTEST_SMTPS_PORT"); }   // 0 with noTls
    QString user() const { return m_options.user; }
    QString password() const { return m_options.password; }
    QString directory() const { return value("MAILTEST_DIR"); }
    QString maildir() const { return value("MAILTEST_MAILDIR"); }
    QString outbox() const { return value("MAILTEST_OUTBOX"); }
    QString dovecotConfig() const { return value("MAILTEST_DOVECOT_CONF"); }
    QString value(const QString &name) const { return m_env.value(name); }   // any MAILTEST_*

    // The throw-away CA that signed the server certificate (give it to the connection).
    QList<QSslCertificate> caCertificates() const;
    // The certificate the servers present (e.g. to compare fingerprints).
    QSslCertificate serverCertificate() const;

    // Puts a message into the POP3 user's Maildir (new/), owned as dovecot needs it.
    // Returns false (and sets errorString) if it could not be written.
    bool addPop3Message(const QByteArray &raw);
    // Raw contents of the messages the POP3 server still holds (new/ and cur/), sorted.
    QList<QByteArray> pop3Messages() const;
    // Kills (SIGKILL) the running pop3 session processes; returns how many were killed.
    int killPop3Sessions();
    // Pids of the running pop3 session processes (children of the dovecot master named pop3).
    QList<qint64> pop3SessionPids() const;

    // The messages the SMTP sink accepted so far, in order.
    QList<SentMessage> sentMessages() const;

private:
    quint16 port(const char *name) const { return quint16(m_env.value(QLatin1String(name)).toUInt()); }
    bool readEnvironment(const QString &path);
    QString scriptsDirectory() const;

    Options m_options;
    std::unique_ptr<QTemporaryDir> m_temporary;
    QString m_stateDirectory;
    QMap<QString, QString> m_env;
    QString m_error;
    bool m_running = false;
    int m_messageSerial = 0;
};
