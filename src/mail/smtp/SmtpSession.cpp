/*
 * Drives one SMTP dialogue as a state machine moved forward by replies. Connection signals feed
 * m_parser. Each complete reply is matched against the front of m_expected, the queue of what
 * every sent command awaits, and handleReply() dispatches on that kind to the greeting, EHLO,
 * STARTTLS, AUTH or transaction steps. Messages go one at a time, indexed by m_current, and the
 * commands of a transaction wait in m_unsent until pipelining or the previous reply lets them out.
 * Each message ends in messageAccepted() or messageFailed(), and finish() ends the run once and
 * closes the connection.
 */
#include "mail/smtp/SmtpSession.h"

#include "mail/net/Connection.h"
#include "mail/smtp/SmtpDataEncoder.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QLocale>
#include <QNetworkInterface>

namespace Mail {

namespace {

// Put into protocolLog() in place of base64 credentials, so the log never shows them.
const char kMask[] = "********";

QString sizeText(qint64 bytes)
{
    // Gives the size in 1024-based units with one decimal, worded to suit the Russian error texts.
    return QLocale(QLocale::Russian).formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

// True for "localhost" in any case or for a loopback address literal; any other name parses to a
// null address and gives false.
bool isLoopbackHost(const QString &host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString addressLiteral(const QHostAddress &address)
{
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        return QStringLiteral("[IPv6:%1]").arg(address.toString());
    return QStringLiteral("[%1]").arg(address.toString());
}

} // namespace

SmtpSession::SmtpSession(QObject *parent)
    : QObject(parent)
{
}

SmtpSession::~SmtpSession()
{
    // Signals are disconnected before close() so nothing reaches the session while it is being
    // destroyed.
    if (m_connection) {
        m_connection->disconnect(this);
        m_connection->close();
    }
}

void SmtpSession::setSettings(const SmtpSettings &settings)
{
    m_settings = settings;
}

QString SmtpSession::heloName() const
{
    if (!m_settings.heloName.isEmpty())
        return m_settings.heloName;
    // A short host name gets the local domain appended; only a dotted name that does not start
    // with "localhost" is used as it is.
    QString fqdn = QHostInfo::localHostName();
    const QString domain = QHostInfo::localDomainName();
    if (!fqdn.contains(QLatin1Char('.')) && !domain.isEmpty())
        fqdn += QLatin1Char('.') + domain;
    if (fqdn.contains(QLatin1Char('.')) && !fqdn.startsWith(QStringLiteral("localhost"), Qt::CaseInsensitive))
        return fqdn;
    // No real name: RFC 5321 wants the address then, as a literal.
    if (isLoopbackHost(m_settings.endpoint.host)) {
        const QHostAddress server(m_settings.endpoint.host);
        return server.protocol() == QAbstractSocket::IPv6Protocol ? QStringLiteral("[IPv6:::1]")
                                                                  : QStringLiteral("[127.0.0.1]");
    }
    // Otherwise the first non-loopback IPv4 address of any interface is used; IPv6 interface
    // addresses are not considered here.
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (!address.isLoopback() && address.protocol() == QAbstractSocket::IPv4Protocol)
            return addressLiteral(address);
    }
    return QStringLiteral("[127.0.0.1]");
}

void SmtpSession::send(const QList<SmtpMessage> &messages)
{
    // A call while a run is going is ignored; otherwise the message list, the index and the first
    // error all start fresh.
    if (isRunning())
        return;
    m_messages = messages;
    m_current = 0;
    m_firstError = MailError();
    openConnection();
}

void SmtpSession::cancel()
{
    // finish() emits finished(Cancelled) before returning; when the session is idle nothing is
    // emitted.
    if (isRunning())
        finish(MailError::make(ErrorCode::Cancelled));
}

void SmtpSession::openConnection()
{
    // Used for the first connection and for a reconnect after an aborted transaction. The parser,
    // awaited replies, queued commands and capabilities of the old connection are all dropped, so
    // the new server's greeting starts from nothing.
    dropConnection();
    m_parser.reset();
    m_expected.clear();
    m_unsent.clear();
    m_capabilities = SmtpCapabilities();
    m_phase = Phase::Connecting;

    m_connection = new Connection(this);
    m_connection->setExtraCaCertificates(m_settings.extraCaCertificates);
    m_connection->setTrustedFingerprint(m_settings.trustedFingerprint);
    m_connection->setConnectTimeout(m_settings.connectTimeoutMs);
    m_connection->setIdleTimeout(m_settings.idleTimeoutMs);
    // Two bytes more than the parser's limit, leaving room for the CRLF after a longest allowed
    // line.
    m_connection->setMaxLineLength(SmtpResponseParser::kMaxLineLength + 2);
    connect(m_connection, &Connection::connected, this, &SmtpSession::onConnected);
    connect(m_connection, &Connection::encrypted, this, &SmtpSession::onEncrypted);
    connect(m_connection, &Connection::readyRead, this, &SmtpSession::onReadyRead);
    connect(m_connection, &Connection::failed, this, &SmtpSession::onConnectionFailed);
    m_connection->connectToServer(m_settings.endpoint);
}

void SmtpSession::dropConnection()
{
    if (!m_connection)
        return;
    m_connection->disconnect(this);
    m_connection->close();
    m_connection->deleteLater();
    m_connection = nullptr;
}

void SmtpSession::onConnected()
{
    m_phase = Phase::Talking;
    // Nothing is sent until the 220 greeting arrives; the queue holds only its expectation.
    m_expected.append({Expect::Greeting});
}

void SmtpSession::onEncrypted()
{
    // Nothing said before the handshake counts.
    m_parser.reset();
    m_expected.clear();
    m_phase = Phase::Talking;
    // Capabilities are learned again over the encrypted channel. afterGreetingExchange() then sees
    // isEncrypted() and goes on to AUTH.
    sendCommand("EHLO " + heloName().toUtf8(), {Expect::Ehlo});
}

void SmtpSession::onReadyRead()
{
    // m_connection is a QPointer, so it is null once the connection has been dropped.
    if (!m_connection)
        return;
    m_parser.feed(m_connection->readAll());
    // Parser errors are sticky, so the run ends here with LineTooLong or ProtocolError, the
    // parser's text and up to 120 bytes of the offending line.
    if (m_parser.hasError()) {
        const bool tooLong = m_parser.problem() == SmtpResponseParser::Problem::LineTooLong;
        const MailError standard = MailError::make(tooLong ? ErrorCode::LineTooLong : ErrorCode::ProtocolError);
        finish(MailError::withText(standard.code, standard.text + QStringLiteral(": ") + m_parser.errorText(),
                                   QString::fromUtf8(m_parser.errorLine().left(120))));
        return;
    }
    // A slot of ours may have ended or restarted the session; stop reading this connection then.
    const QPointer<Connection> connection = m_connection;
    // Replies are handled only in the Talking phase. During TlsHandshake they wait and are then
    // discarded by the reset in onEncrypted(). A finish() or a reconnect also stops this loop.
    while (m_parser.hasReply() && m_connection == connection && m_phase == Phase::Talking)
        handleReply(m_parser.takeReply());
    // After sendQuit() the loop above stops; the QUIT reply, if it is already buffered, is handled
    // here once and finishes the run.
    if (m_connection == connection && m_phase == Phase::Quitting && m_parser.hasReply())
        handleReply(m_parser.takeReply());
}

void SmtpSession::onConnectionFailed(const MailError &error)
{
    // Once QUIT has been sent, the server closing the connection ends the run without an error of
    // its own.
    if (m_phase == Phase::Quitting) {
        finish(MailError());
        return;
    }
    finish(error);
}

void SmtpSession::handleReply(const SmtpReply &reply)
{
    emit protocolLog(QStringLiteral("S: ") + reply.serverText());
    // A reply that no command awaits ends the run; code 421 means the server is closing the
    // connection on its own.
    if (m_expected.isEmpty()) {
        finish(serverError(reply.code == 421 ? QStringLiteral("Сервер закрыл соединение")
                                             : QStringLiteral("Сервер прислал ответ без запроса"),
                           reply));
        return;
    }
    // Replies come in the order the commands were sent, so the front of the queue names the
    // command this reply answers; pipelined batches rely on this.
    const Pending pending = m_expected.takeFirst();
    switch (pending.what) {
    case Expect::Greeting:
        if (reply.code == 220)
            sendCommand("EHLO " + heloName().toUtf8(), {Expect::Ehlo});
        else
            finish(serverError(QStringLiteral("Сервер не готов принять почту"), reply));
        return;
    case Expect::Ehlo:
    case Expect::Helo:
        handleEhlo(reply);
        return;
    case Expect::StartTls:
        // Only 220 starts the handshake. The TlsHandshake phase keeps onReadyRead() from handling
        // anything until onEncrypted().
        if (reply.code != 220) {
            finish(MailError::make(ErrorCode::StartTlsUnavailable, m_settings.endpoint.host,
                                   reply.serverText()));
            return;
        }
        m_phase = Phase::TlsHandshake;
        m_connection->startTls();
        return;
    case Expect::AuthLoginUser:
    case Expect::AuthLoginPass:
        // 334 means the server is asking for the next value; any other reply is the result of the
        // login and goes to handleAuthDone(). The user name, then the password, follow, each in
        // base64 and each logged only as the mask.
        if (reply.code != 334) {
            handleAuthDone(reply);
            return;
        }
        if (pending.what == Expect::AuthLoginUser)
            sendCommand(m_settings.user.toUtf8().toBase64(), {Expect::AuthLoginPass}, QLatin1String(kMask));
        else
            sendCommand(m_settings.password.toUtf8().toBase64(), {Expect::AuthDone}, QLatin1String(kMask));
        return;
    case Expect::AuthDone:
        handleAuthDone(reply);
        return;
    case Expect::Mail:
    case Expect::Rcpt:
    case Expect::Data:
    case Expect::Body:
    case Expect::Rset:
        handleTransactionReply(pending, reply);
        return;
    case Expect::Quit:
        finish(MailError());
        return;
    }
}

void SmtpSession::handleEhlo(const SmtpReply &reply)
{
    // A positive reply, including one to HELO, sets the capabilities and moves on to STARTTLS or
    // AUTH.
    if (reply.isPositive()) {
        m_capabilities = SmtpCapabilities::fromEhloReply(reply);
        afterGreetingExchange();
        return;
    }
    // A server from before ESMTP: HELO, with none of the extensions.
    if (reply.isPermanentFailure() && !m_connection->isEncrypted()) {
        m_capabilities = SmtpCapabilities();
        sendCommand("HELO " + heloName().toUtf8(), {Expect::Helo});
        return;
    }
    finish(serverError(QStringLiteral("Сервер не принял приветствие"), reply));
}

void SmtpSession::afterGreetingExchange()
{
    // STARTTLS is sent only when the settings ask for it and the channel is still plain. After the
    // handshake, the second EHLO reply comes here again with isEncrypted() true and goes on to
    // AUTH.
    if (m_settings.endpoint.security == Security::StartTls && !m_connection->isEncrypted()) {
        if (!m_capabilities.startTls) {
            finish(MailError::make(ErrorCode::StartTlsUnavailable, m_settings.endpoint.host));
            return;
        }
        sendCommand("STARTTLS", {Expect::StartTls});
        return;
    }
    startAuth();
}

void SmtpSession::startAuth()
{
    // An empty user name means no AUTH command is sent at all.
    if (m_settings.user.isEmpty()) {
        beginNextMessage();
        return;
    }
    if (m_capabilities.supportsAuth("PLAIN")) {
        // PLAIN is preferred. Its token is the base64 of a NUL, the user, a NUL and the password:
        // user "a" with password "b" gives "AGEAYg==".
        const QByteArray token = QByteArray(1, '\0') + m_settings.user.toUtf8() + '\0' + m_settings.password.toUtf8();
        sendCommand("AUTH PLAIN " + token.toBase64(), {Expect::AuthDone},
                    QStringLiteral("AUTH PLAIN ") + QLatin1String(kMask));
    } else if (m_capabilities.supportsAuth("LOGIN")) {
        sendCommand("AUTH LOGIN", {Expect::AuthLoginUser});
    } else {
        finish(MailError::make(ErrorCode::AuthUnavailable, m_settings.endpoint.host));
    }
}

void SmtpSession::handleAuthDone(const SmtpReply &reply)
{
    // 235 means success. 535, 534 and 501 count as refused credentials (AuthFailed); any other
    // code counts as a general server error.
    if (reply.code == 235) {
        beginNextMessage();
        return;
    }
    if (reply.code == 535 || reply.code == 534 || reply.code == 501)
        finish(MailError::make(ErrorCode::AuthFailed, m_settings.endpoint.host, reply.serverText()));
    else
        finish(serverError(QStringLiteral("Сервер не дал войти"), reply));
}

void SmtpSession::beginNextMessage()
{
    // The per-transaction error and the list of refused recipients start empty for each message.
    m_transactionError = MailError();
    m_refusedRecipients.clear();
    // messageCanGo() fails a message and advances m_current itself. Each failure emits
    // messageFailed(), whose slot may cancel the run, hence the isRunning() checks.
    while (m_current < m_messages.size() && !messageCanGo(m_messages.at(m_current))) {
        if (!isRunning())
            return;
    }
    if (!isRunning())
        return;
    // Every message has been dealt with, so QUIT ends the session.
    if (m_current >= m_messages.size()) {
        sendQuit();
        return;
    }
    queueTransaction(m_messages.at(m_current));
}

// Refusals known before a byte is sent: no recipient, or larger than the server's SIZE.
bool SmtpSession::messageCanGo(const SmtpMessage &message)
{
    // A refusal here calls failCurrentMessage(), which advances m_current, so the loop in
    // beginNextMessage() moves on to the next message.
    if (message.envelope.recipients.isEmpty()) {
        failCurrentMessage(MailError::withText(ErrorCode::ServerError,
                                               QStringLiteral("У письма нет ни одного получателя")));
        return false;
    }
    // This is the same value that queueTransaction() sends as the SIZE= parameter of MAIL FROM.
    const qint64 size = SmtpDataEncoder::wireSize(message.data);
    if (!m_capabilities.fits(size)) {
        failCurrentMessage(MailError::withText(
            ErrorCode::MessageTooLarge,
            QStringLiteral("Письмо (%1) больше, чем сервер принимает (%2)")
                .arg(sizeText(size), sizeText(*m_capabilities.maxSize))));
        return false;
    }
    return true;
}

void SmtpSession::queueTransaction(const SmtpMessage &message)
{
    QByteArray mailFrom = "MAIL FROM:<" + message.envelope.mailFrom + '>';
    // SIZE= is sent only when the server announced a maximum. "a\nb" counts as 6 bytes, because it
    // is measured as "a\r\nb\r\n".
    if (m_capabilities.maxSize)
        mailFrom += " SIZE=" + QByteArray::number(SmtpDataEncoder::wireSize(message.data));
    m_unsent.append({mailFrom, {Expect::Mail}});
    for (int i = 0; i < message.envelope.recipients.size(); ++i)
        m_unsent.append({"RCPT TO:<" + message.envelope.recipients.at(i) + '>', {Expect::Rcpt, i}});
    m_unsent.append({"DATA", {Expect::Data}});
    sendQueuedCommands();
}

// With PIPELINING the whole envelope and DATA go in one write; without, one command per reply.
void SmtpSession::sendQueuedCommands()
{
    if (m_unsent.isEmpty())
        return;
    // The rest waits in m_unsent; handleTransactionReply() sends the next command after each
    // reply.
    if (!m_capabilities.pipelining) {
        const Command command = m_unsent.takeFirst();
        sendCommand(command.line, command.pending);
        return;
    }
    // Expectations are queued in command order before the single write, so each reply is matched
    // to its own command.
    QByteArray batch;
    for (const Command &command : std::as_const(m_unsent)) {
        emit protocolLog(QStringLiteral("C: ") + QString::fromUtf8(command.line));
        batch += command.line + "\r\n";
        m_expected.append(command.pending);
    }
    m_unsent.clear();
    m_connection->write(batch);
}

// With pipelining, MAIL and RCPT replies only collect errors and the DATA reply decides what
// happens. Without pipelining, a refusal stops the transaction at once with RSET.
void SmtpSession::handleTransactionReply(const Pending &pending, const SmtpReply &reply)
{
    const SmtpMessage &message = m_messages.at(m_current);
    switch (pending.what) {
    case Expect::Mail:
        // Only the first error of the transaction is kept, so later RCPT refusals do not replace a
        // MAIL refusal.
        if (!reply.isPositive() && !m_transactionError)
            m_transactionError = serverError(
                QStringLiteral("Сервер отказался принять письмо от %1").arg(QString::fromUtf8(message.envelope.mailFrom)),
                reply);
        break;
    case Expect::Rcpt:
        if (!reply.isPositive()) {
            const QString address = QString::fromUtf8(message.envelope.recipients.value(pending.recipient));
            m_refusedRecipients.append(QStringLiteral("%1: %2").arg(address, reply.serverText()));
            // The first refusal, when no error is set yet, creates the error with the reply as
            // detail. Once two or more addresses are refused, the text is rewritten to list all of
            // them with their replies.
            if (!m_transactionError)
                m_transactionError = MailError::withText(
                    ErrorCode::ServerError,
                    QStringLiteral("Сервер отказался принять адрес %1").arg(m_refusedRecipients.join(QStringLiteral("; адрес "))),
                    reply.serverText());
            else if (m_refusedRecipients.size() > 1)
                m_transactionError.text = QStringLiteral("Сервер отказался принять адрес %1")
                                              .arg(m_refusedRecipients.join(QStringLiteral("; адрес ")));
        }
        break;
    case Expect::Data:
        handleDataReply(reply);
        return;
    case Expect::Body:
        handleBodyReply(reply);
        return;
    case Expect::Rset:
        // The RSET reply, whatever its code, closes the failed transaction: the message fails with
        // the collected error and the next one starts.
        failCurrentMessage(m_transactionError);
        beginNextMessage();
        return;
    default:
        return;
    }
    // Without pipelining the next command waits for this reply; a refusal ends the transaction.
    if (!m_capabilities.pipelining) {
        if (m_transactionError) {
            // Drops the queued RCPT and DATA commands, so nothing more of this message is sent.
            m_unsent.clear();
            sendRset();
        } else {
            sendQueuedCommands();
        }
    }
}

void SmtpSession::handleDataReply(const SmtpReply &reply)
{
    if (reply.code == 354 && m_transactionError) {
        // Pipelined DATA was accepted although a recipient was refused. Sending any content
        // would deliver it to the others, so this transaction is dropped with the connection.
        abortTransactionAndReconnect();
        return;
    }
    if (reply.code == 354) {
        // The Body expectation is queued before the write. The log records only the size, never
        // the content.
        const QByteArray &data = m_messages.at(m_current).data;
        emit protocolLog(QStringLiteral("C: <письмо, %1 байт>").arg(data.size()));
        m_expected.append({Expect::Body});
        m_connection->write(SmtpDataEncoder::encode(data));
        return;
    }
    // DATA was refused. An earlier error, if there is one, is kept, and RSET clears the
    // transaction before the next message.
    if (!m_transactionError)
        m_transactionError = serverError(QStringLiteral("Сервер не принял письмо"), reply);
    sendRset();
}

void SmtpSession::handleBodyReply(const SmtpReply &reply)
{
    const int index = m_current;
    if (reply.isPositive()) {
        // m_current advances before the signal, so a slot sees the next message as current, while
        // index keeps this message's position.
        ++m_current;
        const QPointer<SmtpSession> alive(this);
        emit messageAccepted(index, reply.serverText());
        // The slot may have cancelled the run or scheduled the session for deletion; in that case
        // nothing more is done here.
        if (!alive || !isRunning())
            return;
        beginNextMessage();
        return;
    }
    failCurrentMessage(serverError(QStringLiteral("Сервер не принял письмо"), reply));
    // A messageFailed() slot may have cancelled the run.
    if (isRunning())
        beginNextMessage();
}

void SmtpSession::failCurrentMessage(const MailError &error)
{
    // Post-increment: the signal carries the failed message's index while m_current already points
    // at the next message. The first error is kept for finished().
    const int index = m_current++;
    if (!m_firstError)
        m_firstError = error;
    emit messageFailed(index, error);
}

void SmtpSession::abortTransactionAndReconnect()
{
    // The connection is dropped first so nothing more is written on it. The remaining messages
    // then go over a new connection with a full greeting, EHLO and AUTH.
    dropConnection();
    failCurrentMessage(m_transactionError);
    if (!isRunning())
        return;
    if (m_current >= m_messages.size()) {
        // finished() falls back to m_firstError, which the failure above has set if nothing set it
        // before.
        finish(MailError());
        return;
    }
    openConnection();
}

void SmtpSession::sendRset()
{
    sendCommand("RSET", {Expect::Rset});
}

void SmtpSession::sendQuit()
{
    sendCommand("QUIT", {Expect::Quit});
    // Quitting is set after the command is queued; onReadyRead() then handles only the QUIT reply.
    m_phase = Phase::Quitting;
}

void SmtpSession::sendCommand(const QByteArray &line, Pending pending, const QString &logLine)
{
    // logLine stands in for the real line in the log; it is used to mask credentials.
    emit protocolLog(QStringLiteral("C: ") + (logLine.isEmpty() ? QString::fromUtf8(line) : logLine));
    m_expected.append(pending);
    // Every command gets one reply, so its expectation is queued before the write.
    m_connection->write(line + "\r\n");
}

void SmtpSession::finish(const MailError &error)
{
    // Takes effect once per run: a call while idle returns at once. dropConnection() disconnects
    // the signals first, so a failed() caused by closing cannot come back in here.
    if (!isRunning())
        return;
    dropConnection();
    m_phase = Phase::Idle;
    m_expected.clear();
    m_unsent.clear();
    // A null error means the run itself ended normally; finished() then reports the first failure
    // of a message, if there was one.
    emit finished(error ? error : m_firstError);
}

MailError SmtpSession::serverError(const QString &text, const SmtpReply &reply) const
{
    // The server's text goes into the message and again as the detail.
    return MailError::withText(ErrorCode::ServerError, text + QStringLiteral(": ") + reply.serverText(),
                               reply.serverText());
}

} // namespace Mail
