// Whole messages: which text is shown and in which charset, the attachments, the summary the
// index keeps, and inputs built to break a parser.
#include "MimeFixtures.h"

#include "mail/mime/MessageParser.h"
#include "mail/mime/MessageSummary.h"

#include <QtTest>

using namespace Mail;

namespace {

// A Cyrillic sentence long enough for the unlabelled rows to have their charset guessed from its
// bytes alone.
const QString kText = QStringLiteral("Добрый день! Высылаю обещанный отчёт о продажах за март, "
                                     "посмотрите, пожалуйста, до пятницы.");

// A one-part message with a full set of top headers; only the header block goes through crlf, so
// the body bytes (base64 lines, 8-bit text) are appended untouched.
QByteArray plainMessage(const QByteArray &contentType, const QByteArray &body,
                        const QByteArray &encoding = "8bit")
{
    return crlf("From: Ivan <ivan@example.ru>\nTo: Maria <m@example.ru>\nSubject: test\n"
                "Date: Tue, 12 Mar 2024 15:04:05 +0300\nMessage-ID: <id1@example.ru>\n"
                "MIME-Version: 1.0\nContent-Type: " + contentType + "\n"
                "Content-Transfer-Encoding: " + encoding + "\n\n") + body;
}

QByteArray part(const QByteArray &headers, const QByteArray &body)
{
    // The headers end with an empty line; the body stays as given and is followed by the CRLF that
    // comes before the next delimiter.
    return crlf(headers + "\n\n") + body + "\r\n";
}

// Builds a multipart entity as raw bytes; the result starts with its own Content-Type line, so it
// can be nested as a part of another multipart.
QByteArray multipart(const QByteArray &subtype, const QByteArray &boundary,
                     const QList<QByteArray> &parts)
{
    QByteArray out = crlf("Content-Type: multipart/" + subtype + "; boundary=\"" + boundary + "\"\n\n");
    // A preamble before the first delimiter, which the parser has to skip rather than show as
    // text.
    out += "preamble\r\n";
    for (const QByteArray &p : parts)
        out += "--" + boundary + "\r\n" + p;
    // The closing delimiter ends with "--"; parts must not run past it.
    out += "--" + boundary + "--\r\n";
    return out;
}

QByteArray message(const QByteArray &entity)
{
    // The entity's Content-Type line continues this header block, so the top headers and the
    // entity's headers form one header section.
    return crlf("From: a@b.ru\nTo: c@d.ru\nSubject: s\nMIME-Version: 1.0\n") + entity;
}

// The explicit length keeps the NUL bytes; 20 bytes repeated 50 times gives a 1000-byte binary
// body.
const QByteArray kPdf = QByteArray("%PDF-1.4 \x00\x01\x02 binary", 20).repeated(50);

// The top mixed entity holds an alternative (KOI8-R quoted-printable plain text and HTML), a
// base64 PDF with an encoded name, and a plain text part with attachment disposition.
QByteArray mixedWithAttachments()
{
    const QByteArray name = bWord("utf-8", QStringLiteral("Отчёт за март.pdf").toUtf8());
    return message(multipart(
        "mixed", "outer",
        {multipart("alternative", "inner",
                   {part("Content-Type: text/plain; charset=koi8-r\nContent-Transfer-Encoding: quoted-printable",
                         qWord("x", encoded("KOI8-R", kText)).mid(6).chopped(2)),
                    part("Content-Type: text/html; charset=utf-8", "<p>HTML version</p>")}),
         part("Content-Type: application/pdf; name=\"" + name + "\"\n"
              "Content-Disposition: attachment; filename=\"" + name + "\"\n"
              "Content-Transfer-Encoding: base64", kPdf.toBase64()),
         part("Content-Type: text/plain; charset=utf-8\nContent-Disposition: attachment; filename=notes.txt",
              "attached notes")}));
}

} // namespace

class MessageTest : public QObject
{
    Q_OBJECT

private slots:
    void readableText_data();
    void readableText();
    void headerFields();
    void attachmentsListedAndTaken();
    void overrideCharset_data();
    void overrideCharset();
    void summaryAgreesWithParse_data();
    void summaryAgreesWithParse();
    void summaryFields();
    void hostileInputs_data();
    void hostileInputs();
    void largeAttachmentListedWithoutCopies();
};

