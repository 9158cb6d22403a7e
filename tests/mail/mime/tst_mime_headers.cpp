// Header words, parameters, addresses and dates as real mailers write them.
#include "MimeFixtures.h"

#include "mail/mime/AddressParser.h"
#include "mail/mime/HeaderDecoder.h"
#include "mail/mime/MailDate.h"
#include "mail/mime/MimeParameters.h"
#include "mail/mime/PartRules.h"

#include <QtTest>

using namespace Mail;

namespace {

// A Cyrillic sentence shared by many rows; the raw-byte rows and the wrong-label rows expect the
// decoder to name its charset from the bytes alone, and kUtf8 holds its UTF-8 bytes for the base64
// rows.
const QString kRussian = QStringLiteral("Отчёт о продажах за прошлый месяц");
const QByteArray kUtf8 = kRussian.toUtf8();

} // namespace

// Each check is a QtTest data-driven pair: the _data slot adds typed columns and named rows, and
// the slot of the same name runs once per row, reading the columns back with QFETCH in the same
// order and types.
class HeaderTest : public QObject
{
    Q_OBJECT

private slots:
    void decodesText_data();
    void decodesText();
    void forcedCharsetReadsRawBytes();
    void parameters_data();
    void parameters();
    void fileNamesAreSafe_data();
    void fileNamesAreSafe();
    void addresses_data();
    void addresses();
    void dates_data();
    void dates();
};

void HeaderTest::decodesText_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("expected");

    // The CRLF plus blank of a folded line must become one space, and the blank before the first
    // word must go, so " Hello\r\n world" becomes "Hello world".
    QTest::newRow("ascii, folded") << QByteArray(" Hello\r\n world") << QStringLiteral("Hello world");
    QTest::newRow("one base64 word") << bWord("utf-8", kUtf8) << kRussian;
    // A two-byte letter split between two base64 words (GMime 3.2.13 loses it).
    const QByteArray privet = QStringLiteral("Привет").toUtf8();
    // The six letters are 12 UTF-8 bytes, so left(3) ends after the first byte of the second
    // letter; the decoder has to join the bytes of neighbouring words in one charset before
    // turning them into text.
    QTest::newRow("base64 split inside a letter")
        << bWord("UTF-8", privet.left(3)) + " " + bWord("UTF-8", privet.mid(3))
        << QStringLiteral("Привет");
    // qWord escapes every byte, so left(5) cuts the third letter after its first byte, and the two
    // words are joined across a fold.
    QTest::newRow("Q split inside a letter")
        << qWord("utf-8", privet.left(5)) + "\r\n " + qWord("utf-8", privet.mid(5))
        << QStringLiteral("Привет");
    // Each word is exactly one four-character base64 quantum of three bytes; the three letters
    // come back only if both words' bytes are decoded as one run.
    QTest::newRow("base64 text split off a quantum")
        << QByteArray("=?utf-8?B?0J/R?= =?utf-8?B?gNC4?=") << QStringLiteral("При");
    // Spaces and tabs that stand between two encoded words vanish, but the blank between plain
    // text and a word stays on both sides.
    QTest::newRow("blanks between words dropped, kept around them")
        << "Re: " + bWord("utf-8", "Hel") + "  \t " + bWord("utf-8", "lo") + " there"
        << QStringLiteral("Re: Hello there");
    // A word that touches other characters with no blank is still decoded, and the text around it
    // is kept as it is.
    QTest::newRow("no blank before or after a word")
        << "Re:" + bWord("utf-8", QStringLiteral("Тест").toUtf8()) + "!"
        << QStringLiteral("Re:Тест!");
    // Two neighbouring words in different charsets are each read in their own charset; the
    // trailing blank inside the KOI8-R word is part of its text and survives, while the blank
    // between the words is dropped.
    QTest::newRow("words in two charsets")
        << bWord("koi8-r", encoded("KOI8-R", QStringLiteral("Счёт "))) + " "
               + qWord("windows-1251", encoded("windows-1251", QStringLiteral("№ 15")))
        << QStringLiteral("Счёт № 15");
    // Each alias label must lead to the same decoding as the canonical charset name that built the
    // bytes.
    QTest::newRow("alias cp1251") << bWord("cp1251", encoded("windows-1251", kRussian)) << kRussian;
    QTest::newRow("alias win-1251") << qWord("win-1251", encoded("windows-1251", kRussian)) << kRussian;
    QTest::newRow("alias KOI8R") << bWord("KOI8R", encoded("KOI8-R", kRussian)) << kRussian;
    QTest::newRow("alias UTF8, lower-case q") << QByteArray("=?UTF8?q?=D0=94=D0=B0?=") << QStringLiteral("Да");
    // The part of the label after '*' is dropped before the charset is looked up.
    QTest::newRow("language suffix") << bWord("utf-8*ru", kUtf8) << kRussian;
    QTest::newRow("x-mac-cyrillic") << bWord("x-mac-cyrillic", encoded("x-mac-cyrillic", kRussian)) << kRussian;
    // A label the decoder cannot resolve does not stop it: the bytes are read in the charset it
    // guesses from them.
    QTest::newRow("unknown label falls back to the guess")
        << bWord("x-unknown", encoded("windows-1251", kRussian)) << kRussian;
    // The expected text shows that the label can lose to the guess when the bytes are really in
    // another charset.
    QTest::newRow("wrong label, KOI8-R bytes")
        << bWord("windows-1251", encoded("KOI8-R", kRussian)) << kRussian;
    // 8-bit bytes outside any encoded word are guessed too; the leading blank is dropped.
    QTest::newRow("raw UTF-8") << " " + kUtf8 << kRussian;
    QTest::newRow("raw windows-1251") << encoded("windows-1251", kRussian) << kRussian;
    QTest::newRow("raw KOI8-R") << encoded("KOI8-R", kRussian) << kRussian;
    QTest::newRow("raw IBM866") << encoded("IBM866", kRussian) << kRussian;
    // "=?b c?=" lacks the charset?encoding?text layout, so it and the text around it stay literal.
    QTest::newRow("not a word: left as it is") << QByteArray("a =?b c?= d") << QStringLiteral("a =?b c?= d");
    // Without the closing "?=" the word is not decoded at all and comes back byte for byte.
    QTest::newRow("unterminated word") << QByteArray("=?utf-8?B?0J/R") << QStringLiteral("=?utf-8?B?0J/R");
    // The explicit length keeps the NUL byte; the newline and the NUL each become one blank.
    QTest::newRow("controls become blanks")
        << bWord("utf-8", QByteArray("a\nb\0c", 5)) << QStringLiteral("a b c");
    QTest::newRow("empty") << QByteArray() << QString();
}

