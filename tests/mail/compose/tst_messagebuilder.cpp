// GMime before Qt: GIO names a struct member "signals", which Qt defines as a macro.
#include <gmime/gmime.h>

#include "mail/compose/MessageBuilder.h"
#ifdef TESK_HAVE_MIME_PARSER
#include "mail/mime/MessageParser.h"
#endif

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace Mail;

namespace {

// Python script run by readWithPython. It parses the message from stdin with the standard email
// package's default policy and prints one JSON object: the subject, From/To/Cc as [display name,
// addr-spec] pairs, whether a Bcc header exists, the first plain-text body, each attachment's file
// name with the SHA-1 of its decoded bytes, every defect on parts and parsed header values, and
// the Date, User-Agent, Message-ID, In-Reply-To and References headers. ensure_ascii=False keeps
// non-ASCII text as it is in the JSON.
const char kPythonReader[] = R"(
import sys, json, email, hashlib
from email import policy
m = email.message_from_binary_file(sys.stdin.buffer, policy=policy.default)
def addrs(name):
    v = m.get(name)
    return [] if v is None else [[a.display_name, a.addr_spec] for a in v.addresses]
defects = []
for part in m.walk():
    defects += [type(d).__name__ for d in part.defects]
    for k, v in part.items():
        defects += [k + ":" + type(d).__name__ for d in getattr(v, "defects", ())]
body = m.get_body(preferencelist=("plain",))
atts = [[p.get_filename(), hashlib.sha1(p.get_payload(decode=True)).hexdigest()] for p in m.iter_attachments()]
print(json.dumps({"subject": str(m["subject"]), "from": addrs("from"), "to": addrs("to"), "cc": addrs("cc"),
    "bcc": "bcc" in m, "text": body.get_content() if body else None, "attachments": atts,
    "defects": defects, "date": str(m["date"]), "agent": str(m["user-agent"]),
    "message_id": str(m["message-id"]), "in_reply_to": str(m["in-reply-to"]),
    "references": str(m["references"])}, ensure_ascii=False))
)";

// What a reader saw in the built message, in one shape for every reader.
struct ReadBack {
    QString subject;
    QStringList fromTo;        // "name|address" of From, then each To
    // Cc mailboxes in the same "name|address" form.
    QStringList cc;
    QStringList attachments;   // "file name|sha1 of content"
    // Plain body after normalisedText.
    QString text;
};

// Brings every reader's body to one form: CRLF becomes LF and all trailing newlines are dropped.
// For example, "a\r\nb\r\n\r\n" becomes "a\nb", so a body read with or without its final line
// breaks compares equal.
QString normalisedText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

// Lowercase hex SHA-1, the same form as Python's hexdigest, so attachment entries from all readers
// compare as plain strings.
QString sha1(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

// Feeds raw to kPythonReader on stdin and parses stdout as a JSON object. If python3 does not
// start within 10 s, does not finish within 30 s or exits non-zero, the result is an empty object,
// which callers test with isEmpty. Stderr is logged in the last two cases.
QJsonObject readWithPython(const QByteArray &raw)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kPythonReader)});
    if (!python.waitForStarted(10000))
        return {};
    python.write(raw);
    // The script reads to end of input, so stdin must be closed here or it would wait until the 30
    // s timeout.
    python.closeWriteChannel();
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        qWarning() << python.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// Maps the script's JSON onto ReadBack. The From and To arrays are concatenated so From comes
// first, as in expectedOf. A null "text", meaning no plain body, becomes an empty string.
ReadBack fromPython(const QJsonObject &json)
{
    ReadBack r;
    r.subject = json.value("subject").toString();
    auto pairs = [](const QJsonValue &value) {
        QStringList out;
        for (const QJsonValue &pair : value.toArray())
            out.append(pair.toArray().at(0).toString() + QLatin1Char('|') + pair.toArray().at(1).toString());
        return out;
    };
    r.fromTo = pairs(json.value("from")) + pairs(json.value("to"));
    r.cc = pairs(json.value("cc"));
    for (const QJsonValue &a : json.value("attachments").toArray())
        r.attachments.append(a.toArray().at(0).toString() + QLatin1Char('|') + a.toArray().at(1).toString());
    r.text = normalisedText(json.value("text").toString());
    return r;
}

