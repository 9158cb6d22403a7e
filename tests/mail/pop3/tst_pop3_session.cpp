// Receiving over POP3 against the real dovecot the test starts (POP3S, STLS, plain), and
// against hostile peers for the faults a real server would not commit on request.
#include "mail/pop3/Pop3Session.h"

#include "HostileServer.h"
#include "MailServers.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace Mail;

namespace {

// Runs Pop3Session from start to finish against a locally started real mail server over POP3S,
// STLS and plain, and against HostileServer scripts that send malformed or abusive replies.
// MemorySink stands in for the store: the session asks it for known UIDLs, hands it batches of
// received messages, and tells it which UIDLs the server still holds. receive() starts one
// session, waits for its finished() signal and returns the MailError it carries. Tests then
// compare what the sink stored with what the server still has. WaitMs is 60 seconds because one
// case moves about 24 MB.
constexpr int WaitMs = 60'000;

// The store's stand-in: keeps what was stored in memory, can be told to fail a batch.
class MemorySink : public ReceiveSink {
public:
    // Returning the known UIDLs lets the session skip messages that are already stored.
    QSet<QByteArray> knownUidls() override { return known; }
    // batches counts every call, failing ones included, so failBatch = 2 lets the first call store
    // its messages and refuses the second.
    BatchResult storeBatch(const QVector<ReceivedMessage> &messages) override
    {
        ++batches;
        if (batches == failBatch)
            return BatchResult::failure(QStringLiteral("диск заполнен"));
        for (const ReceivedMessage &message : messages) {
            known.insert(message.uidl);
            stored.append(message);
        }
        return BatchResult::success();
    }
    // Intersection drops UIDLs that are no longer on the server, so after a deleting receive and
    // one more run, known becomes empty.
    void forgetUidlsExcept(const QSet<QByteArray> &onServer) override { known &= onServer; }

    QSet<QByteArray> known;
    QVector<ReceivedMessage> stored;
    int batches = 0;
    int failBatch = 0;   // 1-based batch to refuse; 0: none
};

// Builds message n from encoded headers and an 8-bit UTF-8 body of at least bodyBytes. The first
// body line starts with a dot and the last line is two dots, so dot-stuffing is needed in both
// places on the wire.
QByteArray russianMessage(int n, int bodyBytes = 600)
{
    QByteArray body;
    const QByteArray line = "Съешь же ещё этих мягких французских булок, да выпей чаю.\r\n";
    while (body.size() < bodyBytes)
        body += line;
    return "From: =?UTF-8?B?0JjQstCw0L0=?= <ivan@example.ru>\r\n"
           "To: test@localhost\r\n"
           "Subject: =?UTF-8?B?0J/RgNC40LLQtdGC?= " + QByteArray::number(n) + "\r\n"
           "Message-ID: <" + QByteArray::number(n) + "@example.ru>\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n"
           "Content-Transfer-Encoding: 8bit\r\n\r\n"
           ".строка с точкой в начале\r\n" + body + "..\r\n";
}

// Received copies and server copies may differ in line ends, so comparisons turn CRLF into LF.
QByteArray withLf(QByteArray raw) { return raw.replace("\r\n", "\n"); }

// Sorting makes the comparison ignore the order in which messages were stored or listed.
QList<QByteArray> sortedLf(const QVector<ReceivedMessage> &messages)
{
    QList<QByteArray> list;
    for (const ReceivedMessage &message : messages)
        list.append(withLf(message.raw));
    std::sort(list.begin(), list.end());
    return list;
}

QList<QByteArray> sortedLf(const QList<QByteArray> &messages)
{
    QList<QByteArray> list;
    for (const QByteArray &message : messages)
        list.append(withLf(message));
    std::sort(list.begin(), list.end());
    return list;
}

// Picks the POP3S port for Ssl and the plain port for StartTls and None. The test CA is always
// supplied, so valid server certificates verify.
Pop3Settings settingsFor(const MailServers &servers, Security security)
{
    Pop3Settings settings;
    settings.endpoint = {QStringLiteral("localhost"),
                         security == Security::Ssl ? servers.pop3sPort() : servers.pop3Port(), security};
    settings.user = servers.user();
    settings.password = servers.password();
    settings.extraCaCertificates = servers.caCertificates();
    return settings;
}

// Runs one receive to its end; `during` is called on every progress signal.
MailError receive(ReceiveSink &sink, const Pop3Settings &settings,
                  const std::function<void(Pop3Session &, int received)> &during = {})
{
    // The session lives only for this call, and the progress lambda captures it by reference.
    Pop3Session session(&sink);
    QSignalSpy finished(&session, &Pop3Session::finished);
    if (during) {
        // The session is the context object, so the connection goes away together with the
        // session.
        QObject::connect(&session, &Pop3Session::progress, &session,
                         [&session, during](int received) { during(session, received); });
    }
    session.start(settings);
    if (!QTest::qWaitFor([&] { return !finished.isEmpty(); }, WaitMs))
        return MailError::withText(ErrorCode::Timeout, QStringLiteral("test: no finished() in time"));
    // More than one finished() at this point, or a session still running after it, is reported as
    // ProtocolError with test text.
    if (finished.size() != 1 || session.isRunning())
        return MailError::withText(ErrorCode::ProtocolError, QStringLiteral("test: finished() twice"));
    return finished.first().first().value<MailError>();
}

// Reads the VmRSS line of /proc/self/status, so 'VmRSS:   123456 kB' gives 123456. It returns 0
// when the file can't be opened or has no such line, and then the memory check in hostileServer
// compares 0 with 0.
qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// Checks the code and, on failure, prints the code's name and the error text.
#define COMPARE_CODE(error, expected) \
    QVERIFY2((error).code == (expected), \
             qPrintable(QStringLiteral("%1 (%2)").arg(QLatin1String(errorCodeName((error).code)), (error).text)))

} // namespace

