/*
 * Runs SmtpSession end to end against the MailServers harness and against scripted HostileServer
 * peers, then checks three things: what the caller heard through signals, what the protocol log
 * shows and what the server stored. buildMessage turns an OutgoingMessage into the envelope and
 * data that SmtpSession sends. settingsFor points the settings at the harness's plain or
 * implicit-TLS port with its credentials and CA certificates. runSession wires every signal into a
 * Run record, calls send and spins the event loop until finished or kWaitMs. Tests filter the log
 * on its "C: " and "S: " prefixes.
 */
#include "mail/compose/MessageBuilder.h"
#include "mail/net/CertificateInfo.h"
#include "mail/smtp/SmtpSession.h"

#include "HostileServer.h"
#include "MailServers.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

using namespace Mail;

namespace {

// Upper bound for the waits in runSession and cancelStopsAtOnce. It exceeds the 10000 ms connect
// and idle timeouts from settingsFor, so a stalled session there can report its own timeout before
// the wait gives up.
const int kWaitMs = 30000;

// An empty name gives a bare-address mailbox, as most recipients here use.
OutgoingAddress mbox(const QString &name, const QString &address)
{
    return {name, address};
}

// The default text holds a line made of a lone dot, which would end DATA early unless it is
// dot-stuffed, so every message built with the default body exercises stuffing. The sender is the
// same for every message, so tests can compare the server's mailFrom against it.
SmtpMessage buildMessage(const QString &subject, const QList<OutgoingAddress> &to,
                         const QList<OutgoingAddress> &cc = {}, const QList<OutgoingAddress> &bcc = {},
                         const QString &text = QStringLiteral("Текст письма.\n.\nКонец.\n"))
{
    OutgoingMessage message;
    message.from = mbox(QStringLiteral("Иван Петров"), QStringLiteral("ivan@example.ru"));
    message.to = to;
    message.cc = cc;
    message.bcc = bcc;
    message.subject = subject;
    message.text = text;
    BuildOptions options;
    options.programName = QStringLiteral("Tesk - Vadederar");
    options.programVersion = QStringLiteral("1.0.0");
    // Only the envelope and the wire data are kept; the envelope carries the bcc recipients that
    // the data must not show.
    const BuiltMessage built = MessageBuilder(options).build(message);
    return {built.envelope, built.data};
}

SmtpSettings settingsFor(const MailServers &servers, Security security)
{
    SmtpSettings settings;
    settings.endpoint.host = servers.host();
    // Ssl selects the implicit-TLS port; StartTls and None both use the plain port.
    settings.endpoint.port = security == Security::Ssl ? servers.smtpsPort() : servers.smtpPort();
    settings.endpoint.security = security;
    settings.user = servers.user();
    settings.password = servers.password();
    // The harness's CA certificates are added so its server certificate can pass verification.
    settings.extraCaCertificates = servers.caCertificates();
    settings.connectTimeoutMs = 10000;
    settings.idleTimeoutMs = 10000;
    return settings;
}

// Runs one session to its end and keeps what it said.
struct Run {
    // Message indexes in the order messageAccepted fired, such as {0, 1} when both messages go
    // through.
    QList<int> accepted;
    // Server replies in the same order as accepted.
    QStringList acceptedReplies;
    // Errors keyed by message index; insert keeps one error per index.
    QMap<int, MailError> failed;
    // Error carried by finished; tests read !result as success.
    MailError result;
    QStringList log;
    bool finished = false;
    // Stays -1 until the first acceptance. It then holds how many log lines had arrived, so tests
    // can look only at what was said before it.
    int logLinesAtFirstAcceptance = -1;
};

// The lambdas capture run and session by reference; both outlive them because the wait below
// returns before either goes out of scope.
Run runSession(const SmtpSettings &settings, const QList<SmtpMessage> &messages)
{
    Run run;
    SmtpSession session;
    session.setSettings(settings);
    QObject::connect(&session, &SmtpSession::protocolLog, [&](const QString &line) {
        run.log.append(line);
        // Setting this environment variable echoes the dialogue to the test output while
        // debugging.
        if (qEnvironmentVariableIsSet("TESK_SMTP_LOG"))
            qInfo().noquote() << line;
    });
    QObject::connect(&session, &SmtpSession::messageAccepted, [&](int index, const QString &reply) {
        // Taken before this index is appended. If 12 log lines came before the first
        // messageAccepted, the value is 12 and tests inspect log[0..12).
        if (run.accepted.isEmpty())
            run.logLinesAtFirstAcceptance = int(run.log.size());
        run.accepted.append(index);
        run.acceptedReplies.append(reply);
    });
    QObject::connect(&session, &SmtpSession::messageFailed,
                     [&](int index, const MailError &error) { run.failed.insert(index, error); });
    QObject::connect(&session, &SmtpSession::finished, [&](const MailError &error) {
        run.result = error;
        run.finished = true;
    });
    // The wait below spins the event loop; the session's socket work and signals only progress
    // inside it.
    session.send(messages);
    // run.finished stays false on a timeout; every caller checks it.
    (void)QTest::qWaitFor([&] { return run.finished; }, kWaitMs);
    return run;
}

} // namespace