// Lists each entry of a GMime address list as "name|address", using the IDN-encoded address so it
// matches asciiAddress in expectedOf. A null list gives an empty result, and every entry is
// treated as a mailbox.
QStringList gmimeAddresses(InternetAddressList *list)
{
    QStringList out;
    for (int i = 0; list && i < internet_address_list_length(list); ++i) {
        InternetAddress *a = internet_address_list_get_address(list, i);
        out.append(QString::fromUtf8(internet_address_get_name(a)) + QLatin1Char('|')
                   + QString::fromUtf8(internet_address_mailbox_get_idn_addr(INTERNET_ADDRESS_MAILBOX(a))));
    }
    return out;
}

// Writes the part's content through its data wrapper, which undoes the transfer encoding, into a
// memory stream. The bytes are copied out before the stream is released, because the byte array
// belongs to the stream.
QByteArray gmimeDecodedContent(GMimePart *part)
{
    GMimeStream *out = g_mime_stream_mem_new();
    g_mime_data_wrapper_write_to_stream(g_mime_part_get_content(part), out);
    GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out));
    const QByteArray result(reinterpret_cast<const char *>(bytes->data), int(bytes->len));
    g_object_unref(out);
    return result;
}

// Parses the message with GMime. If no message can be built, the ReadBack stays empty and the
// comparison fails from the subject on. The walk takes the first text part without a file name as
// the body. Every other leaf part, including a later nameless text part, is recorded as an
// attachment, while multipart containers are skipped.
ReadBack fromGMime(const QByteArray &raw)
{
    ReadBack r;
    GMimeStream *stream = g_mime_stream_mem_new_with_buffer(raw.constData(), raw.size());
    GMimeParser *parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage *message = g_mime_parser_construct_message(parser, nullptr);
    if (!message) {
        g_object_unref(parser);
        g_object_unref(stream);
        return r;
    }
    r.subject = QString::fromUtf8(g_mime_message_get_subject(message));
    r.fromTo = gmimeAddresses(g_mime_message_get_from(message))
               + gmimeAddresses(g_mime_message_get_addresses(message, GMIME_ADDRESS_TYPE_TO));
    r.cc = gmimeAddresses(g_mime_message_get_addresses(message, GMIME_ADDRESS_TYPE_CC));
    GMimePartIter *iter = g_mime_part_iter_new(GMIME_OBJECT(message));
    bool sawText = false;
    // The iterator already stands on the first object when created, hence do/while. continue jumps
    // to the g_mime_part_iter_next condition, so skipped objects still advance the walk.
    do {
        GMimeObject *current = g_mime_part_iter_get_current(iter);
        if (!current || !GMIME_IS_PART(current))
            continue;
        GMimePart *part = GMIME_PART(current);
        if (!sawText && GMIME_IS_TEXT_PART(current) && !g_mime_part_get_filename(part)) {
            r.text = normalisedText(QString::fromUtf8(gmimeDecodedContent(part)));
            sawText = true;
        } else {
            r.attachments.append(QString::fromUtf8(g_mime_part_get_filename(part)) + QLatin1Char('|')
                                 + sha1(gmimeDecodedContent(part)));
        }
    } while (g_mime_part_iter_next(iter));
    // Each object created above is released exactly once.
    g_mime_part_iter_free(iter);
    g_object_unref(message);
    g_object_unref(parser);
    g_object_unref(stream);
    return r;
}

#ifdef TESK_HAVE_MIME_PARSER
// Reads the message with the program's own MessageParser, built only when TESK_HAVE_MIME_PARSER is
// defined. Attachment bytes are fetched by each AttachmentInfo's index and hashed the same way as
// for the other readers.
ReadBack fromOwnParser(const QByteArray &raw)
{
    MessageParser parser(raw);
    const ParsedMessage &m = parser.message();
    ReadBack r;
    r.subject = m.subject;
    r.fromTo.append(m.from.name + QLatin1Char('|') + m.from.address);
    for (const Address &a : m.to)
        r.fromTo.append(a.name + QLatin1Char('|') + a.address);
    for (const Address &a : m.cc)
        r.cc.append(a.name + QLatin1Char('|') + a.address);
    for (const AttachmentInfo &a : m.attachments)
        r.attachments.append(a.name + QLatin1Char('|') + sha1(parser.attachmentData(a.index)));
    r.text = normalisedText(m.text);
    return r;
}
#endif