void MessageTest::readableText_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("text");
    // fromHtml says whether the text came from converting HTML, and charset is the charset the
    // parser says it used for the text.
    QTest::addColumn<bool>("fromHtml");
    QTest::addColumn<QByteArray>("charset");

    // The label is given in lower case but the reported name is the canonical "KOI8-R".
    QTest::newRow("labelled koi8-r, quoted-printable")
        << plainMessage("text/plain; charset=\"koi8-r\"", qWord("x", encoded("KOI8-R", kText)).mid(6).chopped(2),
                        "quoted-printable")
        << kText << false << QByteArray("KOI8-R");
    QTest::newRow("labelled utf-8, base64")
        << plainMessage("text/plain; charset=UTF-8", kText.toUtf8().toBase64(), "base64")
        << kText << false << QByteArray("UTF-8");
    // With no charset parameter the body bytes are guessed, and the guess is reported as the
    // charset.
    QTest::newRow("unlabelled windows-1251") << plainMessage("text/plain", encoded("windows-1251", kText))
                                             << kText << false << QByteArray("windows-1251");
    QTest::newRow("unlabelled IBM866") << plainMessage("text/plain", encoded("IBM866", kText))
                                       << kText << false << QByteArray("IBM866");
    // A message without Content-Type is still read as text, with the charset guessed.
    QTest::newRow("no Content-Type, raw KOI8-R")
        << crlf("From: a@b.ru\nSubject: x\n\n") + encoded("KOI8-R", kText) << kText << false << QByteArray("KOI8-R");
    // In this row and the next three the label contradicts the bytes, and the reported charset is
    // what the bytes really are, not the label.
    QTest::newRow("labelled windows-1251, really KOI8-R")
        << plainMessage("text/plain; charset=windows-1251", encoded("KOI8-R", kText))
        << kText << false << QByteArray("KOI8-R");
    QTest::newRow("labelled windows-1251, really UTF-8")
        << plainMessage("text/plain; charset=windows-1251", kText.toUtf8()) << kText << false << QByteArray("UTF-8");
    QTest::newRow("labelled utf-8, really windows-1251")
        << plainMessage("text/plain; charset=utf-8", encoded("windows-1251", kText))
        << kText << false << QByteArray("windows-1251");
    QTest::newRow("labelled us-ascii, really windows-1251")
        << plainMessage("text/plain; charset=us-ascii", encoded("windows-1251", kText))
        << kText << false << QByteArray("windows-1251");
    QTest::newRow("alias cp1251 label") << plainMessage("text/plain; charset=cp1251", encoded("windows-1251", kText))
                                        << kText << false << QByteArray("windows-1251");
    // An unknown label falls back to the guess.
    QTest::newRow("unknown label") << plainMessage("text/plain; charset=x-nonsense", encoded("KOI8-R", kText))
                                   << kText << false << QByteArray("KOI8-R");
    // HTML comes first in the alternative, but the plain part is chosen.
    QTest::newRow("alternative: plain preferred to html")
        << message(multipart("alternative", "b1",
                             {part("Content-Type: text/html; charset=utf-8", "<p>HTML</p>"),
                              part("Content-Type: text/plain; charset=utf-8", kText.toUtf8())}))
        << kText << false << QByteArray("UTF-8");
    // Head, style and script content are dropped, &nbsp; and &amp; are resolved, link text is kept
    // without its URL, and the p and div blocks are separated by one empty line.
    QTest::newRow("html only, converted")
        << plainMessage("text/html; charset=utf-8",
                        "<html><head><title>T</title><style>p{}</style></head><body><p>Привет,&nbsp;<b>мир</b>"
                        "</p><script>alert(1)</script><div>Ссылка: <a href=\"http://x.ru/\">сайт</a> &amp; всё</div></body></html>")
        << QStringLiteral("Привет, мир\n\nСсылка: сайт & всё") << true << QByteArray("UTF-8");
    // With no charset in Content-Type, the meta tag inside the HTML names the charset.
    QTest::newRow("html without a label, meta charset")
        << plainMessage("text/html", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\"><p>"
                                         + encoded("KOI8-R", QStringLiteral("Да")) + "</p>")
        << QStringLiteral("Да") << true << QByteArray("KOI8-R");
    // The text is found three levels down; the inline image with a Content-ID and the named JPEG
    // do not add to the text.
    QTest::newRow("nested: related inside alternative inside mixed")
        << message(multipart("mixed", "m",
                             {multipart("alternative", "a",
                                        {multipart("related", "r",
                                                   {part("Content-Type: text/html; charset=utf-8", "<div>Текст</div>"),
                                                    part("Content-Type: image/png\nContent-ID: <i1>", "PNG")})}),
                              part("Content-Type: image/jpeg; name=photo.jpg", "JPG")}))
        << QStringLiteral("Текст") << true << QByteArray("UTF-8");
    // Two inline text parts in a mixed entity are joined with an empty line between them.
    QTest::newRow("two inline text parts joined")
        << message(multipart("mixed", "m",
                             {part("Content-Type: text/plain; charset=utf-8", "first"),
                              part("Content-Type: text/plain; charset=utf-8", "footer")}))
        << QStringLiteral("first\n\nfooter") << false << QByteArray("UTF-8");
}