void HeaderTest::decodesText()
{
    QFETCH(QByteArray, raw);
    QFETCH(QString, expected);
    // A default-built decoder has no forced charset, so every row here tests labels and guessing.
    QCOMPARE(HeaderDecoder().decodeText(raw), expected);
}

// The raw part is IBM866 bytes followed by a labelled UTF-8 word, so one call tests both the
// forced charset and the label.
void HeaderTest::forcedCharsetReadsRawBytes()
{
    // Short text guessed wrong can be read as the user says; labelled words keep their label.
    const QByteArray raw = encoded("IBM866", QStringLiteral("Ура")) + " " + bWord("utf-8", QStringLiteral("да").toUtf8());
    QCOMPARE(HeaderDecoder("IBM866").decodeText(raw), QStringLiteral("Ура да"));
    // Forcing KOI8-R on IBM866 bytes gives whatever QStringDecoder makes of them, so the
    // expectation is computed rather than typed, while the UTF-8 word still yields " да".
    QCOMPARE(HeaderDecoder("KOI8-R").decodeText(raw),
             QString(QStringDecoder("KOI8-R").decode(encoded("IBM866", QStringLiteral("Ура"))) + QStringLiteral(" да")));
}

void HeaderTest::parameters_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("expected");

    const QString file = QStringLiteral("Договор поставки №5.pdf");
    // Every UTF-8 byte of the file name becomes a three-character %XX escape, so a cut at 30
    // characters is 10 bytes (five whole letters) and a cut at 27 is 9 bytes, which ends inside a
    // letter.
    QByteArray percent;
    for (const char c : file.toUtf8())
        percent += '%' + QByteArray(1, c).toHex().toUpper();
    QTest::newRow("plain quoted") << QByteArray("attachment; filename=\"a b.txt\"") << QByteArray("filename") << QStringLiteral("a b.txt");
    // Blanks around ';' and '=' and after an unquoted value are trimmed.
    QTest::newRow("unquoted, blanks around") << QByteArray("text/plain ; charset = koi8-r ") << QByteArray("charset") << QStringLiteral("koi8-r");
    QTest::newRow("RFC 2231 single") << "attachment; filename*=UTF-8''" + percent << QByteArray("filename") << file;
    // Only section 0 names the charset; section 1 must be decoded with it, and the folds between
    // parameters are skipped.
    QTest::newRow("RFC 2231 continuations with charset")
        << "attachment;\r\n filename*0*=utf-8''" + percent.left(30) + ";\r\n filename*1*=" + percent.mid(30)
        << QByteArray("filename") << file;
    // Section 1 comes first and the 9-byte cut falls inside a letter, so sections must be sorted
    // by number and their bytes joined before decoding; the language "ru" is ignored.
    QTest::newRow("RFC 2231 continuation, charset with language, sections out of order")
        << "attachment; filename*1*=" + percent.mid(27) + "; filename*0*=UTF-8'ru'" + percent.left(27)
        << QByteArray("filename") << file;
    // Sections without a trailing '*' are plain quoted strings, joined as they are, blank
    // included.
    QTest::newRow("RFC 2231 plain continuations") << QByteArray("x; name*0=\"long \"; name*1=\"name.txt\"")
                                                   << QByteArray("name") << QStringLiteral("long name.txt");
    // toPercentEncoding leaves ASCII letters and '.' unescaped, so the value mixes escapes with
    // literal characters.
    QTest::newRow("RFC 2231 in windows-1251")
        << "a; filename*=windows-1251''" + encoded("windows-1251", QStringLiteral("Счёт.doc")).toPercentEncoding()
        << QByteArray("filename") << QStringLiteral("Счёт.doc");
    // The plain value comes first, yet the starred RFC 2231 value is the one returned.
    QTest::newRow("RFC 2231 value wins over the plain one")
        << "a; filename=\"old.pdf\"; filename*=UTF-8''" + percent << QByteArray("filename") << file;
    QTest::newRow("encoded word inside quotes")
        << "attachment; filename=\"" + bWord("utf-8", file.toUtf8()) + "\"" << QByteArray("filename") << file;
    // KOI8-R has one byte per letter, so left(9) is nine whole characters; the fold and the blank
    // between the two words inside the quotes vanish.
    QTest::newRow("encoded words split, inside quotes")
        << "a; name=\"" + bWord("koi8-r", encoded("KOI8-R", kRussian).left(9)) + "\r\n " + bWord("koi8-r", encoded("KOI8-R", kRussian).mid(9)) + "\""
        << QByteArray("name") << kRussian;
    // Raw windows-1251 bytes inside quotes are guessed like any unlabelled text.
    QTest::newRow("raw 8-bit name") << "a; filename=\"" + encoded("windows-1251", file) + "\""
                                    << QByteArray("filename") << file;
    QTest::newRow("escaped quote") << QByteArray("a; filename=\"say \\\"hi\\\".txt\"") << QByteArray("filename") << QStringLiteral("say \"hi\".txt");
    // A quote that is never closed still yields the text up to the end of the field.
    QTest::newRow("missing closing quote") << QByteArray("a; filename=\"x.txt") << QByteArray("filename") << QStringLiteral("x.txt");
    // An absent parameter gives an empty QString.
    QTest::newRow("absent") << QByteArray("attachment") << QByteArray("filename") << QString();
}

