/*
 * Tests the SMTP reply parser, EHLO capability extraction and the DATA encoder. Bytes go into the
 * parser through feed, complete replies come out through hasReply and takeReply, and an error
 * stays set until reset. describe turns the parser's state into comparable strings, so a
 * whole-input parse can be checked against the same input fed in pieces. Capabilities are built
 * from a parsed EHLO reply, and the encoder is checked both for the wire bytes and for the size
 * that SIZE limits count.
 */
#include "mail/smtp/SmtpCapabilities.h"
#include "mail/smtp/SmtpDataEncoder.h"
#include "mail/smtp/SmtpResponseParser.h"

#include <QtTest>

using namespace Mail;

namespace {

// "code|enhanced|line1/line2" per reply, or "ERROR" when the parser refused the input.
QStringList describe(SmtpResponseParser &parser)
{
    QStringList out;
    while (parser.hasReply()) {
        // All queued replies are drained before ERROR is added, so replies parsed before a bad
        // line still show in the result.
        const SmtpReply reply = parser.takeReply();
        QStringList lines;
        for (const QByteArray &line : reply.lines)
            lines.append(QString::fromUtf8(line));
        // For example, a 250 reply with lines "a" and "b" and no enhanced status becomes
        // "250||a/b".
        out.append(QStringLiteral("%1|%2|%3").arg(reply.code).arg(QString::fromLatin1(reply.enhancedStatus), lines.join('/')));
    }
    if (parser.hasError())
        out.append(QStringLiteral("ERROR"));
    return out;
}

QStringList parseWhole(const QByteArray &input)
{
    SmtpResponseParser parser;
    parser.feed(input);
    return describe(parser);
}

} // namespace

class TestSmtpResponseParser : public QObject {
    Q_OBJECT
private slots:
    void replies_data();
    void replies();
    // Reuses the rows of replies, so every case is also checked under split feeds.
    void sameResultAtEverySplit_data() { replies_data(); }
    void sameResultAtEverySplit();
    void boundsLinesAndReplies();
    void ehloCapabilities();
    void dataIsStuffedAndCrlf_data();
    void dataIsStuffedAndCrlf();
};

void TestSmtpResponseParser::replies_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("greeting") << QByteArray("220 mail.example.ru ESMTP ready\r\n")
                              << QStringList{"220||mail.example.ru ESMTP ready"};
    QTest::newRow("multi-line") << QByteArray("250-mail.example.ru\r\n250-PIPELINING\r\n250 SIZE 1000\r\n")
                                << QStringList{"250||mail.example.ru/PIPELINING/SIZE 1000"};
    // The enhanced status is returned on its own and is also left in the line text.
    QTest::newRow("several in one read, enhanced codes")
        << QByteArray("250 2.1.0 Ok\r\n550 5.1.1 <x@y>: no such user\r\n354 End data with <CR><LF>.<CR><LF>\r\n")
        << QStringList{"250|2.1.0|2.1.0 Ok", "550|5.1.1|5.1.1 <x@y>: no such user", "354||End data with <CR><LF>.<CR><LF>"};
    // The class digit 5 does not match reply code 250, so "5.1.1" is kept only as text.
    QTest::newRow("enhanced class must match") << QByteArray("250 5.1.1 odd\r\n") << QStringList{"250||5.1.1 odd"};
    // A bare LF is accepted as a line end, and a code with no text gives empty text.
    QTest::newRow("bare LF and code alone") << QByteArray("221\n") << QStringList{"221||"};
    // The first line is complete but the reply has no final line, and "250 sec" has no line end,
    // so nothing is queued and there is no error either.
    QTest::newRow("incomplete stays pending") << QByteArray("250-first\r\n250 sec") << QStringList{};
    QTest::newRow("garbage") << QByteArray("HTTP/1.1 400 Bad Request\r\n") << QStringList{"ERROR"};
    QTest::newRow("empty line") << QByteArray("\r\n") << QStringList{"ERROR"};
    QTest::newRow("codes differ inside a reply") << QByteArray("250-a\r\n251 b\r\n") << QStringList{"ERROR"};
    QTest::newRow("bad separator") << QByteArray("250+x\r\n") << QStringList{"ERROR"};
    QTest::newRow("code out of range") << QByteArray("199 x\r\n") << QStringList{"ERROR"};
    // The first reply is kept; the valid reply after the garbage is dropped because the error
    // stays set.
    QTest::newRow("reply then garbage") << QByteArray("250 ok\r\nxyz\r\n250 more\r\n") << QStringList{"250||ok", "ERROR"};
    // The explicit length 11 keeps the NUL; byte 0xff is not valid UTF-8, so fromUtf8 turns it
    // into U+FFFD.
    QTest::newRow("nul and 8-bit in text") << QByteArray("550 bad\0\xff\r\n", 11) << QStringList{"550||bad" + QString(QChar(0)) + QChar(0xfffd)};
}

