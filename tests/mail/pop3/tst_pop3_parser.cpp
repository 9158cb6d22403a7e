// The POP3 response parser: status lines, multi-line bodies with dot-stuffing, any split of
// the input, pipelined responses, bounds and garbage.
#include "mail/pop3/Pop3Parser.h"

#include <QTest>

using namespace Mail;
using Kind = Pop3Parser::Kind;

// Feeds POP3 server output to Pop3Parser and checks the responses and errors it produces. The
// parser is first told through expect() which kind of reply each pending command gets, then
// receives bytes through feed() in arbitrary chunks. Finished responses are drained with
// hasResponse()/takeResponse(), and error() reports the failure, which later input does not
// change. parse() wraps that sequence with optional cut points, and describe() flattens an outcome
// into one byte string so results from differently chunked input can be compared. The static
// helpers for UIDL, LIST and CAPA bodies are tested on their own, and Q_DECLARE_METATYPE lets
// Pop3Parser::Error be a data column.
Q_DECLARE_METATYPE(Pop3Parser::Error)

namespace {

// The responses in the order they were taken, plus the parser's error once all input is fed.
struct Outcome {
    QList<Pop3Response> responses;
    Pop3Parser::Error error = Pop3Parser::Error::None;
};

// Feeds `wire` in pieces of the given boundaries (empty: all at once).
Outcome parse(const QList<Kind> &expected, const QByteArray &wire, const QList<int> &cuts = {},
              int maxLine = Pop3Parser::DefaultMaxLineLength,
              qint64 maxMessage = Pop3Parser::DefaultMaxMessageSize)
{
    // Every expected kind is queued in command order before any byte is fed; bytes beyond the
    // queued replies count as unexpected data.
    Pop3Parser parser(maxLine, maxMessage);
    for (const Kind kind : expected)
        parser.expect(kind);
    int from = 0;
    // The wire size is appended to the cuts, so cuts {5} on a 12-byte wire feed bytes 0–4 and then
    // 5–11. Cuts must be ascending and within the wire. With no cuts the whole wire is a single
    // feed.
    for (const int cut : cuts + QList<int>{int(wire.size())}) {
        parser.feed(wire.mid(from, cut - from));
        from = cut;
    }
    Outcome outcome;
    // Responses are drained even after an error, so rows can check how many were complete before
    // the failure.
    while (parser.hasResponse())
        outcome.responses.append(parser.takeResponse());
    outcome.error = parser.error();
    return outcome;
}

QByteArray describe(const Outcome &outcome)
{
    // The error number, then each response's status, text, code and body in brackets. This string
    // serves as a compact key for comparing two outcomes.
    QByteArray text = "error=" + QByteArray::number(int(outcome.error));
    for (const Pop3Response &r : outcome.responses)
        text += " [" + QByteArray::number(int(r.status)) + "|" + r.text + "|" + r.code + "|" + r.body + "]";
    return text;
}

} // namespace

class TestPop3Parser : public QObject {
    Q_OBJECT
private slots:
    void statusLine_data();
    void statusLine();
    void multiLine_data();
    void multiLine();
    // Reuses multiLine's rows so that every multi-line case is also parsed at every split point.
    void sameResultAtEveryByteBoundary_data() { multiLine_data(); }
    void sameResultAtEveryByteBoundary();
    void pipelinedResponsesInOneBuffer();
    void bounds_data();
    void bounds();
    void uidlList_data();
    void uidlList();
    void capabilities();
};