class TestPop3Session : public QObject {
    Q_OBJECT
private slots:
    void receivesNewMailOnce_data();
    void receivesNewMailOnce();
    void deletingReceiveEmptiesServer();
    void wrongPasswordIsAuthFailed();
    void untrustedCertificateThenTrusted();
    void startTlsNeverFallsBackToPlain();
    void killedMidMessageStoresNothingPartial();
    void cancelAndStoreFailureDeleteNothing_data();
    void cancelAndStoreFailureDeleteNothing();
    void hostileServer_data();
    void hostileServer();
};

void TestPop3Session::receivesNewMailOnce_data()
{
    QTest::addColumn<int>("security");
    QTest::addColumn<bool>("storeInBackground");
    // The bytes asked for and not yet received: a few messages' worth keeps the window part full.
    QTest::addColumn<qint64>("pipelineBytes");
    QTest::newRow("POP3S") << int(Security::Ssl) << true << qint64(1024 * 1024);
    QTest::newRow("STLS, few bytes in flight") << int(Security::StartTls) << true << qint64(4096);
    // With storeInBackground false, storeBatch is called on the session's own thread.
    QTest::newRow("plain, stored on the session's thread") << int(Security::None) << false
                                                           << qint64(1024 * 1024);
}

void TestPop3Session::receivesNewMailOnce()
{
    QFETCH(int, security);
    QFETCH(bool, storeInBackground);
    QFETCH(qint64, pipelineBytes);
    MailServers servers;
    QVERIFY2(servers.start(), qPrintable(servers.errorString()));
    for (int n = 1; n <= 120; ++n)   // more than one batch and more than the pipeline window
        QVERIFY2(servers.addPop3Message(russianMessage(n)), qPrintable(servers.errorString()));

    MemorySink sink;
    Pop3Settings settings = settingsFor(servers, Security(security));
    settings.storeInBackground = storeInBackground;
    // At most 16 commands may be outstanding at once, fewer than the 120 messages.
    settings.pipelineDepth = 16;
    settings.pipelineBytes = pipelineBytes;
    const MailError first = receive(sink, settings);
    COMPARE_CODE(first, ErrorCode::None);
    QCOMPARE(sink.stored.size(), 120);
    // 120 messages must arrive in at least three batches.
    QVERIFY(sink.batches >= 3);
    QCOMPARE(sortedLf(sink.stored), sortedLf(servers.pop3Messages()));
    // Every stored message's UIDL must now be known to the sink.
    QCOMPARE(sink.known.size(), 120);

    // Nothing new: nothing fetched, nothing stored, the server keeps its copies.
    const int batches = sink.batches;
    COMPARE_CODE(receive(sink, settings), ErrorCode::None);
    QCOMPARE(sink.stored.size(), 120);
    // With no new messages, storeBatch is not called at all.
    QCOMPARE(sink.batches, batches);
    // With default settings the messages stay on the server.
    QCOMPARE(servers.pop3Messages().size(), 120);

    // One more arrives: only that one is fetched.
    QVERIFY(servers.addPop3Message(russianMessage(121)));
    COMPARE_CODE(receive(sink, settings), ErrorCode::None);
    QCOMPARE(sink.stored.size(), 121);
    // Only the new message is fetched, so it is the last one stored.
    QCOMPARE(withLf(sink.stored.last().raw), withLf(russianMessage(121)));
}