class TestSmtpSession : public QObject {
    Q_OBJECT
private slots:
    void deliversOverTls_data();
    void deliversOverTls();
    void refusedRecipientIsNamedAndOthersStillGo();
    void sizeAnnouncedIsRespected();
    void refusals_data();
    void refusals();
    void untrustedCertificateThenTrusted();
    void cancelStopsAtOnce();
    void pipelinedRefusalDeliversNothing();
    void hostileReplies_data();
    void hostileReplies();
};

void TestSmtpSession::deliversOverTls_data()
{
    // Stored as int and cast back in the test, so Security needs no metatype registration for
    // QTest columns.
    QTest::addColumn<int>("security");
    QTest::newRow("STARTTLS") << int(Security::StartTls);
    QTest::newRow("SMTPS") << int(Security::Ssl);
}

void TestSmtpSession::deliversOverTls()
{
    QFETCH(int, security);
    MailServers servers;
    QVERIFY2(servers.start(), qPrintable(servers.errorString()));

    // The first message uses to, cc and bcc together. The second starts with a dot, has a line of
    // two dots and lacks a final newline, covering the edges of dot-stuffing and the terminator.
    const QList<SmtpMessage> messages = {
        buildMessage(QStringLiteral("Первое письмо"), {mbox(QStringLiteral("Ольга"), QStringLiteral("olga@example.ru"))},
                     {mbox(QString(), QStringLiteral("boss@example.ru"))},
                     {mbox(QStringLiteral("Тайный"), QStringLiteral("hidden@example.ru"))}),
        buildMessage(QStringLiteral("Второе"), {mbox(QString(), QStringLiteral("olga@example.ru"))}, {}, {},
                     QStringLiteral(".leading dot\n..two\nlast line without end")),
    };
    const Run run = runSession(settingsFor(servers, Security(security)), messages);
    QVERIFY(run.finished);
    QVERIFY2(!run.result, qPrintable(run.result.text));
    QCOMPARE(run.accepted, QList<int>({0, 1}));
    QVERIFY2(run.acceptedReplies.first().contains(QStringLiteral("queued as")), qPrintable(run.acceptedReplies.first()));
    // The caller hears of the first message before anything of the second is sent.
    QVERIFY(run.logLinesAtFirstAcceptance > 0);
    QVERIFY2(!run.log.mid(0, run.logLinesAtFirstAcceptance).join('\n').contains(QStringLiteral("Второе")), "");
    // Exactly one MAIL FROM before the first acceptance shows the second transaction did not start
    // before the first was confirmed.
    int mailFromBeforeAcceptance = 0;
    for (const QString &line : run.log.mid(0, run.logLinesAtFirstAcceptance))
        mailFromBeforeAcceptance += line.startsWith(QStringLiteral("C: MAIL FROM")) ? 1 : 0;
    QCOMPARE(mailFromBeforeAcceptance, 1);

    const QList<MailServers::SentMessage> sent = servers.sentMessages();
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(0).mailFrom, QStringLiteral("ivan@example.ru"));
    // The envelope order is to, cc, then bcc. The bcc address reached the server by RCPT, yet the
    // two checks below show it is absent from the delivered data.
    QCOMPARE(sent.at(0).recipients, QStringList({"olga@example.ru", "boss@example.ru", "hidden@example.ru"}));
    QCOMPARE(sent.at(0).authUser, servers.user());
    QVERIFY(sent.at(0).tls);
    QVERIFY(!sent.at(0).raw.toLower().contains("\nbcc:"));
    QVERIFY(!sent.at(0).raw.contains("hidden@example.ru"));
    // What arrives is byte for byte what was built, after the server undid the dot-stuffing.
    QCOMPARE(QByteArray(sent.at(1).raw).replace("\r\n", "\n"), QByteArray(messages.at(1).data).replace("\r\n", "\n"));

    // The password never shows, neither plain nor in its AUTH encoding.
    const QString log = run.log.join('\n');
    QVERIFY(!log.contains(servers.password()));
    // AUTH PLAIN sends base64 of NUL, user, NUL, password, so the test builds exactly that token
    // and checks it never reached the log.
    const QByteArray plainToken = (QByteArray(1, '\0') + servers.user().toUtf8() + '\0' + servers.password().toUtf8()).toBase64();
    QVERIFY(!log.contains(QString::fromLatin1(plainToken)));
    // The bare base64 password is what a LOGIN exchange would send.
    QVERIFY(!log.contains(QString::fromLatin1(servers.password().toUtf8().toBase64())));
    QVERIFY(log.contains(QStringLiteral("C: AUTH")));
    // The greeting name must not be the literal localhost.
    QVERIFY(!log.contains(QStringLiteral("EHLO localhost")));
    // After STARTTLS the client has to repeat EHLO, so that dialogue holds two.
    if (Security(security) == Security::StartTls)
        QCOMPARE(log.count(QStringLiteral("C: EHLO ")), 2);
}