void TestPop3Parser::statusLine_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<Pop3Parser::Error>("error");

    const int ok = int(Pop3Response::Status::Ok), err = int(Pop3Response::Status::Err),
              more = int(Pop3Response::Status::Continuation);
    const auto none = Pop3Parser::Error::None, bad = Pop3Parser::Error::BadStatusLine;
    QTest::newRow("ok with text") << QByteArray("+OK Dovecot ready.\r\n") << ok << QByteArray("Dovecot ready.") << QByteArray() << none;
    QTest::newRow("bare ok") << QByteArray("+OK\r\n") << ok << QByteArray() << QByteArray() << none;
    QTest::newRow("LF only") << QByteArray("+OK hi\n") << ok << QByteArray("hi") << QByteArray() << none;
    // A bracketed response code at the start of the text is copied into code, and text keeps the
    // brackets. The in-use row shows the code is upper-cased.
    QTest::newRow("auth code") << QByteArray("-ERR [AUTH] Authentication failed.\r\n") << err
                               << QByteArray("[AUTH] Authentication failed.") << QByteArray("AUTH") << none;
    QTest::newRow("in-use code") << QByteArray("-ERR [in-use] locked\r\n") << err << QByteArray("[in-use] locked")
                                 << QByteArray("IN-USE") << none;
    QTest::newRow("bare err") << QByteArray("-ERR\r\n") << err << QByteArray() << QByteArray() << none;
    // '+ ' is a continuation with empty text.
    QTest::newRow("continuation") << QByteArray("+ \r\n") << more << QByteArray() << QByteArray() << none;
    QTest::newRow("russian text") << QByteArray("-ERR Неверный пароль\r\n") << err
                                  << QByteArray("Неверный пароль") << QByteArray() << none;
    // The status must be exactly +OK, -ERR or +. Longer words such as +OKAY and lower-case forms
    // are rejected as BadStatusLine.
    QTest::newRow("OKAY is no status") << QByteArray("+OKAY\r\n") << 0 << QByteArray() << QByteArray() << bad;
    QTest::newRow("lower case") << QByteArray("+ok\r\n") << 0 << QByteArray() << QByteArray() << bad;
    QTest::newRow("http") << QByteArray("HTTP/1.1 400 Bad Request\r\n") << 0 << QByteArray() << QByteArray() << bad;
    QTest::newRow("empty line") << QByteArray("\r\n") << 0 << QByteArray() << QByteArray() << bad;
    // The length 5 is given explicitly so that the embedded NUL byte is kept.
    QTest::newRow("binary") << QByteArray("\x00\xff\x01\r\n", 5) << 0 << QByteArray() << QByteArray() << bad;
}

void TestPop3Parser::statusLine()
{
    QFETCH(QByteArray, wire);
    QFETCH(int, status);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, code);
    QFETCH(Pop3Parser::Error, error);
    // One SingleLine is expected. On error no response may have been produced, so the row's other
    // columns are ignored.
    const Outcome outcome = parse({Kind::SingleLine}, wire);
    QCOMPARE(outcome.error, error);
    if (error != Pop3Parser::Error::None) {
        QVERIFY(outcome.responses.isEmpty());
        return;
    }
    QCOMPARE(outcome.responses.size(), 1);
    QCOMPARE(int(outcome.responses.first().status), status);
    QCOMPARE(outcome.responses.first().text, text);
    QCOMPARE(outcome.responses.first().code, code);
}

void TestPop3Parser::multiLine_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");

    // The body leaves out the status line and the terminating dot line, and keeps the CRLF of each
    // body line.
    QTest::newRow("two lines") << QByteArray("+OK 2 messages\r\n1 120\r\n2 200\r\n.\r\n")
                               << QByteArray("1 120\r\n2 200\r\n") << true;
    QTest::newRow("empty body") << QByteArray("+OK\r\n.\r\n") << QByteArray() << true;
    // Dot-stuffing: one leading dot is removed from lines that begin with a dot, so '..leading
    // dot' becomes '.leading dot', '...' becomes '..', '..' becomes '.', and '.x' becomes 'x'.
    // Only a line that is exactly '.' ends the body.
    QTest::newRow("dot-stuffed") << QByteArray("+OK\r\n..leading dot\r\n...\r\n..\r\n.x\r\n.\r\n")
                                 << QByteArray(".leading dot\r\n..\r\n.\r\nx\r\n") << true;
    // Dots that are not at the start of a line are left alone.
    QTest::newRow("dot inside line") << QByteArray("+OK\r\na.\r\n . \r\n.\r\n") << QByteArray("a.\r\n . \r\n") << true;
    // Bare LF line ends are accepted and turned into CRLF in the body.
    QTest::newRow("LF line ends") << QByteArray("+OK\nSubject: x\n\nbody\n.\n")
                                  << QByteArray("Subject: x\r\n\r\nbody\r\n") << true;
    QTest::newRow("empty lines kept") << QByteArray("+OK\r\n\r\n\r\n.\r\n") << QByteArray("\r\n\r\n") << true;
    QTest::newRow("8-bit text") << QByteArray("+OK\r\nТема: привет\r\n.\r\n")
                                << QByteArray("Тема: привет\r\n") << true;
    // A -ERR reply to a multi-line command has no body, so the next line is read as the following
    // response.
    QTest::newRow("ERR has no body") << QByteArray("-ERR no such message\r\n") << QByteArray() << false;
}