void TestSmtpResponseParser::replies()
{
    QFETCH(QByteArray, input);
    QFETCH(QStringList, expected);
    QCOMPARE(parseWhole(input), expected);
}

void TestSmtpResponseParser::sameResultAtEverySplit()
{
    QFETCH(QByteArray, input);
    const QStringList whole = parseWhole(input);
    // split runs from 0 to size inclusive, so an empty first feed and an empty second feed are
    // both covered.
    for (int split = 0; split <= input.size(); ++split) {
        SmtpResponseParser parser;
        parser.feed(input.left(split));
        parser.feed(input.mid(split));
        QVERIFY2(describe(parser) == whole, qPrintable(QStringLiteral("split at %1").arg(split)));
    }
    SmtpResponseParser byteWise;
    // Feeding one byte at a time puts a boundary inside every line end and every code.
    for (const char c : input)
        byteWise.feed(QByteArray(1, c));
    QCOMPARE(describe(byteWise), whole);
}

void TestSmtpResponseParser::boundsLinesAndReplies()
{
    // A line at the limit is fine; one byte more is refused, with or without its line end.
    const QByteArray atLimit = "250 " + QByteArray(SmtpResponseParser::kMaxLineLength - 4, 'x');
    QCOMPARE(parseWhole(atLimit + "\r\n").size(), 1);
    QCOMPARE(parseWhole(atLimit + "x\r\n"), QStringList{"ERROR"});

    SmtpResponseParser endless;
    // This input never has a line end, yet the error must appear once the buffered text passes the
    // limit; the loop stops as soon as it does.
    for (int i = 0; i < 100 && !endless.hasError(); ++i)
        endless.feed("250 " + QByteArray(1000, 'y'));
    QVERIFY(endless.hasError());

    QByteArray many;
    for (int i = 0; i < SmtpResponseParser::kMaxReplyLines; ++i)
        many += "250-line\r\n";
    // kMaxReplyLines continuation lines plus the final line is one line too many.
    QCOMPARE(parseWhole(many + "250 end\r\n"), QStringList{"ERROR"});
    // Dropping the first 10 bytes, one "250-line\r\n", leaves exactly kMaxReplyLines lines, which
    // is accepted.
    QCOMPARE(parseWhole(many.mid(10) + "250 end\r\n").size(), 1);

    // Sticky: nothing after an error is taken.
    SmtpResponseParser parser;
    parser.feed("garbage\r\n");
    parser.feed("250 ok\r\n");
    QVERIFY(parser.hasError() && !parser.hasReply());
    // reset clears both the error and the buffer, so the next feed is parsed as new input.
    parser.reset();
    parser.feed("250 ok\r\n");
    QVERIFY(!parser.hasError() && parser.hasReply());
}

