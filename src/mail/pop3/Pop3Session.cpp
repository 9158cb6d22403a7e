/*
 * Runs one POP3 receive over a Connection. The steps are greeting, CAPA, optional STLS and a
 * second CAPA, authentication, UIDL and LIST, a plan of what to fetch or delete, pipelined RETR
 * and DELE, and then QUIT. Every send() adds one parser expectation and one m_pending entry, and
 * onReadyRead() pairs each parsed response with the oldest entry, so the two queues must stay in
 * step. Received messages are stored in batches through the ReceiveSink. DELE follows only a
 * successful store, and since deletions take effect only at QUIT, every failure path closes
 * without QUIT.
 */
#include "mail/pop3/Pop3Session.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QSet>

namespace Mail {
namespace {

// Debug output, which includes each command with its credentials masked, appears only when this
// category is enabled at debug level.
Q_LOGGING_CATEGORY(lcPop3, "tesk.mail.pop3", QtWarningMsg)

QString serverWords(const Pop3Response &response) { return QString::fromUtf8(response.text); }

} // namespace

Pop3Session::Pop3Session(ReceiveSink *sink, QObject *parent)
    : QObject(parent), m_sink(sink)
{
    // A single worker thread runs background stores one at a time and in order; an idle worker
    // exits after five seconds.
    m_storePool.setMaxThreadCount(1);
    m_storePool.setExpiryTimeout(5000);
    connect(&m_connection, &Connection::connected, this, &Pop3Session::onConnected);
    connect(&m_connection, &Connection::encrypted, this, &Pop3Session::onEncrypted);
    connect(&m_connection, &Connection::readyRead, this, &Pop3Session::onReadyRead);
    connect(&m_connection, &Connection::failed, this, &Pop3Session::onConnectionFailed);
}

// close() emits nothing, so no socket signal reaches a session being destroyed. waitForDone()
// blocks until a running background store returns.
Pop3Session::~Pop3Session()
{
    m_connection.close();
    m_storePool.waitForDone();   // the sink may be gone right after us
}

void Pop3Session::start(const Pop3Settings &settings)
{
    // Closing first, without any signal, lets start() reuse the session. Every member below is
    // reset so that nothing of an earlier run carries over.
    m_connection.close();
    m_settings = settings;
    m_parser = Pop3Parser(Pop3Parser::DefaultMaxLineLength, settings.maxMessageSize);
    m_capabilities = Pop3Capabilities();
    m_pending.clear();
    m_serverMessages.clear();
    m_toFetch.clear();
    m_deleteQueue.clear();
    m_batch.clear();
    m_batchNumbers.clear();
    m_batchBytes = 0;
    m_nextToFetch = m_retrAnswered = m_received = m_tooLarge = 0;
    m_bytesReceived = m_bytesTotal = m_retrBytesInFlight = 0;
    m_window = 1;
    m_afterTls = m_authContinued = m_quitSent = false;
    m_storing = m_aborting = false;
    m_abortError = MailError();
    m_running = true;

    m_connection.setExtraCaCertificates(settings.extraCaCertificates);
    m_connection.setTrustedFingerprint(settings.trustedFingerprint);
    m_connection.setConnectTimeout(settings.connectTimeoutMs);
    m_connection.setIdleTimeout(settings.idleTimeoutMs);
    // Lines are bounded by the parser; the connection only hands bytes over.
    m_connection.setMaxLineLength(int(qMin<qint64>(settings.maxMessageSize + 4, INT_MAX / 2)));
    m_connection.connectToServer(settings.endpoint);
}

void Pop3Session::cancel()
{
    // Cancelling takes the abort path, so messages already received in full are still stored
    // before finished() reports Cancelled.
    if (!m_running)
        return;
    abort(MailError::make(ErrorCode::Cancelled));
}

void Pop3Session::onConnected()
{
    // The greeting arrives without a command, so its expectation and pending entry are added here
    // without a send().
    m_parser.expect(Pop3Parser::Kind::SingleLine);
    m_pending.push_back({Command::Greeting});
}

void Pop3Session::onEncrypted()
{
    // m_afterTls stops handleCapabilities() from asking for STLS a second time.
    m_afterTls = true;
    send("CAPA", Command::Capa, Pop3Parser::Kind::MultiLine);   // it may differ under TLS
}

void Pop3Session::onReadyRead()
{
    m_parser.feed(m_connection.readAll());
    // A receiver of a signal emitted during handle() may delete the session. self then becomes
    // null, and the loop stops before touching members.
    QPointer<Pop3Session> self(this);
    while (self && m_running && !m_aborting && m_parser.hasResponse()) {
        const Pop3Response response = m_parser.takeResponse();
        const Pending pending = m_pending.front();
        m_pending.pop_front();
        handle(response, pending);
    }
    // Parser faults are examined only after every response completed before them has been handled.
    // An abort started in the meantime takes precedence.
    if (!self || !m_running || m_aborting || !m_parser.failed())
        return;
    // LineTooLong and MessageTooLarge keep their own codes; UnexpectedData and BadStatusLine both
    // become ProtocolError.
    switch (m_parser.error()) {
    case Pop3Parser::Error::LineTooLong:
        failWith(ErrorCode::LineTooLong);
        break;
    case Pop3Parser::Error::MessageTooLarge:
        failWith(ErrorCode::MessageTooLarge);
        break;
    default:
        failWith(ErrorCode::ProtocolError);
        break;
    }
}

void Pop3Session::onConnectionFailed(const MailError &error)
{
    if (m_running)
        abort(error);
}

void Pop3Session::send(const QByteArray &line, Command command, Pop3Parser::Kind kind, int index)
{
    // For PASS and AUTH PLAIN only the verb is logged, as in "PASS ***".
    const bool secret = command == Command::Pass || command == Command::AuthPlain;
    qCDebug(lcPop3) << "C:" << (secret ? line.left(line.indexOf(' ')) + " ***" : line);
    m_parser.expect(kind);
    m_pending.push_back({command, index});
    m_connection.write(line + "\r\n");
}

void Pop3Session::handle(const Pop3Response &response, const Pending &pending)
{
    qCDebug(lcPop3) << "S:" << int(response.status) << response.text << response.body.size();
    switch (pending.command) {
    case Command::Greeting: handleGreeting(response); break;
    case Command::Capa: handleCapabilities(response); break;
    case Command::Stls: handleStls(response); break;
    case Command::AuthPlain:
    case Command::User:
    case Command::Pass: handleAuth(response, pending.command); break;
    case Command::Uidl: handleUidl(response); break;
    case Command::List: handleList(response); break;
    case Command::Retr: handleRetr(response, pending.index); break;
    case Command::Dele: handleDele(response); break;
    case Command::Quit: handleQuit(response); break;
    }
}

void Pop3Session::handleGreeting(const Pop3Response &response)
{
    // A -ERR greeting fails the run with the server's words; no CAPA is sent.
    if (!response.isOk())
        return failWith(ErrorCode::ServerError, response.text);
    send("CAPA", Command::Capa, Pop3Parser::Kind::MultiLine);
}

void Pop3Session::handleCapabilities(const Pop3Response &response)
{
    // A server without CAPA (RFC 1939 only) still has USER/PASS; UIDL is then simply tried.
    m_capabilities = Pop3Capabilities();
    // A -ERR to CAPA leaves the capability set empty. Under StartTls that means
    // StartTlsUnavailable; otherwise authentication falls back to USER/PASS.
    if (response.isOk())
        Pop3Parser::parseCapabilities(response.body, &m_capabilities);
    if (m_settings.endpoint.security == Security::StartTls && !m_afterTls) {
        if (!m_capabilities.has("STLS"))
            return failWith(ErrorCode::StartTlsUnavailable);
        send("STLS", Command::Stls, Pop3Parser::Kind::SingleLine);
        return;
    }
    authenticate();
}

void Pop3Session::handleStls(const Pop3Response &response)
{
    if (!response.isOk())
        return failWith(ErrorCode::StartTlsUnavailable, response.text);
    // Nothing the server sent in clear text may be taken as an answer of the TLS session.
    m_parser.reset();
    // m_pending is cleared together with the parser so both queues start empty. The next
    // expectation comes from onEncrypted().
    m_pending.clear();
    m_connection.startTls();
}

void Pop3Session::authenticate()
{
    // AUTH PLAIN sends NUL, user, NUL, password in Base64, so user "u" with password "p" gives
    // "AHUAcA==". Without PLAIN among the SASL mechanisms, USER is sent and PASS follows.
    if (m_capabilities.saslMechanisms.contains("PLAIN")) {
        QByteArray credentials;
        credentials.append('\0').append(m_settings.user.toUtf8()).append('\0');
        credentials.append(m_settings.password.toUtf8());
        send("AUTH PLAIN " + credentials.toBase64(), Command::AuthPlain, Pop3Parser::Kind::SingleLine);
        return;
    }
    send("USER " + m_settings.user.toUtf8(), Command::User, Pop3Parser::Kind::SingleLine);
}

MailError Pop3Session::authError(const Pop3Response &response) const
{
    const QString words = serverWords(response);
    // The parser upper-cases response codes, so these comparisons match whatever case the server
    // used. IN-USE and the SYS codes report server conditions rather than wrong credentials.
    if (response.code == "IN-USE")
        return MailError::withText(ErrorCode::ServerError,
                                   QStringLiteral("Почтовый ящик занят другим сеансом. Ответ сервера: %1").arg(words),
                                   words);
    if (response.code == "SYS/TEMP" || response.code == "SYS/PERM")
        return MailError::make(ErrorCode::ServerError, QString(), words);
    return MailError::make(ErrorCode::AuthFailed, QString(), words);
}

void Pop3Session::handleAuth(const Pop3Response &response, Command command)
{
    // Only one repeat of AUTH PLAIN is allowed. A further continuation, or a continuation
    // answering USER or PASS, is a ProtocolError.
    if (response.status == Pop3Response::Status::Continuation && command == Command::AuthPlain
        && !m_authContinued) {
        // A server that ignored the initial response asks for it once more.
        m_authContinued = true;
        QByteArray credentials;
        credentials.append('\0').append(m_settings.user.toUtf8()).append('\0');
        credentials.append(m_settings.password.toUtf8());
        send(credentials.toBase64(), Command::AuthPlain, Pop3Parser::Kind::SingleLine);
        return;
    }
    if (!response.isOk()) {
        if (response.status == Pop3Response::Status::Continuation)
            return failWith(ErrorCode::ProtocolError, response.text);
        return abort(authError(response));
    }
    if (command == Command::User) {
        send("PASS " + m_settings.password.toUtf8(), Command::Pass, Pop3Parser::Kind::SingleLine);
        return;
    }
    // Reached after an OK to PASS or to AUTH PLAIN.
    send("UIDL", Command::Uidl, Pop3Parser::Kind::MultiLine);
}

void Pop3Session::handleUidl(const Pop3Response &response)
{
    // Without UIDL, new mail cannot be told from mail already stored, so the run stops instead of
    // fetching everything again.
    if (!response.isOk())
        return failWith(ErrorCode::NoUidl, response.text);
    QVector<QPair<int, QByteArray>> list;
    if (!Pop3Parser::parseUidlList(response.body, &list))
        return failWith(ErrorCode::ProtocolError);
    m_serverMessages.reserve(list.size());
    for (const auto &entry : list)
        m_serverMessages.append({entry.first, entry.second, 0});
    send("LIST", Command::List, Pop3Parser::Kind::MultiLine);
}

void Pop3Session::handleList(const Pop3Response &response)
{
    if (!response.isOk())
        return failWith(ErrorCode::ServerError, response.text);
    QVector<QPair<int, qint64>> sizes;
    if (!Pop3Parser::parseSizeList(response.body, &sizes))
        return failWith(ErrorCode::ProtocolError);
    QHash<int, qint64> sizeOf;
    sizeOf.reserve(sizes.size());
    for (const auto &entry : sizes)
        sizeOf.insert(entry.first, entry.second);
    for (ServerMessage &message : m_serverMessages)
        message.size = sizeOf.value(message.number);
    planTransfer();
}

void Pop3Session::planTransfer()
{
    QSet<QByteArray> onServer;
    onServer.reserve(m_serverMessages.size());
    for (const ServerMessage &message : m_serverMessages)
        onServer.insert(message.uidl);
    // The sink first drops UIDLs that are no longer on the server, then reports the ones it
    // already holds. That set decides whether each message is deleted, skipped or fetched.
    m_sink->forgetUidlsExcept(onServer);
    const QSet<QByteArray> known = m_sink->knownUidls();

    QSet<QByteArray> planned;
    for (const ServerMessage &message : m_serverMessages) {
        if (known.contains(message.uidl)) {
            // With leaveOnServer on, a message already stored is simply skipped.
            if (!m_settings.leaveOnServer)
                m_deleteQueue.push_back(message.number);   // stored by an earlier receive
            continue;
        }
        if (planned.contains(message.uidl))
            continue;   // a server listing one UIDL twice: take it once
        // With a maxMessageSize of 10 MiB, a 12 MiB message is skipped and counted. It stays on
        // the server and is reported by handleQuit().
        if (message.size > m_settings.maxMessageSize) {
            ++m_tooLarge;
            continue;
        }
        planned.insert(message.uidl);
        m_toFetch.append(message);
        m_bytesTotal += message.size;
    }
    // Without PIPELINING only one command is outstanding at a time. A pipelineDepth below 1 is
    // raised to 1.
    m_window = m_capabilities.has("PIPELINING") ? qMax(1, m_settings.pipelineDepth) : 1;
    emit progress(0, int(m_toFetch.size()), 0, m_bytesTotal);
    fillPipeline();
}

void Pop3Session::fillPipeline()
{
    if (m_quitSent || m_aborting || !m_running)
        return;
    // Queued DELEs go before new RETRs. With a window of 4, two queued DELEs and nothing pending,
    // both DELEs are sent, followed by up to two RETRs as the byte budget allows.
    while (int(m_pending.size()) < m_window) {
        if (!m_deleteQueue.empty()) {
            const int number = m_deleteQueue.front();
            m_deleteQueue.pop_front();
            send("DELE " + QByteArray::number(number), Command::Dele, Pop3Parser::Kind::SingleLine);
        } else if (m_nextToFetch < m_toFetch.size() && !(m_storing && batchFull()) && nextRetrFits()) {
            // While a batch is being stored, receive at most one more: memory stays bounded.
            const int index = m_nextToFetch++;
            m_retrBytesInFlight += m_toFetch.at(index).size;
            send("RETR " + QByteArray::number(m_toFetch.at(index).number), Command::Retr,
                 Pop3Parser::Kind::MultiLine, index);
        } else {
            break;
        }
    }
    // QUIT needs every RETR answered, nothing pending and no store running. A leftover partial
    // batch is stored first, and onStored() then calls back here.
    const bool allAnswered = m_retrAnswered == m_toFetch.size() && m_pending.empty();
    if (!allAnswered || m_storing)
        return;   // onStored() comes back here
    if (!m_batch.isEmpty())
        return startStore();
    m_quitSent = true;   // every message stored, every DELE answered: now they may take effect
    send("QUIT", Command::Quit, Pop3Parser::Kind::SingleLine);
}

// Precondition: m_nextToFetch is below m_toFetch.size(), which the && order in fillPipeline()
// ensures. With pipelineBytes at 1 MiB and 600 KiB in flight, a 500 KiB message waits; once
// nothing is in flight, even a 5 MiB message is requested.
bool Pop3Session::nextRetrFits() const
{
    // One message always goes, however large: the parser bounds its size.
    return m_retrBytesInFlight == 0
        || m_retrBytesInFlight + m_toFetch.at(m_nextToFetch).size <= m_settings.pipelineBytes;
}

void Pop3Session::handleRetr(const Pop3Response &response, int index)
{
    ++m_retrAnswered;
    const ServerMessage &message = m_toFetch.at(index);
    // The LIST size is subtracted, the same figure fillPipeline() added, so the in-flight sum is
    // back to 0 once every RETR is answered.
    m_retrBytesInFlight -= message.size;
    if (response.isOk()) {
        m_batch.append({message.uidl, response.body});
        // The message number travels with the batch, so that a DELE is queued only after
        // onStored() confirms the message was saved.
        m_batchNumbers.push_back(message.number);
        m_batchBytes += response.body.size();
        ++m_received;
        m_bytesReceived += message.size;
        emit progress(m_received, int(m_toFetch.size()), m_bytesReceived, m_bytesTotal);
        // A receiver of progress() may have cancelled. abort() has then already dealt with the
        // batch, and nothing more is sent.
        if (!m_running || m_aborting)
            return;
        if (batchFull() && !m_storing)
            startStore();
    } else {
        // Gone meanwhile (another client deleted it): the next receive will not list it.
        qCDebug(lcPop3) << "RETR refused:" << response.text;
    }
    fillPipeline();
}

bool Pop3Session::batchFull() const
{
    // Either limit fills the batch. With batchMessages 50 and batchBytes 8 MiB, a store starts
    // after 50 small messages, or sooner once the bodies add up to 8 MiB.
    return m_batch.size() >= m_settings.batchMessages || m_batchBytes >= m_settings.batchBytes;
}

void Pop3Session::startStore()
{
    auto job = std::make_shared<StoreJob>();
    // swap() empties m_batch and m_batchNumbers, so messages that arrive during the store start a
    // new batch.
    job->messages.swap(m_batch);
    job->numbers.swap(m_batchNumbers);
    m_batchBytes = 0;
    // While m_storing is set, fillPipeline() sends no QUIT and requests at most one more message
    // into a full batch.
    m_storing = true;
    ReceiveSink *sink = m_sink;
    // The result always comes back through the event loop, so that both modes take one path.
    auto store = [this, sink, job] {
        // In background mode storeBatch() runs on the pool thread with its own copy of the sink
        // pointer and a shared job; the destructor waits for it to return.
        job->result = sink->storeBatch(job->messages);
        QMetaObject::invokeMethod(this, [this, job] { onStored(job); }, Qt::QueuedConnection);
    };
    if (m_settings.storeInBackground)
        m_storePool.start(store);
    else
        store();
}

void Pop3Session::onStored(const std::shared_ptr<StoreJob> &job)
{
    // If the run has already finished, the result is dropped.
    m_storing = false;
    if (!m_running)
        return;
    if (!job->result.ok) {
        // Closing without QUIT drops every DELE sent in this session, including those for earlier
        // batches that were stored successfully.
        m_connection.close();   // no QUIT: nothing is deleted
        m_batch.clear();
        m_batchNumbers.clear();
        QString text = MailError::make(ErrorCode::StoreFailed).text;
        if (!job->result.errorText.isEmpty())
            text += QStringLiteral(": ") + job->result.errorText;
        return finish(MailError::withText(ErrorCode::StoreFailed, text));
    }
    if (m_aborting) {
        // During an abort, messages completed while this batch was being stored are saved too,
        // before finished() carries the abort error.
        if (m_batch.isEmpty())
            return finish(m_abortError);
        return startStore();   // the complete messages that came meanwhile
    }
    if (!m_settings.leaveOnServer)
        m_deleteQueue.insert(m_deleteQueue.end(), job->numbers.begin(), job->numbers.end());
    // The batch may already be full again, because one more RETR can be answered while a store
    // runs.
    if (batchFull())
        startStore();
    fillPipeline();
}

void Pop3Session::handleDele(const Pop3Response &response)
{
    if (!response.isOk())
        qCDebug(lcPop3) << "DELE refused:" << response.text;   // it stays; stored all the same
    fillPipeline();
}

void Pop3Session::handleQuit(const Pop3Response &response)
{
    m_connection.close();
    if (!response.isOk())   // the server may not have removed what was marked
        return finish(MailError::make(ErrorCode::ServerError, QString(), serverWords(response)));
    // Too-large messages are reported only after a good QUIT. The megabyte figure is rounded down,
    // so 10.5 MiB prints 10.
    if (m_tooLarge > 0) {
        return finish(MailError::withText(
            ErrorCode::MessageTooLarge,
            QStringLiteral("Писем, оставленных на сервере из-за размера больше %1 МБ: %2")
                .arg(m_settings.maxMessageSize / (1024 * 1024))
                .arg(m_tooLarge)));
    }
    finish(MailError());
}

void Pop3Session::failWith(ErrorCode code, const QByteArray &serverText)
{
    // The host fills in the texts that name the server.
    abort(MailError::make(code, m_settings.endpoint.host, QString::fromUtf8(serverText)));
}

void Pop3Session::abort(const MailError &error)
{
    // The guard keeps the first error, so a later failure, such as a socket error after a parser
    // error, does not replace it.
    if (!m_running || m_aborting)
        return;
    m_connection.close();   // no QUIT: nothing marked for deletion is deleted
    m_aborting = true;
    m_abortError = error;
    // Responses still due are forgotten; the connection is closed, so none of them will arrive.
    m_pending.clear();
    if (m_storing)
        return;   // onStored() finishes
    if (!m_batch.isEmpty())
        return startStore();   // complete messages only; a partial one was never in the batch
    finish(error);
}

void Pop3Session::finish(const MailError &error)
{
    // finished() is emitted at most once per start(); any later call returns here.
    if (!m_running)
        return;
    m_running = false;
    m_pending.clear();
    // The password is cleared when the run ends, so a new run needs start() with full settings
    // again.
    m_settings.password.clear();
    emit finished(error);
}

} // namespace Mail