void MessageTest::readableText()
{
    QFETCH(QByteArray, raw);
    QFETCH(QString, text);
    QFETCH(bool, fromHtml);
    QFETCH(QByteArray, charset);
    const ParsedMessage parsed = parseMessage(raw);
    // trimmed() lets the CRLF ending each part body differ from the expected text without failing
    // the row.
    QCOMPARE(parsed.text.trimmed(), text);
    QCOMPARE(parsed.textFromHtml, fromHtml);
    QCOMPARE(parsed.charset, charset);
    // None of these well-formed messages may be flagged as a failed parse.
    QVERIFY(!parsed.parseFailed);
}

void MessageTest::headerFields()
{
    // The Cc name is raw windows-1251, the subject is one word's bytes split across two words, and
    // References is folded over two lines.
    const QByteArray raw = crlf(
        "From: " + bWord("utf-8", QStringLiteral("Иван Петров").toUtf8()) + " <ivan@example.ru>\n"
        "To: \"Petrov, Ivan\" <p@example.ru>, m@example.ru\nCc: " + encoded("windows-1251", QStringLiteral("Отдел продаж компании")) + " <s@x.ru>\n"
        "Reply-To: list@example.ru\n"
        "Subject: " + bWord("utf-8", QStringLiteral("При").toUtf8().left(3)) + " " + bWord("utf-8", QStringLiteral("При").toUtf8().mid(3)) + "\n"
        "Date: Tue, 12 Mar 2024 15:04:05 +0300\nMessage-ID: <abc@host>\nIn-Reply-To: <p1@host>\n"
        "References: <p0@host>\n <p1@host>\n\nbody");
    const ParsedMessage parsed = parseMessage(raw);
    QCOMPARE(parsed.subject, QStringLiteral("При"));
    QCOMPARE(parsed.from.name, QStringLiteral("Иван Петров"));
    QCOMPARE(parsed.from.address, QStringLiteral("ivan@example.ru"));
    QCOMPARE(parsed.to.size(), 2);
    QCOMPARE(parsed.to.at(0).name, QStringLiteral("Petrov, Ivan"));
    QCOMPARE(parsed.to.at(1).address, QStringLiteral("m@example.ru"));
    QCOMPARE(parsed.cc.value(0).name, QStringLiteral("Отдел продаж компании"));
    QCOMPARE(parsed.replyTo.value(0).address, QStringLiteral("list@example.ru"));
    QCOMPARE(parsed.date.toSecsSinceEpoch(), qint64(1710245045));
    // Message-ID and In-Reply-To come back without their angle brackets.
    QCOMPARE(parsed.messageId, QByteArray("abc@host"));
    QCOMPARE(parsed.inReplyTo, QByteArray("p1@host"));
    // References is split at blanks and the fold into separate ids, brackets removed.
    QCOMPARE(parsed.references, (QList<QByteArray>{"p0@host", "p1@host"}));
    // No trim here: a body without a trailing line end must come back exactly.
    QCOMPARE(parsed.text, QStringLiteral("body"));
}

