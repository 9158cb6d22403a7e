// Charset names and the guess, and HTML turned into readable text.
#include "MimeFixtures.h"

#include "mail/mime/CharsetGuesser.h"
#include "mail/mime/Charsets.h"
#include "mail/mime/HtmlToText.h"

#include <QtTest>

using namespace Mail;

class TextTest : public QObject
{
    Q_OBJECT

private slots:
    void canonicalNames_data();
    void canonicalNames();
    void guess_data();
    void guess();
    void utf8Validity_data();
    void utf8Validity();
    void html_data();
    void html();
};

void TextTest::canonicalNames_data()
{
    QTest::addColumn<QByteArray>("label");
    QTest::addColumn<QByteArray>("canonical");
    QTest::newRow("cp1251") << QByteArray("cp1251") << QByteArray("windows-1251");
    QTest::newRow("win-1251, quoted") << QByteArray("\"Win-1251\"") << QByteArray("windows-1251");
    QTest::newRow("KOI8R") << QByteArray("KOI8R") << QByteArray("KOI8-R");
    QTest::newRow("koi8-r with language") << QByteArray("koi8-r*ru") << QByteArray("KOI8-R");
    QTest::newRow("UTF8") << QByteArray(" UTF8 ") << QByteArray("UTF-8");
    QTest::newRow("cp866") << QByteArray("cp866") << QByteArray("IBM866");
    QTest::newRow("x-mac-cyrillic") << QByteArray("x-mac-cyrillic") << QByteArray("x-mac-cyrillic");
    QTest::newRow("known to Qt only") << QByteArray("iso-8859-2") << QByteArray("ISO-8859-2");
    QTest::newRow("unknown") << QByteArray("x-nonsense") << QByteArray();
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TextTest::canonicalNames()
{
    QFETCH(QByteArray, label);
    QFETCH(QByteArray, canonical);
    QCOMPARE(Charsets::canonicalName(label), canonical);
}

void TextTest::guess_data()
{
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QString>("text");
    const QStringList texts{QStringLiteral("Привет, как дела у тебя?"), QStringLiteral("СРОЧНО: СЧЁТ НА ОПЛАТУ"),
                            QStringLiteral("Съешь же ещё этих мягких французских булок")};
    for (const char *charset : {"KOI8-R", "windows-1251", "IBM866"}) {
        for (const QString &text : texts)
            QTest::addRow("%s: %s", charset, qPrintable(text.left(12))) << QByteArray(charset) << text;
    }
}

void TextTest::guess()
{
    QFETCH(QByteArray, charset);
    QFETCH(QString, text);
    const QByteArray bytes = encoded(charset.constData(), text);
    QCOMPARE(CharsetGuesser::guess(bytes), charset);
    QCOMPARE(Charsets::decodeUnlabelled(bytes), text);
    // The right label is kept; a wrong Cyrillic label on these bytes is overruled.
    QCOMPARE(CharsetGuesser::betterReading(bytes, charset), charset);
    const QByteArray wrong = charset == "KOI8-R" ? "windows-1251" : "KOI8-R";
    QCOMPARE(CharsetGuesser::betterReading(bytes, wrong), charset);
}

void TextTest::utf8Validity_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::newRow("Cyrillic") << QStringLiteral("Ёж").toUtf8() << true;
    QTest::newRow("emoji") << QStringLiteral("🙂").toUtf8() << true;
    QTest::newRow("cut character") << QStringLiteral("Ж").toUtf8().left(1) << false;
    QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << false;
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << false;
    QTest::newRow("windows-1251") << encoded("windows-1251", QStringLiteral("Привет")) << false;
}

void TextTest::utf8Validity()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QCOMPARE(Charsets::isValidUtf8(bytes), valid);
}

void TextTest::html_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");
    QTest::newRow("blocks and breaks") << QStringLiteral("<div>a</div><div>b<br>c</div>") << QStringLiteral("a\nb\nc");
    QTest::newRow("paragraphs") << QStringLiteral("<p>one</p>\n\n\n<p>two</p>") << QStringLiteral("one\n\ntwo");
    QTest::newRow("list") << QStringLiteral("<ul><li>x</li><li>y</li></ul>") << QStringLiteral("• x\n• y");
    QTest::newRow("entities") << QStringLiteral("&laquo;a&raquo; &amp;&#1046;&#x416; &lt;b&gt; &bogus; &") << QStringLiteral("«a» &ЖЖ <b> &bogus; &");
    QTest::newRow("links keep their text, images nothing")
        << QStringLiteral("See <a href=\"http://e.ru/\">the site</a><img src=\"http://e.ru/t.gif\">.") << QStringLiteral("See the site.");
    QTest::newRow("script, style, head, comments dropped")
        << QStringLiteral("<head><title>T</title></head><style>p{}</style>x<!-- <p>hidden</p> --><script>a<b</script>y")
        << QStringLiteral("xy");
    QTest::newRow("unclosed script drops the rest") << QStringLiteral("x<script>var a;") << QStringLiteral("x");
    QTest::newRow("unclosed head ends at body") << QStringLiteral("<head><meta charset=utf-8><body>text") << QStringLiteral("text");
    QTest::newRow("lone angle") << QStringLiteral("1 < 2 and 3 > 2") << QStringLiteral("1 < 2 and 3 > 2");
    QTest::newRow("blanks collapsed") << QStringLiteral("  a \n\t b&nbsp;c  ") << QStringLiteral("a b c");
    QTest::newRow("table cells") << QStringLiteral("<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>")
                                 << QStringLiteral("a b\nc");
}

void TextTest::html()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    QCOMPARE(HtmlToText::convert(html), text);
}

QTEST_GUILESS_MAIN(TextTest)
#include "tst_mime_text.moc"