// Builds what every reader should see from the input message. Addresses go through asciiAddress,
// so the Unicode To domain is expected in ACE form. Attachments are paired with the bytes the test
// wrote, so attachmentBytes must run parallel to message.attachments. Bcc is left out because it
// must not reach the headers.
ReadBack expectedOf(const OutgoingMessage &message, const QList<QByteArray> &attachmentBytes)
{
    ReadBack r;
    r.subject = message.subject;
    r.fromTo.append(message.from.name + QLatin1Char('|') + message.from.asciiAddress());
    for (const OutgoingAddress &a : message.to)
        r.fromTo.append(a.name + QLatin1Char('|') + a.asciiAddress());
    for (const OutgoingAddress &a : message.cc)
        r.cc.append(a.name + QLatin1Char('|') + a.asciiAddress());
    for (int i = 0; i < message.attachments.size(); ++i)
        r.attachments.append(message.attachments.at(i).fileName + QLatin1Char('|') + sha1(attachmentBytes.at(i)));
    r.text = normalisedText(message.text);
    return r;
}

// Checks each field on its own, so a failure names the reader and shows what it read, with the
// body cut to 200 characters. A failing QVERIFY2 returns only from this helper: the test is marked
// failed, but the caller goes on to the next reader.
void compareReadBack(const char *reader, const ReadBack &got, const ReadBack &expected)
{
    const QString where = QString::fromLatin1(reader);
    QVERIFY2(got.subject == expected.subject, qPrintable(where + ": " + got.subject));
    QVERIFY2(got.fromTo == expected.fromTo, qPrintable(where + ": " + got.fromTo.join(", ")));
    QVERIFY2(got.cc == expected.cc, qPrintable(where + ": " + got.cc.join(", ")));
    QVERIFY2(got.attachments == expected.attachments, qPrintable(where + ": " + got.attachments.join(", ")));
    QVERIFY2(got.text == expected.text, qPrintable(where + ": " + got.text.left(200)));
}

// Shared options; headersAndEnvelope expects the User-Agent to be programName and programVersion
// joined by one space.
BuildOptions testOptions()
{
    BuildOptions options;
    options.programName = QStringLiteral("Tesk - Vadederar");
    options.programVersion = QStringLiteral("1.0.0");
    return options;
}

OutgoingAddress mbox(const QString &name, const QString &address)
{
    return {name, address};
}

} // namespace

class TestMessageBuilder : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void readersAgree_data();
    void readersAgree();
    void headersAndEnvelope();
    void refusesWhatCannotBeSent_data();
    void refusesWhatCannotBeSent();
};

void TestMessageBuilder::initTestCase()
{
    // GMime must be initialised before fromGMime builds any stream or parser.
    g_mime_init();
}

void TestMessageBuilder::readersAgree_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("fromName");
    QTest::addColumn<QString>("toName");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("attachmentNames");

    // 300 ASCII letters, one short word, then 1200 copies of a two-byte UTF-8 letter with no
    // break. The last run alone is 2400 bytes, far past 998, so the line-length check below passes
    // only if the builder encodes or wraps the body.
    const QString longLine = QString(300, QLatin1Char('x')) + QStringLiteral(" и ") + QString(1200, QChar(0x0436));
    QTest::newRow("ascii only") << "Hello" << "John Smith" << "" << "Plain text.\nSecond line." << QStringList();
    QTest::newRow("cyrillic everywhere")
        << "Отчёт за декабрь: итоги года и планы на следующий квартал, с цифрами и таблицами"
        << "Иван Петров" << "Петров, Иван \"Ваня\"" << "Добрый день!\nОтчёт во вложении.\n\nС уважением,\nИван"
        << QStringList{"Отчёт за декабрь 2026 года — окончательная редакция.pdf", "Фото.jpg"};
    // The euro sign lies outside Latin-1, and a later check forbids any iso-8859 charset. The
    // lines starting with From or with dots are ones mail transports may alter.
    QTest::newRow("mostly ascii text, latin-1 name")
        << "Re: café au lait" << "José Müller" << "Ольга"
        << "Hello,\nthe price is 5 €.\nFrom here on the line starts with From.\n.\n..\nEnd." << QStringList{"plain.txt"};
    QTest::newRow("emoji and long lines") << "Привет 👋 всем 🎉🎉🎉 и ещё раз привет"
                                          << "Тест 😀" << "" << longLine << QStringList{"😀.bin"};
    // Long runs of three-byte UTF-8 characters in the subject, sender name and attachment name,
    // which must be encoded into 7-bit headers.
    QTest::newRow("three-byte characters") << "a—————————————————————————————— «Цена» 5 € … 漢字漢字漢字漢字漢字漢字漢字漢字漢字"
                                           << "€ — Ω" << "" << "Цена — 5 €" << QStringList{"€—€—€—€—€—€—€—€—€—€—€—€—€—€—.txt"};
    // Empty subject, names and body must still build and read back as empty strings.
    QTest::newRow("empty subject and text") << "" << "" << "" << "" << QStringList();
}