// One refused recipient fails its whole message; the session abandons that transaction with RSET
// and still sends the next message.
void TestSmtpSession::refusedRecipientIsNamedAndOthersStillGo()
{
    MailServers::Options options;
    options.smtpRejectRecipients = {QStringLiteral("nobody@example.ru")};
    MailServers servers(options);
    QVERIFY2(servers.start(), qPrintable(servers.errorString()));

    const QList<SmtpMessage> messages = {
        buildMessage(QStringLiteral("Кому-то нет"), {mbox(QString(), QStringLiteral("olga@example.ru")),
                                                     mbox(QString(), QStringLiteral("nobody@example.ru"))}),
        buildMessage(QStringLiteral("Дойдёт"), {mbox(QString(), QStringLiteral("olga@example.ru"))}),
    };
    const Run run = runSession(settingsFor(servers, Security::StartTls), messages);
    QVERIFY(run.finished);
    QCOMPARE(run.accepted, QList<int>{1});
    QVERIFY(run.failed.contains(0));
    const QString text = run.failed.value(0).text;
    QVERIFY2(text.startsWith(QStringLiteral("Сервер отказался принять адрес nobody@example.ru: 550")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("no such user")), qPrintable(text));
    QCOMPARE(run.result.text, text);   // finished() carries the first error
    QVERIFY(run.log.contains(QStringLiteral("C: RSET")));

    // The refused message went to no one, not even to its good recipient.
    const QList<MailServers::SentMessage> sent = servers.sentMessages();
    QCOMPARE(sent.size(), 1);
    // The single delivered message is recognised by its encoded Subject header.
    QVERIFY(sent.first().raw.contains("Subject: =?UTF-8?B?0JTQvtC50LTRkdGC?="));
}