void MessageTest::attachmentsListedAndTaken()
{
    const QByteArray raw = mixedWithAttachments();
    const ParsedMessage parsed = parseMessage(raw);
    QCOMPARE(parsed.text.trimmed(), kText);
    QCOMPARE(parsed.charset, QByteArray("KOI8-R"));
    // Only the PDF and the notes part count; the plain and HTML parts of the alternative are
    // message text, not attachments.
    QCOMPARE(parsed.attachments.size(), 2);
    const AttachmentInfo pdf = parsed.attachments.at(0);
    QCOMPARE(pdf.name, QStringLiteral("Отчёт за март.pdf"));
    QCOMPARE(pdf.mimeType, QByteArray("application/pdf"));
    // The size is the decoded byte count (1000), not the length of the base64 text.
    QCOMPARE(pdf.size, qint64(kPdf.size()));
    // index is the position among the listed attachments, the same number attachmentData() takes.
    QCOMPARE(pdf.index, 0);
    QCOMPARE(parsed.attachments.at(1).name, QStringLiteral("notes.txt"));
    QCOMPARE(parsed.attachments.at(1).index, 1);
    // attachmentData() works on the raw bytes and returns the decoded content for that index.
    QCOMPARE(attachmentData(raw, 0), kPdf);
    QCOMPARE(attachmentData(raw, 1), QByteArray("attached notes"));
    // An index past the end or below zero gives empty data.
    QVERIFY(attachmentData(raw, 2).isEmpty());
    QVERIFY(attachmentData(raw, -1).isEmpty());

    // An attached message is one attachment, named after its subject, and comes out whole.
    const QByteArray inner = crlf("From: x@y.ru\nSubject: " + bWord("utf-8", QStringLiteral("Вложенное").toUtf8()) + "\n\ninner body\n");
    const QByteArray withMessage = message(multipart(
        "mixed", "m", {part("Content-Type: text/plain", "see attached"), part("Content-Type: message/rfc822", inner)}));
    const ParsedMessage outer = parseMessage(withMessage);
    QCOMPARE(outer.text.trimmed(), QStringLiteral("see attached"));
    QCOMPARE(outer.attachments.size(), 1);
    // A message/rfc822 part is named after its decoded subject with ".eml" appended.
    QCOMPARE(outer.attachments.at(0).name, QStringLiteral("Вложенное.eml"));
    QCOMPARE(outer.attachments.at(0).mimeType, QByteArray("message/rfc822"));
    // The data is the whole attached message, so its body text is in it.
    QVERIFY(attachmentData(withMessage, 0).contains("inner body"));
}

void MessageTest::overrideCharset_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QByteArray>("charset");
    // Auto keeps the label, so the reported charset is the KOI8-R the message is labelled with.
    QTest::newRow("Авто") << int(CharsetOverride::Auto) << QByteArray("KOI8-R");
    QTest::newRow("Windows-1251") << int(CharsetOverride::Windows1251) << QByteArray("windows-1251");
    QTest::newRow("CP866") << int(CharsetOverride::Cp866) << QByteArray("IBM866");
    QTest::newRow("ISO-8859-5") << int(CharsetOverride::Iso88595) << QByteArray("ISO-8859-5");
    QTest::newRow("UTF-8") << int(CharsetOverride::Utf8) << QByteArray("UTF-8");
}

void MessageTest::overrideCharset()
{
    QFETCH(int, choice);
    QFETCH(QByteArray, charset);
    const QByteArray body = encoded("KOI8-R", kText);
    const QByteArray subject = encoded("KOI8-R", QStringLiteral("Отчёт о продажах за март"));
    // The subject is raw KOI8-R bytes, so the chosen override applies to the header as well as to
    // the body.
    const QByteArray raw = crlf("From: a@b.ru\nSubject: " + subject + "\nContent-Type: text/plain; charset=koi8-r\n\n") + body;
    const ParsedMessage parsed = parseMessage(raw, CharsetOverride(choice));
    QCOMPARE(parsed.charset, charset);
    // The expected text is the same bytes decoded with the chosen charset, so a wrong choice still
    // has a defined result to compare.
    QCOMPARE(parsed.text, QStringDecoder(charset.constData()).decode(body));
    if (charset != "UTF-8") // invalid UTF-8 is replaced, not compared character by character
        QCOMPARE(parsed.subject, QString(QStringDecoder(charset.constData()).decode(subject)));
    // One title is expected per choice, so the list has Iso88595 + 1 entries.
    QCOMPARE(charsetOverrideTitles().size(), int(CharsetOverride::Iso88595) + 1);
}