void TestMessageBuilder::readersAgree()
{
    QFETCH(QString, subject);
    QFETCH(QString, fromName);
    QFETCH(QString, toName);
    QFETCH(QString, text);
    QFETCH(QStringList, attachmentNames);

    // Holds the on-disk attachments and is removed with its files when the test returns.
    QTemporaryDir dir;
    OutgoingMessage message;
    message.from = mbox(fromName, QStringLiteral("ivan@example.ru"));
    // A Unicode domain, so every reader must see it in ACE form.
    message.to = {mbox(toName, QStringLiteral("olga@пример.рф"))};
    message.cc = {mbox(QStringLiteral("Начальник"), QStringLiteral("boss@example.ru"))};
    // Set only so the checks below can prove Bcc leaves no trace in the data.
    message.bcc = {mbox(QStringLiteral("Тайный"), QStringLiteral("secret@example.ru"))};
    message.subject = subject;
    message.text = text;
    QList<QByteArray> attachmentBytes;
    for (int i = 0; i < attachmentNames.size(); ++i) {
        // Binary content with every byte value, and a file on disk for the odd ones.
        QByteArray bytes;
        // Since 7 is odd, b*7 mod 256 takes every value once in any run of 256 consecutive b, and
        // 700 + i is always above 256. For example, i = 1 gives 701 bytes starting 1, 8, 15.
        for (int b = 0; b < 700 + i; ++b)
            bytes.append(char((b * 7 + i) & 0xff));
        attachmentBytes.append(bytes);
        if (i % 2) {
            const QString path = dir.filePath(attachmentNames.at(i));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
            file.close();
            message.attachments.append(OutgoingAttachment::fromFile(path));
        } else {
            message.attachments.append(OutgoingAttachment::fromData(bytes, attachmentNames.at(i)));
        }
    }

    const BuiltMessage built = MessageBuilder(testOptions()).build(message);
    QVERIFY2(!built.error, qPrintable(built.error.text));

    // Splitting on LF leaves each CR in place, so the 998 limit here counts the CR too. Every byte
    // must be 7-bit, and no line may start with a Bcc header in any letter case.
    const QList<QByteArray> lines = built.data.split('\n');
    for (const QByteArray &line : lines) {
        QVERIFY2(line.size() <= 998, line.left(80).constData());
        for (const char c : line)
            QVERIFY2(uchar(c) < 0x80, qPrintable("8-bit byte in: " + QString::fromLatin1(line.left(100))));
        QVERIFY2(!line.toLower().startsWith("bcc:"), line.constData());
    }
    // The Bcc address must not appear anywhere in the data, not just in a Bcc header.
    QVERIFY(!built.data.contains("secret@example.ru"));
    // No part may be labelled with an ISO-8859 charset, even in the row whose names fit Latin-1.
    QVERIFY(!built.data.toLower().contains("iso-8859"));

    const ReadBack expected = expectedOf(message, attachmentBytes);
    compareReadBack("GMime", fromGMime(built.data), expected);
    const QJsonObject python = readWithPython(built.data);
    // An empty object means python3 could not run or failed to read the message; see
    // readWithPython.
    QVERIFY2(!python.isEmpty(), "Python's email package could not read the message");
    compareReadBack("Python", fromPython(python), expected);
    QCOMPARE(python.value("bcc").toBool(), false);
    // Python must report no defect on any part or parsed header value.
    QCOMPARE(python.value("defects").toArray(), QJsonArray());
#ifdef TESK_HAVE_MIME_PARSER
    compareReadBack("own parser", fromOwnParser(built.data), expected);
#endif
}