// With a 4000-byte limit, a body of 3000 copies of U+0416 is at least 6000 bytes in UTF-8 before
// any transfer encoding. That message must be refused locally from the announced SIZE, while the
// small one still goes.
void TestSmtpSession::sizeAnnouncedIsRespected()
{
    MailServers::Options options;
    options.smtpSizeLimit = 4000;
    MailServers servers(options);
    QVERIFY2(servers.start(), qPrintable(servers.errorString()));

    const QList<SmtpMessage> messages = {
        buildMessage(QStringLiteral("Большое"), {mbox(QString(), QStringLiteral("olga@example.ru"))}, {}, {},
                     QString(3000, QChar(0x0416))),
        buildMessage(QStringLiteral("Маленькое"), {mbox(QString(), QStringLiteral("olga@example.ru"))}),
    };
    const Run run = runSession(settingsFor(servers, Security::StartTls), messages);
    QVERIFY(run.finished);
    QCOMPARE(run.accepted, QList<int>{1});
    // MessageTooLarge rather than a server error shows the size was judged on the client side.
    QCOMPARE(run.failed.value(0).code, ErrorCode::MessageTooLarge);
    QVERIFY2(run.failed.value(0).text.contains(QStringLiteral("больше, чем сервер принимает")),
             qPrintable(run.failed.value(0).text));
    // Refused before a byte of it went: one MAIL FROM in the whole dialogue, with its SIZE.
    QCOMPARE(run.log.filter(QStringLiteral("C: MAIL FROM")).size(), 1);
    QVERIFY(run.log.filter(QStringLiteral("C: MAIL FROM")).first().contains(QStringLiteral(" SIZE=")));
    QCOMPARE(servers.sentMessages().size(), 1);
}

void TestSmtpSession::refusals_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("code");
    // Each row names a situation, used below to configure the servers or settings, and the error
    // code it must end with.
    QTest::newRow("server down") << "down" << int(ErrorCode::ConnectionRefused);
    QTest::newRow("STARTTLS not offered") << "no-starttls" << int(ErrorCode::StartTlsUnavailable);
    QTest::newRow("wrong password") << "wrong-password" << int(ErrorCode::AuthFailed);
}

void TestSmtpSession::refusals()
{
    QFETCH(QString, situation);
    QFETCH(int, code);
    MailServers::Options options;
    // With noTls the server never offers STARTTLS, so a StartTls session must give up rather than
    // continue in clear.
    options.noTls = situation == QLatin1String("no-starttls");
    MailServers servers(options);
    QVERIFY2(servers.start(), qPrintable(servers.errorString()));

    SmtpSettings settings = settingsFor(servers, Security::StartTls);
    if (situation == QLatin1String("down")) {
        QTcpServer probe;   // a port that was free a moment ago and nobody listens on now
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        // Port taken from a listener that is closed at once, so the connect is refused.
        settings.endpoint.port = probe.serverPort();
        probe.close();
    }
    if (situation == QLatin1String("wrong-password"))
        settings.password = QStringLiteral("not-the-password");

    const Run run = runSession(settings, {buildMessage(QStringLiteral("Тест"), {mbox(QString(), QStringLiteral("olga@example.ru"))})});
    QVERIFY(run.finished);
    // errorCodeName makes a mismatch readable in the failure output.
    QVERIFY2(run.result.code == ErrorCode(code), qPrintable(QString::fromLatin1(errorCodeName(run.result.code)) + ": " + run.result.text));
    QVERIFY(!run.result.text.isEmpty());
    QVERIFY(run.accepted.isEmpty());
    QVERIFY(servers.sentMessages().isEmpty());
    // Without STARTTLS nothing secret or private goes out in clear.
    QVERIFY(run.log.filter(QStringLiteral("C: AUTH")).isEmpty() || situation == QLatin1String("wrong-password"));
    // Every row fails before a mail transaction starts.
    QVERIFY(run.log.filter(QStringLiteral("C: MAIL")).isEmpty());
}

