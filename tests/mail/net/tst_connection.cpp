// The connection layer against real servers (TLS verification, STARTTLS) and against
// misbehaving peers (silence, endless lines, refused ports).
#include "mail/net/Connection.h"

#include "HostileServer.h"
#include "MailServers.h"

#include <QSignalSpy>
#include <QTest>

using namespace Mail;

namespace {

// Drives Connection against locally started real mail servers and against a HostileServer, and
// checks that each attempt ends in the expected connected() or failed() signal with the right
// MailError. connectAndWait wraps one attempt: it spies on both signals, calls connectToServer,
// then pumps the event loop until one of them fires. readLineWithin polls until a complete line is
// buffered. The TLS cases pick the certificate the server presents and may give the connection the
// test CA, while the hostile cases shorten timeouts and line limits so failures come quickly.
// WaitMs caps every wait at 20 seconds, so a hang fails the test instead of stalling it.
constexpr int WaitMs = 20'000;

// Runs one connection until connected() or failed(); returns the error (None on success).
MailError connectAndWait(Connection &connection, const Endpoint &endpoint)
{
    // The spies exist before connectToServer is called, so a signal emitted during that call, such
    // as an immediate failure, is still recorded.
    QSignalSpy connected(&connection, &Connection::connected);
    QSignalSpy failed(&connection, &Connection::failed);
    connection.connectToServer(endpoint);
    // qWaitFor spins the event loop. If neither signal arrives within WaitMs, a Timeout error with
    // test text is returned, so a hang shows up as a failed code comparison.
    if (!QTest::qWaitFor([&] { return !connected.isEmpty() || !failed.isEmpty(); }, WaitMs))
        return MailError::withText(ErrorCode::Timeout, QStringLiteral("test: no signal in time"));
    // failed() is checked before connected(). Its first argument is the MailError carried in a
    // QVariant. Success returns a default MailError, whose code the callers compare against None.
    if (!failed.isEmpty())
        return failed.first().first().value<MailError>();
    return MailError();
}

// Polls every 5 ms until a whole line is buffered, the connection closes, or the deadline passes.
// It then returns whatever readLine() yields, so a missing line shows up as a failed startsWith or
// QCOMPARE in the caller.
QByteArray readLineWithin(Connection &connection, int timeoutMs = WaitMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!connection.canReadLine() && connection.isOpen() && !deadline.hasExpired())
        QTest::qWait(5);
    return connection.readLine();
}

} // namespace

class TestConnection : public QObject {
    Q_OBJECT
private slots:
    void tlsVerification_data();
    void tlsVerification();
    void trustedFingerprintAcceptsOnlyThatCertificate();
    void startTlsUpgradesAndTalksEncrypted();
    void refusedPort();
    void silentServerTimesOut_data();
    void silentServerTimesOut();
    void endlessLineFailsWithBoundedBuffer();
    void lastWordsBeforeCloseAreDelivered();
};

// Each row pairs the kind of certificate the server presents with the host name used to reach it
// and whether the test CA is supplied. expected is an ErrorCode stored as int, and reason is a
// text that must appear among the certificate's failure reasons (empty on success).
void TestConnection::tlsVerification_data()
{
    QTest::addColumn<int>("certificate");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("giveTestCa");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("reason");

    const int ca = int(MailServers::Certificate::SignedByTestCa);
    const int self = int(MailServers::Certificate::SelfSigned);
    const int wrongHost = int(MailServers::Certificate::WrongHost);
    QTest::newRow("CA-signed, by name") << ca << "localhost" << true << int(ErrorCode::None) << "";
    QTest::newRow("CA-signed, by IP") << ca << "127.0.0.1" << true << int(ErrorCode::None) << "";
    // Same CA-signed certificate, but without setExtraCaCertificates its issuer is unknown to the
    // connection.
    QTest::newRow("unknown CA") << ca << "localhost" << false << int(ErrorCode::CertificateUntrusted)
                                << "Издатель сертификата неизвестен";
    QTest::newRow("self-signed") << self << "localhost" << true << int(ErrorCode::CertificateUntrusted)
                                 << "Сертификат подписан сам собой";
    QTest::newRow("other host") << wrongHost << "localhost" << true
                                << int(ErrorCode::CertificateUntrusted)
                                << "Сертификат выдан для другого узла";
}