void HeaderTest::parameters()
{
    QFETCH(QByteArray, raw);
    QFETCH(QByteArray, name);
    QFETCH(QString, expected);
    // The parameter list is parsed once, and value() looks the name up in the result.
    QCOMPARE(MimeParameters::parse(raw, HeaderDecoder()).value(name), expected);
}

void HeaderTest::fileNamesAreSafe_data()
{
    QTest::addColumn<QByteArray>("disposition");
    QTest::addColumn<QString>("expected");
    QTest::newRow("folders dropped") << QByteArray("attachment; filename=\"../../.bashrc\"") << QStringLiteral(".bashrc");
    // The C++ literal holds doubled backslashes, which the quoted-string unescaping turns into
    // single ones, giving C:\x\a.exe; only the part after the last separator is kept.
    QTest::newRow("windows folders dropped") << QByteArray("attachment; filename=\"C:\\\\x\\\\a.exe\"") << QStringLiteral("a.exe");
    // A name made only of dots is dropped entirely, leaving an empty file name.
    QTest::newRow("only dots") << QByteArray("attachment; filename=\"..\"") << QString();
    // The tab from the decoded word is turned into a blank in the file name.
    QTest::newRow("control in encoded name") << "attachment; filename=\"" + bWord("utf-8", "a\tb") + "\"" << QStringLiteral("a b");
}