void MessageTest::summaryAgreesWithParse_data()
{
    // Each row is parsed in full and summarized, and the two results must agree.
    QTest::addColumn<QByteArray>("raw");
    QTest::newRow("mixed with attachments") << mixedWithAttachments();
    QTest::newRow("unlabelled") << plainMessage("text/plain", encoded("IBM866", kText));
    QTest::newRow("html only") << plainMessage("text/html; charset=utf-8",
                                               "<style>x</style><p>" + kText.toUtf8().repeated(5) + "</p>");
    // Forty copies make the text far longer than the 200-character preview, so the cut is tested.
    QTest::newRow("base64 utf-8, long")
        << plainMessage("text/plain; charset=utf-8", kText.toUtf8().repeated(40).toBase64(QByteArray::Base64Encoding), "base64");
    // A calendar part and a related entity with HTML sit in one alternative.
    QTest::newRow("related in alternative")
        << message(multipart("alternative", "a",
                             {part("Content-Type: text/calendar", "BEGIN:VCALENDAR"),
                              multipart("related", "r",
                                        {part("Content-Type: text/html", "<b>Hi</b>"),
                                         part("Content-Type: image/gif", "GIF")})}));
    // The closing delimiter is missing and the zip part is cut short, so both paths have to handle
    // an unfinished entity the same way.
    QTest::newRow("unterminated multipart")
        << message("Content-Type: multipart/mixed; boundary=zz\r\n\r\n--zz\r\nContent-Type: text/plain\r\n\r\nhello\r\n"
                   "--zz\r\nContent-Type: application/zip\r\n\r\nPK");
}

void MessageTest::summaryAgreesWithParse()
{
    QFETCH(QByteArray, raw);
    const ParsedMessage parsed = parseMessage(raw);
    const MessageSummary summary = summarizeMessage(raw);
    QCOMPARE(summary.attachments, parsed.attachments.size());
    // The preview is the parsed text with runs of whitespace collapsed, cut to its first 200
    // characters.
    QString collapsed = parsed.text.simplified();
    QCOMPARE(summary.preview, collapsed.left(200));
    QCOMPARE(summary.subject, parsed.subject);
    // The summary size is the length of the raw message in bytes.
    QCOMPARE(summary.size, qint64(raw.size()));
}

void MessageTest::summaryFields()
{
    // The From name is raw windows-1251, the subject a Q word with the cp1251 alias, and the
    // Message-Id has blanks inside its brackets.
    const QByteArray raw = crlf("From: " + encoded("windows-1251", QStringLiteral("Служба доставки интернет-магазина"))
                                + " <shop@example.ru>\nTo: A <a@x.ru>, b@x.ru\nSubject: "
                                + qWord("cp1251", encoded("windows-1251", QStringLiteral("Заказ №7"))) + "\n"
                                "Date: Tue, 12 Mar 2024 15:04:05 +0300\nMessage-Id: < m7@example.ru >\n\n")
                          + kText.toUtf8();
    const MessageSummary summary = summarizeMessage(raw);
    QCOMPARE(summary.subject, QStringLiteral("Заказ №7"));
    QCOMPARE(summary.fromName, QStringLiteral("Служба доставки интернет-магазина"));
    QCOMPARE(summary.fromAddr, QStringLiteral("shop@example.ru"));
    // To is shown as names where given and bare addresses otherwise, joined with ", ".
    QCOMPARE(summary.toText, QStringLiteral("A, b@x.ru"));
    QCOMPARE(summary.date, qint64(1710245045));
    // The blanks inside the brackets are removed along with the brackets.
    QCOMPARE(summary.messageId, QByteArray("m7@example.ru"));
    // The text is shorter than 200 characters and already single-spaced, so the preview is all of
    // it.
    QCOMPARE(summary.preview, kText);
    QCOMPARE(summary.attachments, 0);

    // Empty input still gives a summary: date 0 and an empty subject.
    const MessageSummary empty = summarizeMessage(QByteArray());
    QCOMPARE(empty.date, qint64(0));
    QVERIFY(empty.subject.isEmpty());
}