void TestSmtpSession::untrustedCertificateThenTrusted()
{
    MailServers::Options options;
    options.certificate = MailServers::Certificate::SelfSigned;
    MailServers servers(options);
    QVERIFY2(servers.start(), qPrintable(servers.errorString()));

    const QList<SmtpMessage> messages = {buildMessage(QStringLiteral("Тест"), {mbox(QString(), QStringLiteral("olga@example.ru"))})};
    SmtpSettings settings = settingsFor(servers, Security::StartTls);
    const Run refused = runSession(settings, messages);
    QVERIFY(refused.finished);
    QCOMPARE(refused.result.code, ErrorCode::CertificateUntrusted);
    // The certificate reported in the error must be the one the server presented.
    const QString fingerprint = CertificateInfo::fingerprintOf(servers.serverCertificate());
    QVERIFY(CertificateInfo::sameFingerprint(refused.result.certificate.sha256Fingerprint, fingerprint));
    QVERIFY(!refused.result.certificate.reasons.isEmpty());
    // The refusal happens at the TLS step, before any credentials go out.
    QVERIFY(refused.log.filter(QStringLiteral("C: AUTH")).isEmpty());
    QVERIFY(servers.sentMessages().isEmpty());

    // Pinning the fingerprint reported by the refused run is the only change, and it lets the same
    // settings deliver.
    settings.trustedFingerprint = refused.result.certificate.sha256Fingerprint;
    const Run trusted = runSession(settings, messages);
    QVERIFY(trusted.finished);
    QVERIFY2(!trusted.result, qPrintable(trusted.result.text));
    QCOMPARE(servers.sentMessages().size(), 1);
}

void TestSmtpSession::cancelStopsAtOnce()
{
    MailServers servers;
    QVERIFY2(servers.start(), qPrintable(servers.errorString()));
    SmtpSession session;
    session.setSettings(settingsFor(servers, Security::StartTls));
    QSignalSpy finished(&session, &SmtpSession::finished);
    // Cancel as soon as the server has spoken; the session ends with no delivery.
    connect(&session, &SmtpSession::protocolLog, &session, [&](const QString &line) {
        if (line.startsWith(QStringLiteral("S: 220")))
            session.cancel();
    });
    session.send({buildMessage(QStringLiteral("Тест"), {mbox(QString(), QStringLiteral("olga@example.ru"))})});
    // The macro spins the event loop until exactly one finished emission arrives.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kWaitMs);
    // The first argument of the first emission.
    QCOMPARE(finished.first().first().value<MailError>().code, ErrorCode::Cancelled);
    QVERIFY(!session.isRunning());
    QVERIFY(servers.sentMessages().isEmpty());
}