void TestPop3Session::deletingReceiveEmptiesServer()
{
    MailServers servers;
    QVERIFY2(servers.start(), qPrintable(servers.errorString()));
    for (int n = 1; n <= 3; ++n)
        QVERIFY(servers.addPop3Message(russianMessage(n)));
    MemorySink sink;
    Pop3Settings settings = settingsFor(servers, Security::Ssl);
    // The first receive keeps all three messages on the server, since leaveOnServer is still at
    // its default.
    COMPARE_CODE(receive(sink, settings), ErrorCode::None);
    for (int n = 4; n <= 60; ++n)
        QVERIFY(servers.addPop3Message(russianMessage(n)));

    // Deletes what it stores now and what an earlier receive stored.
    settings.leaveOnServer = false;
    COMPARE_CODE(receive(sink, settings), ErrorCode::None);
    // The 3 stored earlier plus the 57 new ones make 60, and none is stored twice.
    QCOMPARE(sink.stored.size(), 60);
    QVERIFY(servers.pop3Messages().isEmpty());
    // The server forgot them, so the mailbox forgets their UIDLs.
    COMPARE_CODE(receive(sink, settings), ErrorCode::None);
    // The third receive finds the server empty, so the sink's known UIDLs shrink to nothing.
    QVERIFY(sink.known.isEmpty());
}

void TestPop3Session::wrongPasswordIsAuthFailed()
{
    MailServers servers;
    QVERIFY2(servers.start(), qPrintable(servers.errorString()));
    QVERIFY(servers.addPop3Message(russianMessage(1)));
    MemorySink sink;
    Pop3Settings settings = settingsFor(servers, Security::Ssl);
    settings.password = QStringLiteral("не тот пароль");
    const MailError error = receive(sink, settings);
    COMPARE_CODE(error, ErrorCode::AuthFailed);
    QVERIFY(!error.serverText.isEmpty());
    // The user's text is a fixed prefix followed by the server's own reply text.
    QVERIFY2(error.text.startsWith(QStringLiteral("Неверный логин или пароль. Ответ сервера: ")), qPrintable(error.text));
    QVERIFY(error.text.endsWith(error.serverText));
    QVERIFY(sink.stored.isEmpty());
}

void TestPop3Session::untrustedCertificateThenTrusted()
{
    MailServers::Options options;
    options.certificate = MailServers::Certificate::SelfSigned;
    MailServers servers(options);
    QVERIFY2(servers.start(), qPrintable(servers.errorString()));
    QVERIFY(servers.addPop3Message(russianMessage(1)));
    MemorySink sink;
    // The same check runs for implicit TLS and for the STLS upgrade.
    for (const Security security : {Security::Ssl, Security::StartTls}) {
        Pop3Settings settings = settingsFor(servers, security);
        const MailError error = receive(sink, settings);
        COMPARE_CODE(error, ErrorCode::CertificateUntrusted);
        QCOMPARE(error.certificate.sha256Fingerprint, CertificateInfo::fingerprintOf(servers.serverCertificate()));
        QVERIFY(error.certificate.reasons.contains(QStringLiteral("Сертификат подписан сам собой")));
        QVERIFY(sink.stored.isEmpty());

        // Trusting the fingerprint that was just reported lets the same self-signed server be
        // read.
        settings.trustedFingerprint = error.certificate.sha256Fingerprint;
        COMPARE_CODE(receive(sink, settings), ErrorCode::None);
        QCOMPARE(sink.stored.size(), 1);
        // A fresh sink makes the second security mode start with no known UIDLs, so it fetches the
        // message again.
        sink = MemorySink();
    }
}