void MessageTest::hostileInputs_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("failed");
    // textContains must appear in the parsed text; an empty string is contained in any text, so
    // those rows check only the failure flag.
    QTest::addColumn<QString>("textContains");

    QByteArray deep = "From: a@b.ru\r\n";
    // Each level's header opens another multipart whose first part is the next level, giving 5000
    // nested entities.
    for (int i = 0; i < 5000; ++i)
        deep += "Content-Type: multipart/mixed; boundary=b" + QByteArray::number(i) + "\r\n\r\n--b" + QByteArray::number(i) + "\r\n";
    deep += "Content-Type: text/plain\r\n\r\ndeep text\r\n";
    // Nesting this deep must end in parseFailed rather than an overflowed stack.
    QTest::newRow("nesting 5000 deep") << deep << true << QString();

    QByteArray manyHeaders = "From: a@b.ru\r\nSubject: many\r\n";
    for (int i = 0; i < 200000; ++i)
        manyHeaders += "X-H: " + QByteArray::number(i) + "\r\n";
    // A huge header block must still let the body after it be found.
    QTest::newRow("200,000 header fields") << manyHeaders + "\r\nafter them" << false << QStringLiteral("after them");

    const char nuls[] = "From: a@b.ru\nSubject: a\0b\nContent-Type: text/plain\n\nx\0y";
    // sizeof - 1 drops the terminating NUL but keeps the ones inside; the NUL in the body is
    // removed from the text, leaving "xy".
    QTest::newRow("NUL bytes") << crlf(QByteArray(nuls, sizeof nuls - 1)) << false << QStringLiteral("xy");
    QTest::newRow("broken base64")
        << plainMessage("text/plain; charset=utf-8", "0J/RgNC4!!!\r\n***===0LLQtdGC\r\n====", "base64") << false << QStringLiteral("При");
    // Without a header the parse is marked failed, yet the input is still shown as text.
    QTest::newRow("no header at all") << QByteArray("just some text\nwithout a header") << true << QStringLiteral("without a header");
    QTest::newRow("empty") << QByteArray() << true << QString();
    QTest::newRow("boundary never appears")
        << message("Content-Type: multipart/mixed; boundary=nothere\r\n\r\nbody text only\r\n") << false << QString();
    QTest::newRow("multipart without boundary")
        << message("Content-Type: multipart/mixed\r\n\r\nbody\r\n") << false << QString();
    QTest::newRow("header line without end")
        << QByteArray("Subject: ") + QByteArray(100000, 'x') << false << QString();
}

void MessageTest::hostileInputs()
{
    QFETCH(QByteArray, raw);
    QFETCH(bool, failed);
    QFETCH(QString, textContains);
    const ParsedMessage parsed = parseMessage(raw);
    QCOMPARE(parsed.parseFailed, failed);
    QVERIFY2(parsed.text.contains(textContains), qPrintable(parsed.text.left(200)));
    // Whatever the outcome, the parsed message keeps the input bytes as they were.
    QCOMPARE(parsed.raw, raw);
    const MessageSummary summary = summarizeMessage(raw);
    QCOMPARE(summary.size, qint64(raw.size()));
    // The summary must report the size and the attachment count even for input that fails to
    // parse.
    QCOMPARE(summary.attachments, parsed.attachments.size());
}

void MessageTest::largeAttachmentListedWithoutCopies()
{
    QByteArray data(50 * 1024 * 1024, '\0');
    // One byte in every 4096-byte block holds its block number as a char, so block 7 can be
    // checked after the round trip.
    for (qsizetype i = 0; i < data.size(); i += 4096)
        data[i] = char(i / 4096);
    const QByteArray raw = message(multipart(
        "mixed", "m", {part("Content-Type: text/plain", "big one"),
                       part("Content-Type: application/octet-stream; name=big.bin\nContent-Transfer-Encoding: base64",
                            data.toBase64())}));
    data.clear();
    // Freeing the source buffer leaves only the base64 copy inside raw to hold the data.
    data.squeeze();
    const ParsedMessage parsed = parseMessage(raw);
    QCOMPARE(parsed.attachments.size(), 1);
    QCOMPARE(parsed.attachments.at(0).size, qint64(50 * 1024 * 1024));
    // The parsed message shares raw's buffer instead of holding a deep copy of 50 MiB.
    QVERIFY(parsed.raw.isSharedWith(raw));
    const QByteArray taken = attachmentData(raw, 0);
    QCOMPARE(taken.size(), qsizetype(50 * 1024 * 1024));
    QCOMPARE(taken.at(4096 * 7), char(7));
    // The summary path must list the large attachment too.
    QCOMPARE(summarizeMessage(raw).attachments, 1);
}

QTEST_GUILESS_MAIN(MessageTest)
#include "tst_mime_message.moc"