void TestPop3Parser::multiLine()
{
    QFETCH(QByteArray, wire);
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    // A following single-line response must not be swallowed by the body.
    const Outcome outcome = parse({Kind::MultiLine, Kind::SingleLine}, wire + "+OK next\r\n");
    QCOMPARE(outcome.error, Pop3Parser::Error::None);
    QCOMPARE(outcome.responses.size(), 2);
    QCOMPARE(outcome.responses.at(0).isOk(), ok);
    QCOMPARE(outcome.responses.at(0).body, body);
    // The second response's text must be exactly 'next', which shows the first response took
    // neither too few nor too many lines.
    QCOMPARE(outcome.responses.at(1).text, QByteArray("next"));
}

void TestPop3Parser::sameResultAtEveryByteBoundary()
{
    QFETCH(QByteArray, wire);
    const QByteArray whole = wire + "+OK next\r\n";
    const QList<Kind> kinds{Kind::MultiLine, Kind::SingleLine};
    // The reference is the result of a single feed. Every two-piece split and the
    // one-byte-per-feed split must describe identically, including the error value.
    const QByteArray reference = describe(parse(kinds, whole));
    // Cuts run from 1 to size−1, so both pieces are always non-empty.
    for (int cut = 1; cut < whole.size(); ++cut)
        QCOMPARE(describe(parse(kinds, whole, {cut})), reference);
    QList<int> everyByte;
    for (int cut = 1; cut < whole.size(); ++cut)
        everyByte.append(cut);
    QCOMPARE(describe(parse(kinds, whole, everyByte)), reference);
}

void TestPop3Parser::pipelinedResponsesInOneBuffer()
{
    // Four replies arrive in one buffer and are matched to the queued kinds in order. The -ERR
    // reply to the second MultiLine ends after its status line, so '+OK deleted' goes to the
    // SingleLine slot.
    const QByteArray wire = "+OK 3 octets\r\nabc\r\n.\r\n-ERR [SYS/TEMP] busy\r\n+OK deleted\r\n"
                            "+OK\r\n..\r\n.\r\n";
    const Outcome outcome = parse({Kind::MultiLine, Kind::MultiLine, Kind::SingleLine, Kind::MultiLine}, wire);
    QCOMPARE(outcome.error, Pop3Parser::Error::None);
    QCOMPARE(outcome.responses.size(), 4);
    QCOMPARE(outcome.responses.at(0).body, QByteArray("abc\r\n"));
    QCOMPARE(outcome.responses.at(1).code, QByteArray("SYS/TEMP"));
    QCOMPARE(outcome.responses.at(2).text, QByteArray("deleted"));
    // The last body's '..' line is unstuffed to a single dot.
    QCOMPARE(outcome.responses.at(3).body, QByteArray(".\r\n"));
}

void TestPop3Parser::bounds_data()
{
    QTest::addColumn<QList<int>>("kinds");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<Pop3Parser::Error>("error");
    QTest::addColumn<int>("responses");

    const int single = int(Kind::SingleLine), multi = int(Kind::MultiLine);
    const QByteArray longLine(2000, 'x');   // the tests' line limit is 1000
    // There is no line end yet, but 2004 bytes already exceed 1000, so the parser fails without
    // waiting for CRLF.
    QTest::newRow("status line too long, no end") << QList<int>{single} << "+OK " + longLine
                                                  << Pop3Parser::Error::LineTooLong << 0;
    QTest::newRow("status line too long, ended") << QList<int>{single} << "+OK " + longLine + "\r\n"
                                                 << Pop3Parser::Error::LineTooLong << 0;
    // '+OK ' (4 bytes) + 994 + CRLF (2) = 1000 bytes, so a line of exactly the limit, line end
    // included, is accepted.
    QTest::newRow("line at the limit") << QList<int>{single} << "+OK " + QByteArray(994, 'y') + "\r\n"
                                       << Pop3Parser::Error::None << 1;
    // Body lines are bounded by the message size (4096 here), not by the line limit, so a
    // 2000-byte body line passes.
    QTest::newRow("long body line within the message limit")
        << QList<int>{multi} << "+OK\r\n" + longLine + "\r\n.\r\n" << Pop3Parser::Error::None << 1;
    // 30 lines of 202 bytes make 6060 body bytes, which is over the 4096 limit.
    QTest::newRow("message over the limit")
        << QList<int>{multi} << "+OK\r\n" + QByteArray(200, 'z').append("\r\n").repeated(30) + ".\r\n"
        << Pop3Parser::Error::MessageTooLarge << 0;
    // 9000 bytes with no line end exceed 4096 before any line is complete, so the limit also
    // applies to a line still in progress.
    QTest::newRow("single line over the message limit, no end")
        << QList<int>{multi} << "+OK\r\n" + QByteArray(9000, 'z') << Pop3Parser::Error::MessageTooLarge << 0;
    // One SingleLine is expected and two are sent. The first is delivered and the second raises
    // UnexpectedData.
    QTest::newRow("data nobody asked for") << QList<int>{single} << QByteArray("+OK\r\n+OK again\r\n")
                                           << Pop3Parser::Error::UnexpectedData << 1;
    // The second expected reply is made of bytes that are no status, giving BadStatusLine after
    // one good response.
    QTest::newRow("garbage after a good answer") << QList<int>{single, single} << QByteArray("+OK\r\n\x7f\x45LF\r\n")
                                                 << Pop3Parser::Error::BadStatusLine << 1;
}

