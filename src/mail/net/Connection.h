#pragma once

#include "mail/net/MailError.h"
#include "mail/net/Security.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslError>
#include <QTimer>

class QSslSocket;

namespace Mail {

// One client connection to a mail server over QSslSocket: asynchronous, on the thread that
// owns it (the GUI thread), with timeouts and bounded reading. The protocol sessions (POP3,
// SMTP) sit on top of it and speak their protocol through write() and the read functions.
//
// Life cycle:
//   connectToServer(endpoint) -> connected()  (for Security::Ssl after the TLS handshake)
//   [protocol's STLS/STARTTLS answered OK] startTls() -> encrypted()
//   readyRead() -> readLine()/readAll() ... write() ...
//   close() once done (after QUIT), or on cancel.
// Any failure is reported once through failed(MailError); the connection is closed by then and
// emits nothing more. close() itself never emits anything.
//
// TLS: the server certificate is verified against the system CAs plus setExtraCaCertificates(),
// and against the host name. A failing certificate is accepted only if its SHA-256 fingerprint
// equals setTrustedFingerprint(); otherwise failed() carries ErrorCode::CertificateUntrusted and
// a CertificateInfo the user can be asked about (retry with that fingerprint trusted).
class Connection : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultConnectTimeoutMs = 30'000;
    static constexpr int DefaultIdleTimeoutMs = 60'000;
    static constexpr int DefaultMaxLineLength = 64 * 1024;

    explicit Connection(QObject *parent = nullptr);
    ~Connection() override;

    // Settings; they take effect at the next connectToServer().
    void setExtraCaCertificates(const QList<QSslCertificate> &certificates);
    void setTrustedFingerprint(const QString &sha256Fingerprint);  // "AB:CD:..."; empty: none
    void setConnectTimeout(int milliseconds);   // TCP connect plus, for Ssl, the handshake
    void setIdleTimeout(int milliseconds);      // longest silence of the server while open
    void setMaxLineLength(int bytes);           // readLine() limit, LineTooLong beyond it

    void connectToServer(const Endpoint &endpoint);
    // Starts TLS on the open plain connection. Call it right after the server accepted
    // STLS/STARTTLS. Bytes received before the handshake completes are discarded.
    void startTls();

    bool isOpen() const;        // connected and not failed or closed
    bool isEncrypted() const;
    const Endpoint &endpoint() const { return m_endpoint; }

    void write(const QByteArray &data);

    // Reading, after readyRead(). Data not taken stays for the next readyRead().
    bool canReadLine() const;
    // The next complete line with its line end (CRLF or LF); empty if none is complete yet.
    QByteArray readLine();
    QByteArray readAll();
    qint64 bytesAvailable() const { return m_input.size(); }

    qint64 bytesReceived() const { return m_bytesReceived; }
    qint64 bytesSent() const { return m_bytesSent; }

    // Drops the connection (written data is flushed when the socket can); emits nothing.
    void close();

signals:
    void connected();   // ready for the protocol's greeting
    void encrypted();   // startTls() succeeded
    void readyRead();
    void failed(const Mail::MailError &error);

private:
    void onSocketConnected();
    void onSocketEncrypted();
    void onSocketReadyRead();
    void onSocketError();
    void onSslErrors(const QList<QSslError> &errors);
    void onConnectTimeout();
    void onIdleTimeout();

    void createSocket();
    void destroySocket();
    void applyTlsConfiguration();
    void pullFromSocket();
    bool checkLineBound();
    void fail(const MailError &error);
    MailError errorFromSocket() const;

    QPointer<QSslSocket> m_socket;
    Endpoint m_endpoint;
    QList<QSslCertificate> m_extraCaCertificates;
    QString m_trustedFingerprint;
    CertificateInfo m_certificateFailure;
    QTimer m_connectTimer;
    QTimer m_idleTimer;
    QByteArray m_input;
    qint64 m_bytesReceived = 0;
    qint64 m_bytesSent = 0;
    int m_maxLineLength = DefaultMaxLineLength;
    bool m_open = false;
    bool m_handshaking = false;
};

} // namespace Mail