// The sink does not announce PIPELINING: a scripted server that does checks the pipelined path,
// where DATA is already sent when a recipient is refused and the server still says 354.
void TestSmtpSession::pipelinedRefusalDeliversNothing()
{
    HostileServer server;
    int bodies = 0;
    server.setGreeting("220 pipeliner ESMTP\r\n");
    // Per-connection DATA state lives in the socket's inData property, so a new connection starts
    // outside DATA. Inside DATA, lines are swallowed until a lone ".\r\n", which counts a body and
    // replies "queued as P" plus the running count, so the first completed body gets P1.
    server.setLineHandler([&](QTcpSocket *peer, const QByteArray &line) {
        if (peer->property("inData").toBool()) {
            if (line == ".\r\n") {
                peer->setProperty("inData", false);
                ++bodies;
                peer->write("250 2.0.0 queued as P" + QByteArray::number(bodies) + "\r\n");
            }
            return;
        }
        // The first four bytes, upper-cased, serve as the verb. MAIL, other RCPTs and anything
        // unlisted fall through to 250 ok.
        const QByteArray verb = line.left(4).toUpper();
        if (verb == "EHLO")
            peer->write("250-pipeliner\r\n250-PIPELINING\r\n250 SIZE 1000000\r\n");
        else if (verb == "RCPT" && line.contains("nobody"))
            peer->write("550 5.1.1 no such user\r\n");
        else if (verb == "DATA") {
            peer->setProperty("inData", true);
            peer->write("354 go ahead\r\n");
        } else if (verb == "QUIT") {
            peer->write("221 bye\r\n");
            peer->disconnectFromHost();
        } else
            peer->write("250 ok\r\n");
    });
    QVERIFY(server.listen());

    SmtpSettings settings;
    // Plain connection with no user set.
    settings.endpoint = {QStringLiteral("127.0.0.1"), server.port(), Security::None};
    const QList<SmtpMessage> messages = {
        buildMessage(QStringLiteral("Не дойдёт"), {mbox(QString(), QStringLiteral("olga@example.ru")),
                                                   mbox(QString(), QStringLiteral("nobody@example.ru"))}),
        buildMessage(QStringLiteral("Дойдёт"), {mbox(QString(), QStringLiteral("olga@example.ru"))}),
    };
    const Run run = runSession(settings, messages);
    QVERIFY(run.finished);
    QCOMPARE(run.accepted, QList<int>{1});
    // P1 means the only body the server ever completed was message 1's.
    QCOMPARE(run.acceptedReplies, QStringList{"250 2.0.0 queued as P1"});
    QVERIFY2(run.failed.value(0).text.startsWith(QStringLiteral("Сервер отказался принять адрес nobody@example.ru: 550")),
             qPrintable(run.failed.value(0).text));
    QCOMPARE(bodies, 1);                      // nothing of the refused message was delivered
    // A second connection shows the session dropped the first to escape the open DATA instead of
    // finishing it.
    QCOMPARE(server.connectionCount(), 2);    // its transaction was dropped with the connection
    // MAIL, both RCPTs and DATA went before the first of their replies.
    int first = -1;
    // Stops at the first MAIL FROM; first stays -1 when there is none.
    for (int i = 0; i < run.log.size() && first < 0; ++i)
        first = run.log.at(i).startsWith(QStringLiteral("C: MAIL FROM")) ? i : -1;
    QVERIFY(first >= 0);
    // The four lines from MAIL FROM on (MAIL, two RCPTs, DATA) are all client lines, so no reply
    // was logged between them.
    QCOMPARE(run.log.mid(first, 4).join('|').count(QStringLiteral("C: ")), 4);
    QVERIFY(run.log.at(first + 3) == QStringLiteral("C: DATA"));
}

void TestSmtpSession::hostileReplies_data()
{
    QTest::addColumn<QByteArray>("greeting");
    QTest::addColumn<int>("code");
    // The rows cover a non-SMTP greeting, an unterminated 200000-byte continuation line and a 554
    // greeting.
    QTest::newRow("garbage greeting") << QByteArray("HTTP/1.0 200 OK\r\n") << int(ErrorCode::ProtocolError);
    // No line end ever arrives, so the run expects LineTooLong from the length cap rather than the
    // 5000 ms idle timeout set below.
    QTest::newRow("endless line") << QByteArray("220-") + QByteArray(200000, 'x') << int(ErrorCode::LineTooLong);
    QTest::newRow("busy") << QByteArray("554 5.3.2 too busy\r\n") << int(ErrorCode::ServerError);
}

void TestSmtpSession::hostileReplies()
{
    QFETCH(QByteArray, greeting);
    QFETCH(int, code);
    HostileServer server;
    server.setGreeting(greeting);
    QVERIFY(server.listen());
    SmtpSettings settings;
    settings.endpoint = {QStringLiteral("127.0.0.1"), server.port(), Security::None};
    settings.idleTimeoutMs = 5000;
    const Run run = runSession(settings, {buildMessage(QStringLiteral("Тест"), {mbox(QString(), QStringLiteral("olga@example.ru"))})});
    QVERIFY(run.finished);
    QVERIFY2(run.result.code == ErrorCode(code),
             qPrintable(QString::fromLatin1(errorCodeName(run.result.code)) + ": " + run.result.text));
    // No row may get as far as a mail transaction.
    QVERIFY(run.log.filter(QStringLiteral("C: MAIL")).isEmpty());
}

// Runs the tests under a QCoreApplication, whose event loop the socket waits rely on.
QTEST_GUILESS_MAIN(TestSmtpSession)
#include "tst_smtpsession.moc"
