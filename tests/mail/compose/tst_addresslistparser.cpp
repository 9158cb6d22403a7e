/*
 * Table-driven Qt tests for AddressListParser::parse, which turns a typed recipients field into an
 * AddressListResult holding name/address pairs, an error and the 1-based number of the faulty
 * entry. Accepted fields are checked by comparing the parsed pairs in order. Refused fields are
 * checked for an error, an empty address list, the right badEntry and a phrase of the error text.
 * A last test checks that an OutgoingAddress keeps a Unicode domain as typed but gives its ACE
 * form for sending.
 */
#include "mail/compose/AddressListParser.h"

#include <QtTest>

using Mail::AddressListParser;
using Mail::OutgoingAddress;

class TestAddressListParser : public QObject {
    Q_OBJECT
private slots:
    void parsesFields_data();
    void parsesFields();
    void namesTheWrongEntry_data();
    void namesTheWrongEntry();
    void internationalDomainGoesOutInAce();
};

using Pairs = QList<QPair<QString, QString>>;

void TestAddressListParser::parsesFields_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<Pairs>("expected");

    QTest::newRow("bare") << "ivan@example.ru" << Pairs{{"", "ivan@example.ru"}};
    QTest::newRow("empty field") << "  " << Pairs{};
    // Commas and semicolons both split entries and blanks around entries are trimmed. The empty
    // entry after the trailing separator is dropped, not refused.
    QTest::newRow("commas, semicolons, blanks, trailing separator")
        << " a@x.ru ,b@y.ru;  c@z.ru, " << Pairs{{"", "a@x.ru"}, {"", "b@y.ru"}, {"", "c@z.ru"}};
    QTest::newRow("name in angle form") << "Иван Петров <ivan@example.ru>"
                                        << Pairs{{"Иван Петров", "ivan@example.ru"}};
    // The quoted display name keeps its comma without splitting the field, and the
    // backslash-escaped quotes come back unescaped.
    QTest::newRow("quoted name with comma and escaped quote")
        << R"("Петров, Иван \"Ваня\"" <ivan@example.ru>, Ольга <olga@example.ru>)"
        << Pairs{{"Петров, Иван \"Ваня\"", "ivan@example.ru"}, {"Ольга", "olga@example.ru"}};
    QTest::newRow("name then bare address") << "Иван ivan@example.ru"
                                            << Pairs{{"Иван", "ivan@example.ru"}};
    // The parsed address keeps the Unicode domain; ACE appears only through asciiAddress, as
    // internationalDomainGoesOutInAce checks.
    QTest::newRow("cyrillic domain kept as typed") << "<info@пример.рф>" << Pairs{{"", "info@пример.рф"}};
    QTest::newRow("address literal") << "root@[127.0.0.1]" << Pairs{{"", "root@[127.0.0.1]"}};
    QTest::newRow("plus and dots") << "first.last+tag@sub.example.com"
                                   << Pairs{{"", "first.last+tag@sub.example.com"}};
}

void TestAddressListParser::parsesFields()
{
    QFETCH(QString, field);
    QFETCH(Pairs, expected);
    const Mail::AddressListResult result = AddressListParser::parse(field);
    QVERIFY2(!result.error.isError(), qPrintable(result.error.text));
    Pairs got;
    for (const OutgoingAddress &a : result.addresses)
        got.append({a.name, a.address});
    QCOMPARE(got, expected);
}

void TestAddressListParser::namesTheWrongEntry_data()
{
    QTest::addColumn<QString>("field");
    // entry is the 1-based position of the faulty entry, or 0 when the error is not tied to one
    // entry, as in the unclosed-quote row.
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("reason");

    // The reasons are substrings of the Russian error text, so rewording a message can break these
    // rows even when parsing is right.
    QTest::newRow("no at") << "a@x.ru, ivan.example.ru" << 2 << "нет знака @";
    QTest::newRow("empty local") << "@x.ru" << 1 << "нет имени ящика";
    QTest::newRow("empty domain") << "a@x.ru, b@y.ru, c@" << 3 << "нет домена";
    QTest::newRow("double dot") << "iv..an@x.ru" << 1 << "две точки";
    QTest::newRow("bad char in local") << "Иван <iv(an@x.ru>" << 1 << "недопустимый знак «(»";
    QTest::newRow("bad domain") << "a@-x-.ru" << 1 << "неверный домен";
    QTest::newRow("unclosed angle") << "Иван <ivan@x.ru" << 1 << "закрывающей угловой";
    QTest::newRow("stray text after angle") << "<a@x.ru> b" << 1 << "лишний текст";
    QTest::newRow("unclosed quote") << "\"Иван <ivan@x.ru>" << 0 << "кавычка";
    // Two addresses joined only by a space form one entry with a space inside, so the entry number
    // is 1, not 2.
    QTest::newRow("two addresses without a separator") << "a@x.ru b@y.ru" << 1 << "пробел внутри";
    // Without SMTPUTF8 a Cyrillic mailbox name cannot travel.
    QTest::newRow("cyrillic local part") << "Почта <почта@пример.рф>" << 1 << "латиницей";
    // The comma inside a comment does not split the entry; the comment itself is refused.
    QTest::newRow("comma in a comment") << "x@y.ru (Отдел, склад), z@y.ru" << 1 << "пробел внутри";
}

void TestAddressListParser::namesTheWrongEntry()
{
    QFETCH(QString, field);
    QFETCH(int, entry);
    QFETCH(QString, reason);
    const Mail::AddressListResult result = AddressListParser::parse(field);
    QVERIFY(result.error.isError());
    // A failed parse returns no addresses at all, not even the valid entries before the faulty
    // one, as the first row shows.
    QVERIFY(result.addresses.isEmpty());
    QCOMPARE(result.badEntry, entry);
    QVERIFY2(result.error.text.contains(reason), qPrintable(result.error.text));
    // For a nonzero entry the text must name it with the № sign; for the "no at" row that is «№2».
    if (entry > 0)
        QVERIFY2(result.error.text.contains(QStringLiteral("№%1").arg(entry)), qPrintable(result.error.text));
}

void TestAddressListParser::internationalDomainGoesOutInAce()
{
    const Mail::AddressListResult result = AddressListParser::parse(QStringLiteral("Ольга <olga@пример.рф>"));
    QVERIFY(!result.error.isError());
    QCOMPARE(result.addresses.first().asciiAddress(), QStringLiteral("olga@xn--e1afmkfd.xn--p1ai"));
    // sameMailbox matches the Unicode and ACE spellings of one domain and ignores case in the
    // local part; the braces build an address with an empty name.
    QVERIFY(result.addresses.first().sameMailbox({QString(), QStringLiteral("OLGA@xn--e1afmkfd.xn--p1ai")}));
}

QTEST_GUILESS_MAIN(TestAddressListParser)
#include "tst_addresslistparser.moc"