void HeaderTest::fileNamesAreSafe()
{
    QFETCH(QByteArray, disposition);
    QFETCH(QString, expected);
    // Every row uses application/octet-stream, so only the disposition changes the result.
    const PartRules::Leaf leaf = PartRules::describe("application/octet-stream", disposition, HeaderDecoder());
    QCOMPARE(leaf.fileName, expected);
    // An octet-stream leaf must never be marked readable, whatever its file name.
    QVERIFY(!leaf.readable);
}

void HeaderTest::addresses_data()
{
    QTest::addColumn<QByteArray>("raw");
    // Each address is flattened to "name|address" so a whole list compares with one QCOMPARE; an
    // empty name leaves the string starting with '|'.
    QTest::addColumn<QStringList>("expected"); // name|address pairs

    QTest::newRow("bare") << QByteArray("a@b.ru") << QStringList{QStringLiteral("|a@b.ru")};
    QTest::newRow("name and angle") << QByteArray("Ivan Petrov <ivan@b.ru>") << QStringList{QStringLiteral("Ivan Petrov|ivan@b.ru")};
    // A comma inside quotes does not split the list, and backslash-escaped quotes come out
    // unescaped.
    QTest::newRow("comma and quotes inside a quoted name")
        << QByteArray("\"Petrov, Ivan \\\"Vanya\\\"\" <ivan@b.ru>, c@d.ru")
        << QStringList{QStringLiteral("Petrov, Ivan \"Vanya\"|ivan@b.ru"), QStringLiteral("|c@d.ru")};
    // The single expected entry means the comma in front of more name text and an angle address is
    // kept as part of the name.
    QTest::newRow("comma inside an unquoted name")
        << QByteArray("Petrov, Ivan <ivan@b.ru>") << QStringList{QStringLiteral("Petrov, Ivan|ivan@b.ru")};
    QTest::newRow("encoded name")
        << bWord("utf-8", QStringLiteral("Иван Петров").toUtf8()) + " <ivan@b.ru>"
        << QStringList{QStringLiteral("Иван Петров|ivan@b.ru")};
    // A comma that appears only after decoding the quoted word does not split the list; the comma
    // after '>' does.
    QTest::newRow("encoded name in quotes, with a comma")
        << "\"" + bWord("koi8-r", encoded("KOI8-R", QStringLiteral("Петров, Иван"))) + "\" <ivan@b.ru>, "
               + qWord("utf-8", QStringLiteral("Мария").toUtf8()) + " <m@b.ru>"
        << QStringList{QStringLiteral("Петров, Иван|ivan@b.ru"), QStringLiteral("Мария|m@b.ru")};
    QTest::newRow("raw 8-bit name")
        << encoded("windows-1251", QStringLiteral("Служба поддержки клиентов")) + " <help@b.ru>"
        << QStringList{QStringLiteral("Служба поддержки клиентов|help@b.ru")};
    // With no phrase, a trailing comment in parentheses becomes the name.
    QTest::newRow("comment as the name") << QByteArray("ivan@b.ru (Ivan Petrov)") << QStringList{QStringLiteral("Ivan Petrov|ivan@b.ru")};
    // The group label is dropped, its members are listed in order, and ';' ends the group so the
    // address after it is read too.
    QTest::newRow("group") << QByteArray("Team: a@b.ru, C <c@d.ru>;, e@f.ru")
                           << QStringList{QStringLiteral("|a@b.ru"), QStringLiteral("C|c@d.ru"), QStringLiteral("|e@f.ru")};
    QTest::newRow("empty group") << QByteArray("undisclosed-recipients:;") << QStringList{};
    // The fold is unfolded and a missing closing '>' still yields the address.
    QTest::newRow("folded, no closing bracket") << QByteArray("Ivan\r\n <ivan@b.ru") << QStringList{QStringLiteral("Ivan|ivan@b.ru")};
    // A name that repeats the address is dropped as adding nothing.
    QTest::newRow("name repeats the address") << QByteArray("\"a@b.ru\" <a@b.ru>") << QStringList{QStringLiteral("|a@b.ru")};
}

