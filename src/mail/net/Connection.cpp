/*
 * Wraps one QSslSocket in a line-oriented input buffer with a connect timeout and an idle timeout.
 * It sets up plain, implicit-TLS or STARTTLS links and lets a server certificate pass by its
 * fingerprint. connectToServer replaces any previous socket and resets the counters. connected is
 * emitted once the link is usable, which for Ssl is after the handshake; encrypted is emitted
 * after a later startTls. Incoming bytes collect in m_input and readyRead tells the consumer, who
 * drains complete lines. What remains must still fit m_maxLineLength. Error paths end in fail,
 * which closes the link and emits failed only while a socket exists.
 */
#include "mail/net/Connection.h"

#include <QSslConfiguration>
#include <QSslSocket>

namespace Mail {
namespace {

// Loading the system CA store takes tens of milliseconds; do it once per process, and only
// when extra CAs force an explicit list (otherwise Qt loads roots on demand).
const QList<QSslCertificate> &systemCaCertificates()
{
    static const QList<QSslCertificate> certificates = QSslConfiguration::systemCaCertificates();
    return certificates;
}

} // namespace

Connection::Connection(QObject *parent)
    : QObject(parent)
{
    // Registers MailError so it can travel through queued signal connections.
    qRegisterMetaType<Mail::MailError>();
    // Both timers are single-shot. The connect timer runs until connected or encrypted; the idle
    // timer restarts on each write and each received chunk.
    m_connectTimer.setSingleShot(true);
    m_connectTimer.setInterval(DefaultConnectTimeoutMs);
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(DefaultIdleTimeoutMs);
    connect(&m_connectTimer, &QTimer::timeout, this, &Connection::onConnectTimeout);
    connect(&m_idleTimer, &QTimer::timeout, this, &Connection::onIdleTimeout);
}

Connection::~Connection()
{
    destroySocket();
}

void Connection::setExtraCaCertificates(const QList<QSslCertificate> &certificates)
{
    m_extraCaCertificates = certificates;
}

void Connection::setTrustedFingerprint(const QString &sha256Fingerprint)
{
    m_trustedFingerprint = sha256Fingerprint;
}

void Connection::setConnectTimeout(int milliseconds) { m_connectTimer.setInterval(milliseconds); }

void Connection::setIdleTimeout(int milliseconds) { m_idleTimer.setInterval(milliseconds); }

// Limits below 16 bytes are raised, so setMaxLineLength(4) gives 16.
void Connection::setMaxLineLength(int bytes) { m_maxLineLength = qMax(bytes, 16); }

void Connection::connectToServer(const Endpoint &endpoint)
{
    // A second call first drops the old socket and cuts its signals, so it cannot reach the new
    // session.
    destroySocket();
    m_endpoint = endpoint;
    m_input.clear();
    m_bytesReceived = 0;
    m_bytesSent = 0;
    m_certificateFailure = CertificateInfo();
    m_open = false;
    // With Ssl the handshake starts at once, and bytes that arrive before encrypted are discarded.
    m_handshaking = endpoint.security == Security::Ssl;
    createSocket();
    m_connectTimer.start();
    if (endpoint.security == Security::Ssl) {
        // TLS settings must be applied before connectToHostEncrypted starts the handshake.
        applyTlsConfiguration();
        m_socket->connectToHostEncrypted(endpoint.host, endpoint.port);
    } else {
        m_socket->connectToHost(endpoint.host, endpoint.port);
    }
}

void Connection::startTls()
{
    // Nothing happens before connected, after close, or once the link is already encrypted.
    if (!m_open || !m_socket || m_socket->isEncrypted())
        return;
    // Whatever arrived in clear text after the server's "go ahead" may be an injection
    // (CVE-2011-0411 style): it must never be read as an answer from the encrypted session.
    m_input.clear();
    m_socket->readAll();
    // Until encrypted arrives, incoming data are dropped. The connect timer bounds the handshake
    // in place of the idle timer.
    m_handshaking = true;
    m_certificateFailure = CertificateInfo();
    applyTlsConfiguration();
    m_connectTimer.start();
    m_idleTimer.stop();
    m_socket->startClientEncryption();
}

bool Connection::isOpen() const { return m_open && m_socket; }

bool Connection::isEncrypted() const { return m_socket && m_socket->isEncrypted(); }

void Connection::write(const QByteArray &data)
{
    // Writes on a closed connection are dropped without notice. m_bytesSent counts what was handed
    // to the socket.
    if (!isOpen())
        return;
    m_socket->write(data);
    m_bytesSent += data.size();
    m_idleTimer.start();
}

bool Connection::canReadLine() const { return m_input.contains('\n'); }

QByteArray Connection::readLine()
{
    // Returns the line with its '\n'. An incomplete line stays buffered, and an empty array is
    // returned.
    const int end = m_input.indexOf('\n');
    if (end < 0)
        return QByteArray();
    QByteArray line = m_input.left(end + 1);
    m_input.remove(0, end + 1);
    return line;
}

QByteArray Connection::readAll()
{
    QByteArray all;
    // The swap leaves m_input empty without copying it.
    all.swap(m_input);
    return all;
}

void Connection::close()
{
    // close itself never emits failed; only fail reports.
    m_open = false;
    destroySocket();
    m_input.clear();
}

void Connection::createSocket()
{
    m_socket = new QSslSocket(this);
    connect(m_socket, &QSslSocket::connected, this, &Connection::onSocketConnected);
    connect(m_socket, &QSslSocket::encrypted, this, &Connection::onSocketEncrypted);
    connect(m_socket, &QSslSocket::readyRead, this, &Connection::onSocketReadyRead);
    connect(m_socket, &QSslSocket::errorOccurred, this, &Connection::onSocketError);
    connect(m_socket, &QSslSocket::disconnected, this, &Connection::onSocketError);
    connect(m_socket, &QSslSocket::sslErrors, this, &Connection::onSslErrors);
}

void Connection::destroySocket()
{
    m_connectTimer.stop();
    m_idleTimer.stop();
    if (!m_socket)
        return;
    // m_socket is cleared and the socket's signals to this object are cut before abort, so nothing
    // abort emits reaches the handlers.
    QSslSocket *socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    // abort(): close() could wait for a peer that no longer reads, and a dropped connection
    // is what a failed or cancelled POP3 session needs (no QUIT, no deletions).
    socket->abort();
    // Deletion is deferred because this may run inside one of the socket's own signal handlers.
    socket->deleteLater();
}

void Connection::applyTlsConfiguration()
{
    QSslConfiguration configuration = m_socket->sslConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    configuration.setProtocol(QSsl::SecureProtocols);
    // Without extra CAs, the socket's default CA list is left as it is. With them, the list
    // becomes the system roots plus the extras.
    if (!m_extraCaCertificates.isEmpty())
        configuration.setCaCertificates(systemCaCertificates() + m_extraCaCertificates);
    m_socket->setSslConfiguration(configuration);
    m_socket->setPeerVerifyName(m_endpoint.host);
}

void Connection::onSocketConnected()
{
    if (m_endpoint.security == Security::Ssl)
        return;  // the handshake follows; connected() comes with encrypted
    m_connectTimer.stop();
    m_open = true;
    m_idleTimer.start();
    emit connected();
}

void Connection::onSocketEncrypted()
{
    m_connectTimer.stop();
    m_handshaking = false;
    m_idleTimer.start();
    // If the link is already open, this was a STARTTLS upgrade and encrypted is emitted. Otherwise
    // an implicit-TLS connect has just completed, and connected is emitted.
    if (m_open) {
        emit encrypted();
        return;
    }
    m_open = true;
    emit connected();
}

void Connection::onSocketReadyRead()
{
    if (!m_socket)
        return;
    if (m_handshaking) {
        m_socket->readAll();  // cannot be data of the encrypted session
        return;
    }
    pullFromSocket();
    if (m_input.isEmpty())
        return;
    // A readyRead handler may close or delete this object. The QPointer and the isOpen check keep
    // checkLineBound from running on a dead object or socket.
    QPointer<Connection> self(this);
    emit readyRead();
    if (self && isOpen())
        checkLineBound();
}

void Connection::pullFromSocket()
{
    const QByteArray data = m_socket->readAll();
    if (data.isEmpty())
        return;
    m_bytesReceived += data.size();
    m_input.append(data);
    m_idleTimer.start();
}

bool Connection::checkLineBound()
{
    // The consumer took every complete line it wanted; what is left must be able to become
    // a line of acceptable length, or the buffer would grow without bound.
    const int end = m_input.indexOf('\n');
    // With a limit of 1000, 1001 buffered bytes without '\n' fail. A first line of exactly 1000
    // bytes, '\n' included, passes.
    const bool tooLong = end < 0 ? m_input.size() > m_maxLineLength : end + 1 > m_maxLineLength;
    if (tooLong)
        fail(MailError::make(ErrorCode::LineTooLong, m_endpoint.host));
    return !tooLong;
}

void Connection::onSocketError()
{
    if (!m_socket)
        return;
    // Hand over what the server said before it closed: often the reason ("-ERR ...").
    if (m_open && !m_handshaking && m_socket->bytesAvailable() > 0) {
        QPointer<Connection> self(this);
        onSocketReadyRead();
        // Delivering that data may have failed the connection or deleted this object; then nothing
        // more is reported.
        if (!self || !m_socket)
            return;
    }
    fail(errorFromSocket());
}

void Connection::onSslErrors(const QList<QSslError> &errors)
{
    const QSslCertificate certificate = m_socket->peerCertificate();
    // Errors are ignored only when the peer certificate's fingerprint matches the stored one.
    // Otherwise the details are kept for errorFromSocket, and with VerifyPeer the handshake then
    // fails.
    if (!certificate.isNull() && !m_trustedFingerprint.isEmpty()
        && CertificateInfo::sameFingerprint(CertificateInfo::fingerprintOf(certificate),
                                            m_trustedFingerprint)) {
        m_socket->ignoreSslErrors(errors);  // the user trusted exactly this certificate
        return;
    }
    m_certificateFailure = CertificateInfo::describe(certificate, errors);
}

void Connection::onConnectTimeout()
{
    // A connect that takes too long and a silent open link are reported the same way, as Timeout.
    fail(MailError::make(ErrorCode::Timeout, m_endpoint.host));
}

void Connection::onIdleTimeout()
{
    fail(MailError::make(ErrorCode::Timeout, m_endpoint.host));
}

void Connection::fail(const MailError &error)
{
    // failed is emitted only while a socket existed, so a repeated fail after close stays silent.
    const bool wasActive = m_socket != nullptr;
    close();
    if (wasActive)
        emit failed(error);
}

MailError Connection::errorFromSocket() const
{
    const QString &host = m_endpoint.host;
    // Certificate details take precedence over the socket's error code. Full details are used when
    // a certificate was present; otherwise the reasons are appended, as "…: reason one; reason
    // two".
    if (!m_certificateFailure.isNull() || !m_certificateFailure.reasons.isEmpty()) {
        if (!m_certificateFailure.isNull())
            return MailError::untrustedCertificate(host, m_certificateFailure);
        MailError error = MailError::make(ErrorCode::TlsFailed, host);
        error.text += QStringLiteral(": ") + m_certificateFailure.reasons.join(QStringLiteral("; "));
        return error;
    }
    // An unconnected socket with no error code is what a disconnected signal leaves, and it is
    // reported as ConnectionLost.
    if (m_socket->state() == QAbstractSocket::UnconnectedState
        && m_socket->error() == QAbstractSocket::UnknownSocketError)
        return MailError::make(ErrorCode::ConnectionLost, host);
    switch (m_socket->error()) {
    case QAbstractSocket::HostNotFoundError:
        return MailError::make(ErrorCode::HostNotFound, host);
    case QAbstractSocket::ConnectionRefusedError:
        return MailError::make(ErrorCode::ConnectionRefused, host);
    case QAbstractSocket::SocketTimeoutError:
        return MailError::make(ErrorCode::Timeout, host);
    case QAbstractSocket::RemoteHostClosedError:
        // A peer that closes during a handshake counts as a TLS failure, not as a lost connection.
        return m_handshaking ? MailError::make(ErrorCode::TlsFailed, host)
                             : MailError::make(ErrorCode::ConnectionLost, host);
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError: {
        MailError error = MailError::make(ErrorCode::TlsFailed, host);
        error.text += QStringLiteral(" (%1)").arg(m_socket->errorString());
        return error;
    }
    default: {
        MailError error = MailError::make(ErrorCode::NetworkError, host);
        error.text += QStringLiteral(": %1").arg(m_socket->errorString());
        return error;
    }
    }
}

} // namespace Mail