void TestPop3Session::startTlsNeverFallsBackToPlain()
{
    // A real server without TLS ...
    MailServers::Options options;
    // With TLS disabled on the real server, a StartTls receive must fail instead of continuing in
    // plain text.
    options.noTls = true;
    MailServers servers(options);
    QVERIFY2(servers.start(), qPrintable(servers.errorString()));
    QVERIFY(servers.addPop3Message(russianMessage(1)));
    MemorySink sink;
    COMPARE_CODE(receive(sink, settingsFor(servers, Security::StartTls)), ErrorCode::StartTlsUnavailable);
    QVERIFY(sink.stored.isEmpty());

    // ... and one that offers STLS, then refuses it: no credentials go out in clear text.
    for (const bool offers : {false, true}) {
        // Two hostile variants: one never lists STLS in its CAPA reply, the other lists it and
        // then answers -ERR. Both must end in StartTlsUnavailable.
        HostileServer hostile;
        QByteArrayList heard;
        hostile.setGreeting("+OK ready\r\n");
        // Every line the client sends is recorded, so the test can check afterwards that no
        // credentials were among them.
        hostile.setLineHandler([&heard, offers](QTcpSocket *peer, const QByteArray &line) {
            heard.append(line);
            if (line.startsWith("CAPA"))
                peer->write(offers ? "+OK\r\nUIDL\r\nSTLS\r\nUSER\r\n.\r\n" : "+OK\r\nUIDL\r\nUSER\r\n.\r\n");
            else if (line.startsWith("STLS"))
                peer->write("-ERR not today\r\n");
            else
                peer->write("+OK\r\n");
        });
        QVERIFY(hostile.listen());
        Pop3Settings settings = settingsFor(servers, Security::StartTls);
        // User and password come from the real server's settings, but the port points at the
        // hostile server.
        settings.endpoint.port = hostile.port();
        const MailError error = receive(sink, settings);
        COMPARE_CODE(error, ErrorCode::StartTlsUnavailable);
        // Any USER, PASS or AUTH line heard here would mean credentials were sent without
        // encryption.
        for (const QByteArray &line : heard)
            QVERIFY2(!line.startsWith("USER") && !line.startsWith("PASS") && !line.startsWith("AUTH"), line.constData());
    }
}

void TestPop3Session::killedMidMessageStoresNothingPartial()
{
    MailServers servers;
    QVERIFY2(servers.start(), qPrintable(servers.errorString()));
    const int count = 24;
    for (int n = 1; n <= count; ++n)   // ~1 MB each: the kill lands inside a message
        QVERIFY(servers.addPop3Message(russianMessage(n, 1024 * 1024)));
    const QList<QByteArray> onServer = sortedLf(servers.pop3Messages());

    MemorySink sink;
    Pop3Settings settings = settingsFor(servers, Security::Ssl);
    settings.leaveOnServer = false;
    // Two messages per batch, so several batches are stored before the kill.
    settings.batchMessages = 2;
    int killed = 0;
    // On the third progress report the server-side sessions are killed, once only.
    // killPop3Sessions returns how many it killed, and that must be 1.
    const MailError error = receive(sink, settings, [&](Pop3Session &, int received) {
        if (received == 3 && killed == 0)
            killed = servers.killPop3Sessions();
    });
    QCOMPARE(killed, 1);
    COMPARE_CODE(error, ErrorCode::ConnectionLost);
    // At least the three reported messages and fewer than all were stored. Each stored message
    // must equal some server copy after LF normalisation, so no truncated message was stored.
    QVERIFY(sink.stored.size() >= 3 && sink.stored.size() < count);
    for (const QByteArray &stored : sortedLf(sink.stored))
        QVERIFY2(onServer.contains(stored), "a stored message differs from every server copy");
    QCOMPARE(sortedLf(servers.pop3Messages()), onServer);   // no QUIT: nothing deleted

    // The next receive completes the rest, without duplicates, and now deletes.
    COMPARE_CODE(receive(sink, settings), ErrorCode::None);
    // The sink now holds each server message exactly once, because the UIDLs already known are
    // skipped.
    QCOMPARE(sortedLf(sink.stored), onServer);
    // This run ends normally, so the deletions take effect and the server is empty.
    QVERIFY(servers.pop3Messages().isEmpty());
}