void HeaderTest::addresses()
{
    QFETCH(QByteArray, raw);
    QFETCH(QStringList, expected);
    QStringList actual;
    for (const Address &address : AddressParser::parse(raw, HeaderDecoder()))
        actual.append(address.name + QLatin1Char('|') + address.address);
    QCOMPARE(actual, expected);
}

void HeaderTest::dates_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<qint64>("unixSeconds");
    QTest::addColumn<int>("offset");
    // 15:04:05 at +0300 is 12:04:05 UTC on that day, which is 1710245045 seconds; the offset is 3
    // × 3600 = 10800.
    QTest::newRow("RFC 5322") << QByteArray("Tue, 12 Mar 2024 15:04:05 +0300") << qint64(1710245045) << 10800;
    // Missing seconds count as zero, giving 1710245040, five seconds before the first row.
    QTest::newRow("no weekday, no seconds") << QByteArray("12 Mar 2024 15:04 +0300") << qint64(1710245040) << 10800;
    // GMT gives offset 0, and the trailing comment is ignored.
    QTest::newRow("zone name and comment") << QByteArray("Tue, 12 Mar 2024 12:04:05 GMT (UTC)") << qint64(1710245045) << 0;
    // 07:04:05 at -0500 plus five hours is the same 12:04:05 UTC instant; the offset is -5 × 3600
    // = -18000.
    QTest::newRow("negative offset") << QByteArray("Tue, 12 Mar 2024 07:04:05 -0500") << qint64(1710245045) << -18000;
    // The year 99 is read as 1999; 915148800 is the start of 1 January 1999 UTC.
    QTest::newRow("two-digit year") << QByteArray("Fri, 1 Jan 99 00:00:00 +0000") << qint64(915148800) << 0;
    // The asctime layout carries no zone, so it is read as UTC.
    QTest::newRow("asctime order") << QByteArray("Tue Mar 12 12:04:05 2024") << qint64(1710245045) << 0;
    QTest::newRow("folded") << QByteArray("Tue, 12 Mar\r\n 2024 12:04:05 +0000") << qint64(1710245045) << 0;
    // A row with zero seconds marks input that must fail to parse.
    QTest::newRow("garbage") << QByteArray("yesterday") << qint64(0) << 0;
    QTest::newRow("empty") << QByteArray() << qint64(0) << 0;
}

void HeaderTest::dates()
{
    QFETCH(QByteArray, raw);
    QFETCH(qint64, unixSeconds);
    QFETCH(int, offset);
    MailDate::Value value;
    // parse() returns whether it succeeded, so it must be false exactly for the rows expecting
    // zero.
    QCOMPARE(MailDate::parse(raw, &value), unixSeconds != 0);
    if (unixSeconds == 0) {
        // On failure toDateTime() must give an invalid QDateTime rather than the epoch.
        QVERIFY(!MailDate::toDateTime(raw).isValid());
        return;
    }
    QCOMPARE(value.unixSeconds, unixSeconds);
    const QDateTime dateTime = MailDate::toDateTime(raw);
    QCOMPARE(dateTime.toSecsSinceEpoch(), unixSeconds);
    // The QDateTime keeps the zone written in the header instead of switching to local time.
    QCOMPARE(dateTime.offsetFromUtc(), offset);
}

QTEST_GUILESS_MAIN(HeaderTest)
#include "tst_mime_headers.moc"