void TestSmtpResponseParser::ehloCapabilities()
{
    SmtpResponseParser parser;
    parser.feed("250-mail.example.ru Hello [127.0.0.1]\r\n250-SIZE 10240000\r\n250-pipelining\r\n"
                "250-AUTH PLAIN login CRAM-MD5\r\n250-AUTH=LOGIN XOAUTH2\r\n250-8BITMIME\r\n"
                "250-ENHANCEDSTATUSCODES\r\n250 STARTTLS\r\n");
    const SmtpCapabilities caps = SmtpCapabilities::fromEhloReply(parser.takeReply());
    QVERIFY(caps.pipelining && caps.startTls && caps.eightBitMime && caps.enhancedStatusCodes);
    QVERIFY(!caps.smtpUtf8);
    QCOMPARE(caps.maxSize.value_or(-1), 10240000);
    // Mechanisms come from both "AUTH" and "AUTH=" lines, upper-cased, in first-seen order, with
    // the repeated LOGIN listed once.
    QCOMPARE(caps.authMechanisms, QByteArrayList({"PLAIN", "LOGIN", "CRAM-MD5", "XOAUTH2"}));
    // The lookup ignores case, since "plain" matches the stored "PLAIN".
    QVERIFY(caps.supportsAuth("plain"));
    // fits is inclusive: 10240000 bytes pass and one byte more does not.
    QVERIFY(caps.fits(10240000) && !caps.fits(10240001));

    // The greeting line is not a keyword; SIZE without a number means no fixed limit.
    parser.feed("250-STARTTLS.example.ru\r\n250 SIZE\r\n");
    const SmtpCapabilities bare = SmtpCapabilities::fromEhloReply(parser.takeReply());
    QVERIFY(!bare.startTls && !bare.pipelining && bare.authMechanisms.isEmpty());
    // maxSize holds a value, yet fits still accepts 2^40 bytes.
    QVERIFY(bare.maxSize.has_value() && bare.fits(1ll << 40));
}

void TestSmtpResponseParser::dataIsStuffedAndCrlf_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<qint64>("size");   // what SIZE counts: CRLF lines, no stuffing, no final dot

    // 6 counts "a\r\nb\r\n"; the ".\r\n" terminator is not included.
    QTest::newRow("lf lines") << QByteArray("a\nb\n") << QByteArray("a\r\nb\r\n.\r\n") << qint64(6);
    QTest::newRow("no final line end") << QByteArray("a\r\nb") << QByteArray("a\r\nb\r\n.\r\n") << qint64(6);
    // Each line that starts with a dot gets one more dot, and only at the line start; the size 13
    // is 3 + 5 + 5 bytes of the unstuffed CRLF lines.
    QTest::newRow("dots at line starts") << QByteArray(".\n..x\r\n.a.\n")
                                         << QByteArray("..\r\n...x\r\n..a.\r\n.\r\n") << qint64(13);
    // 9 is ".hidden\r\n" before stuffing adds its extra dot.
    QTest::newRow("dot first in message") << QByteArray(".hidden") << QByteArray("..hidden\r\n.\r\n") << qint64(9);
    // Each bare CR becomes CRLF, and "\r\r\n" turns into an empty line: 3 + 3 + 2 = 8.
    QTest::newRow("bare cr") << QByteArray("a\rb\r\r\n") << QByteArray("a\r\nb\r\n\r\n.\r\n") << qint64(8);
    // An empty message sends only the terminator and counts 0 bytes.
    QTest::newRow("empty") << QByteArray() << QByteArray(".\r\n") << qint64(0);
}

void TestSmtpResponseParser::dataIsStuffedAndCrlf()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, wire);
    QFETCH(qint64, size);
    QCOMPARE(SmtpDataEncoder::encode(message), wire);
    QCOMPARE(SmtpDataEncoder::wireSize(message), size);
}

// Runs without a GUI application object.
QTEST_GUILESS_MAIN(TestSmtpResponseParser)
#include "tst_smtpresponseparser.moc"