void TestConnection::tlsVerification()
{
    QFETCH(int, certificate);
    QFETCH(QString, host);
    QFETCH(bool, giveTestCa);
    QFETCH(int, expected);
    QFETCH(QString, reason);

    MailServers::Options options;
    // The int column is cast back to the enum, as with every enum column in this file.
    options.certificate = MailServers::Certificate(certificate);
    MailServers servers(options);
    QVERIFY2(servers.start(), qPrintable(servers.errorString()));

    Connection connection;
    // Only rows with giveTestCa add the test CA; the others rely on the connection's default
    // trust.
    if (giveTestCa)
        connection.setExtraCaCertificates(servers.caCertificates());
    const MailError error = connectAndWait(connection, {host, servers.pop3sPort(), Security::Ssl});
    // Codes are compared through errorCodeName so that a mismatch prints names instead of numbers.
    QCOMPARE(errorCodeName(error.code), errorCodeName(ErrorCode(expected)));
    if (error.code == ErrorCode::CertificateUntrusted) {
        // reasons is a list. The row's text must be one of its entries, and the whole list is
        // printed on failure.
        QVERIFY2(error.certificate.reasons.contains(reason), qPrintable(error.certificate.reasons.join("|")));
        QCOMPARE(error.certificate.sha256Fingerprint, CertificateInfo::fingerprintOf(servers.serverCertificate()));
        // A SHA-256 digest is 32 bytes. Written as colon-separated hex pairs (AB:CD:…) it has 32
        // pairs and 31 colons.
        QCOMPARE(error.certificate.sha256Fingerprint.count(':'), 31);
        QVERIFY(!error.certificate.subjectCommonName.isEmpty());
        QVERIFY(error.certificate.validFrom < error.certificate.validTo);
        // After an untrusted certificate the connection must be closed, not left open waiting for
        // a decision.
        QVERIFY(!connection.isOpen());
    } else {
        QVERIFY(connection.isEncrypted());
        // On success the server's greeting, starting with +OK, must arrive over the encrypted
        // channel.
        QVERIFY(readLineWithin(connection).startsWith("+OK"));
    }
}

// A pinned fingerprint admits the self-signed certificate only when it is that certificate's own
// fingerprint, and the match does not depend on letter case.
void TestConnection::trustedFingerprintAcceptsOnlyThatCertificate()
{
    MailServers::Options options;
    options.certificate = MailServers::Certificate::SelfSigned;
    MailServers servers(options);
    QVERIFY2(servers.start(), qPrintable(servers.errorString()));
    const Endpoint endpoint{QStringLiteral("localhost"), servers.pop3sPort(), Security::Ssl};

    Connection connection;
    // The same Connection is reused for all three attempts, so a fingerprint set with
    // setTrustedFingerprint stays in force for later connectToServer calls.
    const MailError first = connectAndWait(connection, endpoint);
    QCOMPARE(errorCodeName(first.code), "CertificateUntrusted");

    // Another certificate's fingerprint must not open the door.
    connection.setTrustedFingerprint(CertificateInfo::fingerprintOf(servers.caCertificates().first()));
    QCOMPARE(errorCodeName(connectAndWait(connection, endpoint).code), "CertificateUntrusted");

    // The fingerprint the user saw, in any case and spelling.
    connection.setTrustedFingerprint(first.certificate.sha256Fingerprint.toLower());
    // The fingerprint reported by the first failure, lowered, now lets the connection through, so
    // case does not affect the comparison.
    QCOMPARE(errorCodeName(connectAndWait(connection, endpoint).code), "None");
    QVERIFY(readLineWithin(connection).startsWith("+OK"));
}

// STARTTLS path. The connection opens in clear text, the test itself sends STLS and waits for +OK,
// and only then calls startTls().
void TestConnection::startTlsUpgradesAndTalksEncrypted()
{
    MailServers servers;
    QVERIFY2(servers.start(), qPrintable(servers.errorString()));
    Connection connection;
    connection.setExtraCaCertificates(servers.caCertificates());
    QCOMPARE(errorCodeName(connectAndWait(connection, {"localhost", servers.pop3Port(), Security::StartTls}).code), "None");
    // With StartTls security, connected() comes before any encryption; the upgrade is left to the
    // caller.
    QVERIFY(!connection.isEncrypted());
    QVERIFY(readLineWithin(connection).startsWith("+OK"));
    connection.write("STLS\r\n");
    QVERIFY(readLineWithin(connection).startsWith("+OK"));

    // The spy is set before startTls() so that a handshake finishing quickly is not missed.
    QSignalSpy encrypted(&connection, &Connection::encrypted);
    connection.startTls();
    QTRY_VERIFY_WITH_TIMEOUT(!encrypted.isEmpty(), WaitMs);
    QVERIFY(connection.isEncrypted());
    connection.write("CAPA\r\n");
    // After the upgrade, the first line read must be exactly +OK\r\n, which shows the encrypted
    // channel carries the reply.
    QCOMPARE(readLineWithin(connection), QByteArray("+OK\r\n"));
}