void TestPop3Session::cancelAndStoreFailureDeleteNothing_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<int>("failBatch");
    QTest::addColumn<int>("expected");
    QTest::newRow("cancel") << true << 0 << int(ErrorCode::Cancelled);
    // The second storeBatch call fails, so the session must end with StoreFailed.
    QTest::newRow("second batch not stored") << false << 2 << int(ErrorCode::StoreFailed);
}

void TestPop3Session::cancelAndStoreFailureDeleteNothing()
{
    QFETCH(bool, cancel);
    QFETCH(int, failBatch);
    QFETCH(int, expected);
    MailServers servers;
    QVERIFY2(servers.start(), qPrintable(servers.errorString()));
    for (int n = 1; n <= 200; ++n)
        QVERIFY(servers.addPop3Message(russianMessage(n)));
    MemorySink sink;
    sink.failBatch = failBatch;
    Pop3Settings settings = settingsFor(servers, Security::Ssl);
    settings.leaveOnServer = false;
    // Ten messages per batch: cancelling at 25 leaves at least two batches stored, and failBatch 2
    // leaves exactly the first batch.
    settings.batchMessages = 10;
    const MailError error = receive(sink, settings, [&](Pop3Session &session, int received) {
        // The cancel is issued from inside the progress handler when the 25th message is reported.
        if (cancel && received == 25)
            session.cancel();
    });
    COMPARE_CODE(error, ErrorCode(expected));
    if (cancel)
        QVERIFY(sink.stored.size() >= 25 && sink.stored.size() < 200);
    else
        QCOMPARE(sink.stored.size(), 10);   // the first batch only
    // Neither cancel nor a store failure may delete anything, even though leaveOnServer is false.
    QCOMPARE(servers.pop3Messages().size(), 200);

    sink.failBatch = 0;
    // A clean rerun stores the rest, without repeating any of the messages already stored, and
    // deletes all 200.
    COMPARE_CODE(receive(sink, settings), ErrorCode::None);
    QCOMPARE(sink.stored.size(), 200);
    QVERIFY(servers.pop3Messages().isEmpty());
}

void TestPop3Session::hostileServer_data()
{
    QTest::addColumn<QByteArray>("greeting");
    QTest::addColumn<QByteArray>("capa");
    QTest::addColumn<QByteArray>("uidl");
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QByteArray>("retr");   // "endless-body-line", "endless-body", "silence" or a reply
    QTest::addColumn<int>("expected");

    // Well-formed default replies, which each row replaces at the step it attacks.
    const QByteArray capa = "+OK\r\nUIDL\r\nUSER\r\nPIPELINING\r\n.\r\n";
    const QByteArray uidl = "+OK\r\n1 a1\r\n.\r\n";
    const QByteArray list = "+OK\r\n1 100\r\n.\r\n";
    // endless-line is not sent as a greeting; the test streams it itself further down.
    QTest::newRow("endless greeting") << QByteArray("endless-line") << capa << uidl << list << QByteArray()
                                      << int(ErrorCode::LineTooLong);
    QTest::newRow("garbage greeting") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n") << capa << uidl << list
                                      << QByteArray() << int(ErrorCode::ProtocolError);
    // CAPA fails and UIDL is an unknown command, so the session cannot tell messages apart and
    // must end with NoUidl.
    QTest::newRow("no UIDL") << QByteArray("+OK\r\n") << QByteArray("-ERR\r\n") << QByteArray("-ERR unknown command\r\n")
                             << list << QByteArray() << int(ErrorCode::NoUidl);
    QTest::newRow("garbled UIDL list") << QByteArray("+OK\r\n") << capa << QByteArray("+OK\r\n1\r\nzz\r\n.\r\n")
                                       << list << QByteArray() << int(ErrorCode::ProtocolError);
    // LIST announces a size far above the 4 MiB limit, so the message must be refused without
    // RETR.
    QTest::newRow("absurd size in LIST") << QByteArray("+OK\r\n") << capa << uidl
                                         << QByteArray("+OK\r\n1 999999999999999\r\n.\r\n") << QByteArray()
                                         << int(ErrorCode::MessageTooLarge);
    // endless-body sends 1002-byte lines forever, with no terminating dot.
    QTest::newRow("endless message") << QByteArray("+OK\r\n") << capa << uidl << list << QByteArray("endless-body")
                                     << int(ErrorCode::MessageTooLarge);
    // endless-body-line sends 64 KiB chunks that never contain a line end.
    QTest::newRow("endless line in message") << QByteArray("+OK\r\n") << capa << uidl << list
                                             << QByteArray("endless-body-line") << int(ErrorCode::MessageTooLarge);
    // silence leaves RETR unanswered, so the 500 ms idle timeout must end the session.
    QTest::newRow("stops answering") << QByteArray("+OK\r\n") << capa << uidl << list << QByteArray("silence")
                                     << int(ErrorCode::Timeout);
    // A second greeting arrives when nothing was asked.
    QTest::newRow("answers unasked") << QByteArray("+OK\r\n+OK\r\n") << capa << uidl << list << QByteArray()
                                     << int(ErrorCode::ProtocolError);
}