void TestMessageBuilder::headersAndEnvelope()
{
    OutgoingMessage message;
    // The local part's case is kept while the Unicode domain becomes ACE, both in MAIL FROM and as
    // the Message-ID domain.
    message.from = mbox(QStringLiteral("Иван"), QStringLiteral("Ivan@Пример.рф"));
    message.to = {mbox(QString(), QStringLiteral("a@example.ru")), mbox(QString(), QStringLiteral("b@example.ru"))};
    // This first Cc address differs only in case from the first To address. The expected envelope
    // lists it once, so duplicates are dropped ignoring case, and the Bcc address comes last.
    message.cc = {mbox(QString(), QStringLiteral("A@example.ru")), mbox(QString(), QStringLiteral("c@example.ru"))};
    message.bcc = {mbox(QString(), QStringLiteral("d@example.ru"))};
    message.subject = QStringLiteral("Тема");
    message.inReplyTo = QStringLiteral("parent@example.ru");
    // One reference has no angle brackets and one has them. Both come out bracketed and
    // space-separated, and In-Reply-To gains brackets too.
    message.references = {QStringLiteral("root@example.ru"), QStringLiteral("<parent@example.ru>")};

    BuildOptions options = testOptions();
    // A fixed date with a +03:00 offset, so the Date header can be compared exactly as "+0300".
    options.date = QDateTime(QDate(2026, 12, 12), QTime(10, 15, 30), Qt::OffsetFromUTC, 3 * 3600);
    const BuiltMessage built = MessageBuilder(options).build(message);
    QVERIFY2(!built.error, qPrintable(built.error.text));

    QCOMPARE(built.envelope.mailFrom, QByteArray("Ivan@xn--e1afmkfd.xn--p1ai"));
    QCOMPARE(built.envelope.recipients,
             QList<QByteArray>({"a@example.ru", "b@example.ru", "c@example.ru", "d@example.ru"}));
    QVERIFY(built.messageId.endsWith(QStringLiteral("@xn--e1afmkfd.xn--p1ai")));
    QVERIFY(built.data.contains("\r\n"));
    // The Bcc recipient is in the envelope only, never in the data.
    QVERIFY(!built.data.contains(QByteArray("d@example.ru")));

    const QJsonObject python = readWithPython(built.data);
    QCOMPARE(python.value("date").toString(), QStringLiteral("Sat, 12 Dec 2026 10:15:30 +0300"));
    QCOMPARE(python.value("agent").toString(), QStringLiteral("Tesk - Vadederar 1.0.0"));
    // Python reads the Message-ID with its brackets, while messageId holds it without them.
    QCOMPARE(python.value("message_id").toString(), QLatin1Char('<') + built.messageId + QLatin1Char('>'));
    QCOMPARE(python.value("in_reply_to").toString(), QStringLiteral("<parent@example.ru>"));
    QCOMPARE(python.value("references").toString(), QStringLiteral("<root@example.ru> <parent@example.ru>"));
    QVERIFY(built.data.contains("MIME-Version: 1.0\r\n"));

    // Only Bcc: the headers say so without naming anyone.
    message.to.clear();
    // With only Bcc left, To carries an empty group instead of being omitted, and the envelope
    // still carries the hidden recipient.
    message.cc.clear();
    const BuiltMessage hidden = MessageBuilder(options).build(message);
    QVERIFY2(!hidden.error, qPrintable(hidden.error.text));
    QVERIFY(hidden.data.contains("To: undisclosed-recipients:;"));
    QCOMPARE(hidden.envelope.recipients, QList<QByteArray>{"d@example.ru"});
}

void TestMessageBuilder::refusesWhatCannotBeSent_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("attachmentPath");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("words");

    // Each row expects a ComposeError::Code and a phrase of the Russian error text.
    QTest::newRow("no sender") << "" << "a@x.ru" << "" << int(ComposeError::Code::NoSender) << "отправителя";
    QTest::newRow("no recipient") << "me@x.ru" << "" << "" << int(ComposeError::Code::NoRecipients) << "получатель";
    // The text names the field and quotes the bad address as typed.
    QTest::newRow("bad recipient") << "me@x.ru" << "a@@x" << "" << int(ComposeError::Code::BadAddress) << "Кому: адрес «a@@x»";
    QTest::newRow("missing attachment") << "me@x.ru" << "a@x.ru" << "/nonexistent/Отчёт.pdf"
                                        << int(ComposeError::Code::AttachmentUnreadable) << "/nonexistent/Отчёт.pdf";
}

void TestMessageBuilder::refusesWhatCannotBeSent()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, attachmentPath);
    QFETCH(int, code);
    QFETCH(QString, words);

    OutgoingMessage message;
    message.from = mbox(QString(), from);
    if (!to.isEmpty())
        message.to = {mbox(QString(), to)};
    if (!attachmentPath.isEmpty())
        message.attachments = {OutgoingAttachment::fromFile(attachmentPath)};
    const BuiltMessage built = MessageBuilder(testOptions()).build(message);
    QCOMPARE(int(built.error.code), code);
    QVERIFY2(built.error.text.contains(words), qPrintable(built.error.text));
    // A refused build leaves no message data.
    QVERIFY(built.data.isEmpty());
}

QTEST_GUILESS_MAIN(TestMessageBuilder)
#include "tst_messagebuilder.moc"