void TestConnection::refusedPort()
{
    // Listening on port 0 gets a free port from the system. Closing the listener at once leaves a
    // port with no listener, so a connection to it is refused.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    Connection connection;
    const MailError error = connectAndWait(connection, {"127.0.0.1", port, Security::None});
    QCOMPARE(errorCodeName(error.code), "ConnectionRefused");
    // The user-facing text is checked word for word, as well as the code.
    QCOMPARE(error.text, QStringLiteral("Сервер отказал в соединении"));
}

void TestConnection::silentServerTimesOut_data()
{
    QTest::addColumn<int>("security");
    // With Ssl the silent server never answers the TLS handshake; with None it never sends a
    // greeting. Both rows must end in Timeout.
    QTest::newRow("TLS handshake never answered") << int(Security::Ssl);
    QTest::newRow("plain, greeting never sent") << int(Security::None);
}

void TestConnection::silentServerTimesOut()
{
    QFETCH(int, security);
    HostileServer silent;
    QVERIFY(silent.listen());
    Connection connection;
    // Both timeouts are set to 300 ms so the test stays short whichever one applies to the row;
    // WaitMs is only the outer bound.
    connection.setConnectTimeout(300);
    connection.setIdleTimeout(300);
    QSignalSpy failed(&connection, &Connection::failed);
    connection.connectToServer({"127.0.0.1", silent.port(), Security(security)});
    // Waits until failed() has fired once, then reads the MailError from its first argument.
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, WaitMs);
    const MailError error = failed.first().first().value<MailError>();
    QCOMPARE(errorCodeName(error.code), "Timeout");
    QCOMPARE(error.text, QStringLiteral("Сервер не отвечает"));
}

void TestConnection::endlessLineFailsWithBoundedBuffer()
{
    HostileServer server;
    // When the first line arrives from the client, the server starts streaming 16 KiB chunks of
    // 'x' with no line break.
    server.setLineHandler([&server](QTcpSocket *peer, const QByteArray &) {
        server.streamForever(peer, QByteArray(16 * 1024, 'x'));
    });
    QVERIFY(server.listen());
    Connection connection;
    // With a 64 KiB line limit, the endless line must trip LineTooLong, and the buffered data must
    // stay near that size.
    connection.setMaxLineLength(64 * 1024);
    QCOMPARE(errorCodeName(connectAndWait(connection, {"127.0.0.1", server.port(), Security::None}).code), "None");
    qint64 largestBuffer = 0;
    // On each readyRead the largest unread byte count seen is recorded. Since the stream never
    // contains a newline, readLine() never removes anything, so the buffer grows until the limit
    // stops it.
    connect(&connection, &Connection::readyRead, this, [&] {
        largestBuffer = qMax(largestBuffer, connection.bytesAvailable());
        connection.readLine();  // a line reader: takes only complete lines
    });
    QSignalSpy failed(&connection, &Connection::failed);
    connection.write("GO\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, WaitMs);
    QCOMPARE(errorCodeName(failed.first().first().value<MailError>().code), "LineTooLong");
    // Allowing up to four times the limit (256 KiB) leaves room for chunks that arrive around the
    // check, while unbounded buffering would still fail.
    QVERIFY2(largestBuffer < 4 * 64 * 1024, qPrintable(QString::number(largestBuffer)));
    // After LineTooLong the client must hang up, which the server sees as no remaining clients.
    QTRY_VERIFY_WITH_TIMEOUT(!server.hasClients(), WaitMs);
}

// Data the peer sends just before closing must reach readyRead before failed() reports the lost
// connection.
void TestConnection::lastWordsBeforeCloseAreDelivered()
{
    HostileServer server;
    QVERIFY(server.listen());
    Connection connection;
    QByteArray received;
    QByteArray receivedWhenFailed;
    // received collects everything read. receivedWhenFailed copies it at the moment failed() runs,
    // which shows whether the last bytes were delivered before the failure.
    connect(&connection, &Connection::readyRead, this, [&] { received += connection.readAll(); });
    connect(&connection, &Connection::failed, this, [&] { receivedWhenFailed = received; });
    QSignalSpy failed(&connection, &Connection::failed);
    QCOMPARE(errorCodeName(connectAndWait(connection, {"127.0.0.1", server.port(), Security::None}).code), "None");
    QTRY_VERIFY_WITH_TIMEOUT(server.hasClients(), WaitMs);
    // The only client socket is a child of the server, so the test can write to it directly.
    QTcpSocket *peer = server.findChildren<QTcpSocket *>().first();
    peer->write("-ERR [SYS/TEMP] going down\r\n");
    peer->disconnectFromHost();  // the words and the close arrive together
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, WaitMs);
    QCOMPARE(errorCodeName(failed.first().first().value<MailError>().code), "ConnectionLost");
    // The snapshot already holds the full line, so readyRead for the final bytes came before
    // failed().
    QCOMPARE(receivedWhenFailed, QByteArray("-ERR [SYS/TEMP] going down\r\n"));
}

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