void TestPop3Session::hostileServer()
{
    QFETCH(QByteArray, greeting);
    QFETCH(QByteArray, capa);
    QFETCH(QByteArray, uidl);
    QFETCH(QByteArray, list);
    QFETCH(QByteArray, retr);
    QFETCH(int, expected);

    HostileServer server;
    // Turns a row's value into server behaviour. The two endless names write +OK and then stream
    // without end, silence writes nothing, and any other value is written as it is.
    auto reply = [&server](QTcpSocket *peer, const QByteArray &what) {
        if (what == "endless-body-line")
            peer->write("+OK\r\n"), server.streamForever(peer, QByteArray(64 * 1024, 'x'));
        else if (what == "endless-body")
            peer->write("+OK\r\n"), server.streamForever(peer, QByteArray(1000, 'y').append("\r\n").repeated(64));
        else if (what != "silence")
            peer->write(what);
    };
    // Set as soon as the client sends RETR; the absurd-size row checks it.
    bool retrSent = false;
    server.setLineHandler([&](QTcpSocket *peer, const QByteArray &line) {
        if (line.startsWith("CAPA")) reply(peer, capa);
        else if (line.startsWith("USER") || line.startsWith("PASS") || line.startsWith("QUIT")) reply(peer, "+OK\r\n");
        else if (line.startsWith("UIDL")) reply(peer, uidl);
        else if (line.startsWith("LIST")) reply(peer, list);
        else if (line.startsWith("RETR")) retrSent = true, reply(peer, retr);
        else reply(peer, "-ERR unknown\r\n");
    });
    if (greeting != "endless-line")
        server.setGreeting(greeting);
    QVERIFY(server.listen());

    MemorySink sink;
    Pop3Settings settings;
    settings.endpoint = {"127.0.0.1", server.port(), Security::None};
    settings.user = "test";
    settings.password = "secret";
    // The 500 ms idle timeout bounds the silence row, and the 4 MiB message limit bounds the
    // endless rows.
    settings.idleTimeoutMs = 500;
    settings.maxMessageSize = 4 * 1024 * 1024;
    // Resident memory before the run, compared with the value afterwards.
    const qint64 before = residentKiB();
    MailError error;
    // For an endless greeting the test waits for the client to connect, then writes '+OK ' and
    // streams 64 KiB chunks of 'g' with no line end straight to that socket.
    if (greeting == "endless-line") {
        // The greeting itself never ends.
        Pop3Session session(&sink);
        QSignalSpy finished(&session, &Pop3Session::finished);
        session.start(settings);
        QTRY_VERIFY_WITH_TIMEOUT(server.connectionCount() == 1, WaitMs);
        QTcpSocket *peer = server.findChildren<QTcpSocket *>().first();
        peer->write("+OK ");
        server.streamForever(peer, QByteArray(64 * 1024, 'g'));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, WaitMs);
        error = finished.first().first().value<MailError>();
    } else {
        error = receive(sink, settings);
    }
    COMPARE_CODE(error, ErrorCode(expected));
    QVERIFY(!error.text.isEmpty());
    QVERIFY(sink.stored.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!server.hasClients(), WaitMs);   // we hung up, the stream stopped
    // Growth under 48 MiB shows the hostile streams were not buffered without bound.
    QVERIFY2(residentKiB() - before < 48 * 1024, "memory grew with the hostile input");
    // For the absurd LIST size the client must refuse without ever sending RETR.
    if (expected == int(ErrorCode::MessageTooLarge) && list.contains("999999"))
        QVERIFY2(!retrSent, "a message larger than the limit was requested");
}

QTEST_GUILESS_MAIN(TestPop3Session)
#include "tst_pop3_session.moc"