void TestPop3Parser::bounds()
{
    QFETCH(QList<int>, kinds);
    QFETCH(QByteArray, wire);
    QFETCH(Pop3Parser::Error, error);
    QFETCH(int, responses);
    QList<Kind> expected;
    for (const int kind : kinds)
        expected.append(Kind(kind));
    // Every row uses limits of 1000 bytes per line and 4096 bytes per message.
    const Outcome outcome = parse(expected, wire, {}, 1000, 4096);
    QCOMPARE(outcome.error, error);
    QCOMPARE(outcome.responses.size(), responses);
    if (error == Pop3Parser::Error::None)
        return;
    // Once failed, more input changes nothing (and is not buffered).
    Pop3Parser parser(1000, 4096);
    for (const Kind kind : expected)
        parser.expect(kind);
    parser.feed(wire);
    // 100000 more bytes after the failure must leave the error unchanged.
    parser.feed(QByteArray(100000, 'q'));
    QCOMPARE(parser.error(), error);
}

void TestPop3Parser::uidlList_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("count");
    // Each line holds a positive message number and a single UIDL token.
    QTest::newRow("dovecot style") << QByteArray("1 000000017a3b4c5d\r\n2 000000027a3b4c5d\r\n") << true << 2;
    // Extra blanks between and after the fields are tolerated.
    QTest::newRow("extra blanks") << QByteArray("1   abc \r\n") << true << 1;
    QTest::newRow("empty list") << QByteArray() << true << 0;
    QTest::newRow("missing uidl") << QByteArray("1\r\n") << false << 0;
    QTest::newRow("number not a number") << QByteArray("one abc\r\n") << false << 0;
    // Message numbers start at 1, so 0 is rejected.
    QTest::newRow("zero") << QByteArray("0 abc\r\n") << false << 0;
    // A 71-character UIDL is rejected.
    QTest::newRow("uidl too long") << "1 " + QByteArray(71, 'a') + "\r\n" << false << 0;
    QTest::newRow("uidl with control character") << QByteArray("1 a\x01z\r\n") << false << 0;
    QTest::newRow("three words") << QByteArray("1 a b\r\n") << false << 0;
    // A number too large for the parser's integer type is rejected.
    QTest::newRow("absurd number") << QByteArray("99999999999999999999 a\r\n") << false << 0;
}

void TestPop3Parser::uidlList()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, valid);
    QFETCH(int, count);
    // Every invalid row expects an empty list, so a failed parse must leave no entries behind.
    QVector<QPair<int, QByteArray>> list;
    QCOMPARE(Pop3Parser::parseUidlList(body, &list), valid);
    QCOMPARE(list.size(), count);
    QVector<QPair<int, qint64>> sizes;
    // Sizes are qint64; 99999999999 does not fit in 32 bits and must come back unchanged.
    QVERIFY(Pop3Parser::parseSizeList("1 120\r\n2 99999999999\r\n", &sizes));
    QCOMPARE(sizes.at(1).second, 99999999999ll);
    // Negative sizes make parseSizeList fail.
    QVERIFY(!Pop3Parser::parseSizeList("1 -5\r\n", &sizes));
}

void TestPop3Parser::capabilities()
{
    Pop3Capabilities capabilities;
    // Capability names match regardless of case (uidl is found as UIDL), and the SASL mechanisms
    // are upper-cased and kept in order.
    QVERIFY(Pop3Parser::parseCapabilities("TOP\r\nuidl\r\nPIPELINING\r\nSTLS\r\nSASL plain LOGIN\r\n", &capabilities));
    QVERIFY(capabilities.has("UIDL"));
    QVERIFY(capabilities.has("PIPELINING"));
    QVERIFY(capabilities.has("STLS"));
    // USER does not appear in this list, so has() must return false.
    QVERIFY(!capabilities.has("USER"));
    QCOMPARE(capabilities.saslMechanisms, (QList<QByteArray>{"PLAIN", "LOGIN"}));
}

QTEST_GUILESS_MAIN(TestPop3Parser)
#include "tst_pop3_parser.moc"
