// The checks of a new mailbox's fields and the providers' server table: pure functions, so
// every rule is a row of a table.
#include "mail/accounts/MailboxRules.h"

#include <QTest>

namespace {

// A valid host name of exactly length characters, in labels of at most 63.
QString NameOfLength(int length)
{
    // Builds dot-joined labels of up to 63 letters until the length is used up; left is charged
    // each label plus the dot that would follow it, so the last label overshoots to -1. Taking 63
    // when exactly 64 remain would stop at 0 with one character too few, so 62 is taken and a
    // 1-letter label follows. For 189 the labels are 63, 63 and 61 (left goes 125, 61, -1); for
    // 254 they are 63, 63, 63 and 62.
    QStringList labels;
    int left = length;
    while (left > 0) {
        const int label = std::min(63, left == 64 ? 62 : left);
        // Each label repeats one letter, the next in a-to-z order, so neighbouring labels differ.
        labels << QString(label, QChar(char16_t(u'a' + labels.size() % 26)));
        left -= label + 1;
    }
    const QString name = labels.join(u'.');
    // Only debug builds check this; a release build returns the name unchecked.
    Q_ASSERT(name.size() == length);
    return name;
}

} // namespace

// Qt Test cases in data-driven form: each slot X reads its inputs with QFETCH from the rows that
// X_data adds, so every row runs as its own case.
class TestMailboxRules : public QObject
{
    Q_OBJECT

private slots:
    void emailAddress_data();
    void emailAddress();
    void server_data();
    void server();
    void addressProblem_data();
    void addressProblem();
    void serverProblem_data();
    void serverProblem();
    void suggestedServers_data();
    void suggestedServers();
    void nameTaken_data();
    void nameTaken();
};

// Rows of an address and whether it is accepted; the refused rows sit beside accepted ones that
// differ from them by a single rule.
void TestMailboxRules::emailAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("valid");

    QTest::newRow("plain") << "ivan@mail.ru" << true;
    QTest::newRow("dots, plus, capitals") << "Ivan.Petrov+list@Example.co.uk" << true;
    QTest::newRow("every atext symbol") << "!#$%&'*+-/=?^_`{|}~@example.org" << true;
    QTest::newRow("hyphen inside a label") << "ivan@my-mail.example" << true;
    // A domain outside ASCII is accepted as written and in capitals.
    QTest::newRow("Cyrillic domain") << "ivan@почта.рф" << true;
    QTest::newRow("Cyrillic domain, capitals") << "ivan@ПОЧТА.РФ" << true;
    // The ASCII-compatible form of a domain is accepted as well.
    QTest::newRow("domain in ASCII form") << "ivan@xn--80a1acny.xn--p1ai" << true;
    QTest::newRow("Cyrillic local part") << "иван@почта.рф" << true;
    // Inside quotes the local part may hold a blank, an @ and a backslash-escaped quote.
    QTest::newRow("quoted with blank") << "\"ivan petrov\"@mail.ru" << true;
    QTest::newRow("quoted with @") << "\"a@b\"@mail.ru" << true;
    QTest::newRow("quoted with escaped quote") << "\"a\\\"b\"@mail.ru" << true;
    // A domain in square brackets is an address literal: a dotted IPv4 address, or an IPv6 one
    // after "IPv6:".
    QTest::newRow("IPv4 literal") << "ivan@[192.0.2.1]" << true;
    QTest::newRow("IPv6 literal") << "ivan@[IPv6:2001:db8::1]" << true;
    // 64 is the longest local part accepted; the 65-character row below is refused.
    QTest::newRow("local part of 64") << QString(64, u'a') + "@mail.ru" << true;
    // 63 is the longest label accepted; 64 is refused further down.
    QTest::newRow("label of 63") << "ivan@" + QString(63, u'b') + ".ru" << true;
    // 64 + 1 + 189 = 254 characters, the longest whole address accepted.
    QTest::newRow("254 in all") << QString(64, u'a') + '@' + NameOfLength(189) << true;

    QTest::newRow("empty") << "" << false;
    QTest::newRow("no @") << "ivan.mail.ru" << false;
    QTest::newRow("no local part") << "@mail.ru" << false;
    QTest::newRow("no domain") << "ivan@" << false;
    QTest::newRow("two @") << "ivan@@mail.ru" << false;
    // Unlike a server name, an address domain needs at least two labels.
    QTest::newRow("single-label domain") << "ivan@localhost" << false;
    // Unlike a server name, an address domain may not end in a dot.
    QTest::newRow("trailing dot") << "ivan@mail.ru." << false;
    QTest::newRow("empty label") << "ivan@mail..ru" << false;
    QTest::newRow("leading dot in domain") << "ivan@.mail.ru" << false;
    QTest::newRow("leading dot in local part") << ".ivan@mail.ru" << false;
    QTest::newRow("trailing dot in local part") << "ivan.@mail.ru" << false;
    QTest::newRow("two dots in local part") << "iv..an@mail.ru" << false;
    QTest::newRow("blank in local part") << "iv an@mail.ru" << false;
    QTest::newRow("blank in domain") << "ivan@ma il.ru" << false;
    QTest::newRow("blank after") << "ivan@mail.ru " << false;
    QTest::newRow("hyphen first in label") << "ivan@-mail.ru" << false;
    QTest::newRow("hyphen last in label") << "ivan@mail-.ru" << false;
    QTest::newRow("underscore in domain") << "ivan@mail_box.ru" << false;
    // A top label of only digits is refused, so an unbracketed dotted address is not taken as a
    // domain.
    QTest::newRow("all-digit top label") << "ivan@1.2.3.4" << false;
    QTest::newRow("label of 64") << "ivan@" + QString(64, u'b') + ".ru" << false;
    // 2 + 254 = 256 characters, so this address is also over the 254 allowed in all.
    QTest::newRow("domain of 254") << "a@" + NameOfLength(254) << false;
    QTest::newRow("local part of 65") << QString(65, u'a') + "@mail.ru" << false;
    // 64 + 1 + 190 = 255 characters, one over the longest accepted.
    QTest::newRow("255 in all") << QString(64, u'a') + '@' + NameOfLength(190) << false;
    QTest::newRow("unterminated quote") << "\"ivan@mail.ru" << false;
    QTest::newRow("empty quotes") << "\"\"@mail.ru" << false;
    // 300 does not fit in one byte, so the literal is refused although it has the IPv4 form.
    QTest::newRow("bad IPv4 literal") << "ivan@[300.1.1.1]" << false;
    QTest::newRow("bad IPv6 literal") << "ivan@[IPv6:1::2::3]" << false;
    // Only one address per field; a comma is not a separator here.
    QTest::newRow("two addresses") << "ivan@mail.ru,petr@mail.ru" << false;
    // A display name with the address in angle brackets is refused; the field takes the bare
    // address.
    QTest::newRow("display name form") << "Иван <ivan@mail.ru>" << false;
    // Invisible characters: the ASCII form of a domain drops most of them, so the address
    // would pass as one and be stored as another.
    QTest::newRow("zero width space in domain") << QString("ivan@\u200Bmail.ru") << false;
    // The soft hyphen sits inside a label, not at its edge.
    QTest::newRow("soft hyphen in domain") << QString("ivan@ma\u00ADil.ru") << false;
    QTest::newRow("zero width joiner in domain") << QString("ivan@почта\u200D.рф") << false;
    QTest::newRow("word joiner in domain") << QString("ivan@mail.\u2060ru") << false;
    QTest::newRow("byte order mark in domain") << QString("ivan@mail.ru\uFEFF") << false;
    QTest::newRow("variation selector in domain") << QString("ivan@mail\uFE0F.ru") << false;
    QTest::newRow("combining grapheme joiner in domain") << QString("ivan@ma\u034Fil.ru") << false;
    QTest::newRow("Hangul filler in domain") << QString("ivan@mail\u3164.ru") << false;
    QTest::newRow("zero width space in local part") << QString("iv\u200Ban@mail.ru") << false;
    QTest::newRow("variation selector in local part") << QString("иван\uFE0F@почта.рф") << false;
    // U+E0041 lies outside the BMP, so it takes two QChars in the string.
    QTest::newRow("tag character in local part")
        << QString("ivan") + QString::fromUcs4(U"\U000E0041") + "@mail.ru" << false;
}

// Runs each emailAddress_data row through both the yes-or-no check and the function that gives the
// cause, so the two cannot disagree.
void TestMailboxRules::emailAddress()
{
    QFETCH(QString, address);
    QFETCH(bool, valid);
    // IsValidEmailAddress must agree with the row's expectation.
    QCOMPARE(IsValidEmailAddress(address), valid);
    // Every refused address has a stated cause, and only refused ones.
    const std::optional<FieldProblem> problem = EmailAddressProblem(address);
    QCOMPARE(problem.has_value(), !valid);
    if (problem)
        QVERIFY(!problem->text.isEmpty());
}

// Server field rows: an optional port after the host, and rules that differ from an address
// domain's.
void TestMailboxRules::server_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("valid");

    QTest::newRow("host name") << "smtp.mail.ru" << true;
    QTest::newRow("capitals") << "SMTP.Mail.RU" << true;
    // A single label and a single trailing dot are both accepted here, unlike in an address
    // domain.
    QTest::newRow("single label") << "localhost" << true;
    QTest::newRow("trailing dot") << "smtp.mail.ru." << true;
    QTest::newRow("with port") << "smtp.mail.ru:465" << true;
    QTest::newRow("port 1") << "smtp.mail.ru:1" << true;
    // The port must lie in 1 to 65535; 0 and 65536 are refused below.
    QTest::newRow("port 65535") << "smtp.mail.ru:65535" << true;
    QTest::newRow("IPv4") << "192.168.0.1" << true;
    QTest::newRow("IPv4 with port") << "192.168.0.1:25" << true;
    QTest::newRow("IPv6 loopback") << "[::1]" << true;
    QTest::newRow("IPv6 with port") << "[2001:db8::1]:995" << true;
    // Eight pieces is the full IPv6 form; seven without a gap and nine are refused.
    QTest::newRow("IPv6 in full") << "[1:2:3:4:5:6:7:8]" << true;
    // The last 32 bits of an IPv6 address may be written in IPv4 form.
    QTest::newRow("IPv6 ending in IPv4") << "[::ffff:192.0.2.1]" << true;
    QTest::newRow("Cyrillic name") << "почта.рф" << true;
    QTest::newRow("Cyrillic name with port") << "smtp.почта.рф:587" << true;
    QTest::newRow("label of 63") << QString(63, u'a') + ".ru" << true;
    // 253 characters is the longest name accepted; the row of 254 below is refused.
    QTest::newRow("name of 253") << NameOfLength(253) << true;

    QTest::newRow("empty") << "" << false;
    QTest::newRow("port 0") << "smtp.mail.ru:0" << false;
    QTest::newRow("port 65536") << "smtp.mail.ru:65536" << false;
    QTest::newRow("colon without port") << "smtp.mail.ru:" << false;
    QTest::newRow("port without host") << ":25" << false;
    QTest::newRow("signed port") << "smtp.mail.ru:+25" << false;
    // The port must be written in ASCII digits; fullwidth digits are refused.
    QTest::newRow("fullwidth digits") << "smtp.mail.ru:２５" << false;
    QTest::newRow("two ports") << "smtp.mail.ru:25:26" << false;
    // Without brackets the colons of an IPv6 address could not be told from a port separator.
    QTest::newRow("IPv6 without brackets") << "::1" << false;
    QTest::newRow("unclosed bracket") << "[::1" << false;
    QTest::newRow("port without colon") << "[::1]25" << false;
    QTest::newRow("IPv6 of nine pieces") << "[1:2:3:4:5:6:7:8:9]" << false;
    QTest::newRow("IPv6 of seven pieces") << "[1:2:3:4:5:6:7]" << false;
    QTest::newRow("two gaps") << "[1::2::3]" << false;
    // A gap stands for at least one zero piece, so a gap next to eight written pieces makes more
    // than eight.
    QTest::newRow("gap beside eight pieces") << "[1:2:3:4::5:6:7:8]" << false;
    QTest::newRow("piece of five digits") << "[12345::]" << false;
    // A zone index after % is refused.
    QTest::newRow("zone index") << "[fe80::1%eth0]" << false;
    // Brackets hold only IPv6 in a server name, unlike the address literal, which takes IPv4.
    QTest::newRow("IPv4 in brackets") << "[192.0.2.1]" << false;
    QTest::newRow("octet over 255") << "256.1.1.1" << false;
    QTest::newRow("three octets") << "1.2.3" << false;
    // An octet with a leading zero is refused.
    QTest::newRow("leading zero octet") << "01.2.3.4" << false;
    QTest::newRow("empty label") << "smtp..mail.ru" << false;
    QTest::newRow("leading dot") << ".smtp.mail.ru" << false;
    // One trailing dot is accepted, but a second one makes an empty label.
    QTest::newRow("two trailing dots") << "smtp.mail.ru.." << false;
    QTest::newRow("hyphen first") << "-smtp.mail.ru" << false;
    QTest::newRow("underscore") << "smtp_mail.ru" << false;
    QTest::newRow("blank") << "smtp mail.ru" << false;
    QTest::newRow("label of 64") << QString(64, u'a') + ".ru" << false;
    QTest::newRow("name of 254") << NameOfLength(254) << false;
    QTest::newRow("an address") << "ivan@smtp.mail.ru" << false;
    QTest::newRow("a URL") << "pop3://pop.mail.ru" << false;
    QTest::newRow("zero width space") << QString("smtp.\u200Bmail.ru") << false;
    QTest::newRow("soft hyphen") << QString("smtp.ma\u00ADil.ru:465") << false;
    QTest::newRow("zero width non-joiner in Cyrillic name") << QString("почта\u200C.рф") << false;
    QTest::newRow("word joiner before the port") << QString("smtp.mail.ru\u2060:25") << false;
    QTest::newRow("byte order mark first") << QChar(0xFEFF) + QString("smtp.mail.ru") << false;
    QTest::newRow("variation selector") << QString("pop\uFE00.mail.ru") << false;
    QTest::newRow("Mongolian vowel separator") << QString("pop.mail\u180E.ru") << false;
}

// The server counterpart of emailAddress; ServerProblem also gets an example server to quote in
// its message.
void TestMailboxRules::server()
{
    QFETCH(QString, server);
    QFETCH(bool, valid);
    QCOMPARE(IsValidServer(server), valid);
    // The second argument is the example a message may show; the "no port after colon" row expects
    // it in the text.
    const std::optional<FieldProblem> problem = ServerProblem(server, "smtp.mail.ru:465");
    QCOMPARE(problem.has_value(), !valid);
    if (problem)
        QVERIFY(!problem->text.isEmpty());
}

// The cause named, where it is, and words the message must hold for the user to find it.
void TestMailboxRules::addressProblem_data()
{
    // Positions are 0-based indexes into the address; -1 means the problem has no single place.
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("position");
    QTest::addColumn<QStringList>("words");

    using P = FieldProblem;
    // Blank at index 2, right after "iv"; the message names the text before the problem.
    QTest::newRow("blank inside") << "iv an@mail.ru" << int(P::Blank) << 2
                                  << QStringList{"пробел", "после «iv»"};
    // Index 9 is right after "ivan@mail"; the character there counts as a blank like a plain
    // space.
    QTest::newRow("non-breaking blank") << QString("ivan@mail .ru") << int(P::Blank) << 9
                                        << QStringList{"пробел", "после «ivan@mail»"};
    // The second @ at index 5 is reported, not the first one.
    QTest::newRow("two @") << "ivan@@mail.ru" << int(P::TwoAts) << 5
                           << QStringList{"второй знак «@»", "после «ivan@»"};
    // With three @, the second one (index 3) is reported and the message quotes "a@b" before it.
    QTest::newRow("three @") << "a@b@c.ru" << int(P::TwoAts) << 3 << QStringList{"после «a@b»"};
    // No @ at all gives no position: -1.
    QTest::newRow("no @") << "ivan.mail.ru" << int(P::NoAt) << -1 << QStringList{"нет знака «@»"};
    QTest::newRow("nothing before @") << "@mail.ru" << int(P::NothingBeforeAt) << 0
                                      << QStringList{"Перед «@»"};
    // Index 4 is the @ itself, the last character, since nothing follows it.
    QTest::newRow("nothing after @") << "ivan@" << int(P::NothingAfterAt) << 4
                                     << QStringList{"После «@»"};
    // The message gives both the length found (65) and the limit (64); the position is the start
    // of the local part.
    QTest::newRow("local part too long") << QString(65, u'a') + "@mail.ru"
                                         << int(P::LocalPartTooLong) << 0 << QStringList{"65", "64"};
    // The position is where the long label starts (index 5, after "ivan@"), not where it passes
    // 63.
    QTest::newRow("label too long") << "ivan@" + QString(64, u'b') + ".ru" << int(P::LabelTooLong)
                                    << 5 << QStringList{"64", "63"};
    // Index 12 is the trailing dot itself, the last of 13 characters.
    QTest::newRow("dot at the end") << "ivan@mail.ru." << int(P::DotAtEnd) << 12
                                    << QStringList{"кончается точкой"};
    // Of two dots in a row the second (index 10) is the extra one.
    QTest::newRow("two dots") << "ivan@mail..ru" << int(P::ExtraDot) << 10
                              << QStringList{"после «ivan@mail.»"};
    // A dot right before @ is reported at its own index, 4.
    QTest::newRow("dot before @") << "ivan.@mail.ru" << int(P::ExtraDot) << 4
                                  << QStringList{"после «ivan»"};
    QTest::newRow("comma") << "ivan,petr@mail.ru" << int(P::BadCharacter) << 4
                           << QStringList{"«,»", "после «ivan»"};
    QTest::newRow("underscore in domain") << "ivan@mail_box.ru" << int(P::BadCharacter) << 9
                                          << QStringList{"«_»", "имени домена"};
    // The position is where the label "mail-" starts (5), and the message quotes the whole label.
    QTest::newRow("hyphen at the edge") << "ivan@mail-.ru" << int(P::HyphenAtEdge) << 5
                                        << QStringList{"«mail-»"};
    // The message gives "mail.ru" as an example of a domain with two labels.
    QTest::newRow("single label") << "ivan@localhost" << int(P::SingleLabelDomain) << 5
                                  << QStringList{"mail.ru"};
    // The message shows the bracketed form the user should type.
    QTest::newRow("IPv4 without brackets") << "ivan@192.0.2.1" << int(P::BadIPv4) << 5
                                           << QStringList{"ivan@[192.0.2.1]"};
    QTest::newRow("IPv6 without brackets") << "ivan@2001:db8::1" << int(P::IPv6WithoutBrackets)
                                           << 5 << QStringList{"ivan@[IPv6:2001:db8::1]"};
    // The row's name says what the invisible character at index 2 is; the message names it, gives
    // its code point and says what it follows.
    QTest::newRow("zero width space") << QString("iv​an@mail.ru") << int(P::Invisible) << 2
                                      << QStringList{"пробел нулевой ширины", "U+200B",
                                                     "после «iv»"};
    QTest::newRow("soft hyphen") << QString("ivan@ma­il.ru") << int(P::Invisible) << 7
                                 << QStringList{"мягкий перенос", "U+00AD", "после «ivan@ma»"};
    // At index 0 nothing comes before, so the message says the character stands at the very start.
    QTest::newRow("byte order mark first") << QChar(0xFEFF) + QString("ivan@mail.ru")
                                           << int(P::Invisible) << 0
                                           << QStringList{"U+FEFF", "в самом начале"};
    // Index 27 = 22 characters of "ivan.petrovich.sidorov" + "@" + "mail"; the message quotes only
    // the end of that text, after an ellipsis.
    QTest::newRow("long text before an invisible one")
        << QString("ivan.petrovich.sidorov@mail⁠.ru") << int(P::Invisible) << 27
        << QStringList{"соединитель слов", "после «…ch.sidorov@mail»"};
    // The message gives the code point U+E0041, though the character takes two QChars; its
    // position 4 is where the first QChar starts.
    QTest::newRow("tag character")
        << QString("ivan") + QString::fromUcs4(U"󠁁") + "@mail.ru" << int(P::Invisible)
        << 4 << QStringList{"U+E0041", "после «ivan»"};
}

// Kind is carried as int because the column is int; each expected word need only appear somewhere
// in the message, and on a failure the whole message is printed.
void TestMailboxRules::addressProblem()
{
    QFETCH(QString, address);
    QFETCH(int, kind);
    QFETCH(int, position);
    QFETCH(QStringList, words);
    const std::optional<FieldProblem> problem = EmailAddressProblem(address);
    QVERIFY(problem);
    QCOMPARE(int(problem->kind), kind);
    QCOMPARE(problem->position, position);
    for (const QString &word : words)
        QVERIFY2(problem->text.contains(word), qPrintable(problem->text));
}

// Server problem rows; positions are 0-based indexes into the server text, as for addresses.
void TestMailboxRules::serverProblem_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("position");
    QTest::addColumn<QStringList>("words");

    using P = FieldProblem;
    // Index 13 is the first port digit, after the 12 characters of "smtp.mail.ru" and the colon;
    // the message gives the range 1–65535.
    QTest::newRow("port 0") << "smtp.mail.ru:0" << int(P::PortOutOfRange) << 13
                            << QStringList{"0", "1–65535"};
    QTest::newRow("port 65536") << "smtp.mail.ru:65536" << int(P::PortOutOfRange) << 13
                                << QStringList{"65536", "1–65535"};
    // A six-digit port is reported as out of range, not as unreadable.
    QTest::newRow("port of six digits") << "pop.mail.ru:100000" << int(P::PortOutOfRange) << 12
                                        << QStringList{"100000"};
    QTest::newRow("port not a number") << "pop.mail.ru:pop3" << int(P::BadPort) << 12
                                       << QStringList{"«pop3»"};
    // The example server passed to ServerProblem is what the message offers here.
    QTest::newRow("no port after colon") << "smtp.mail.ru:" << int(P::NoPort) << 13
                                         << QStringList{"smtp.mail.ru:465"};
    QTest::newRow("no host") << ":25" << int(P::NoHost) << 0 << QStringList{"Перед «:»"};
    QTest::newRow("IPv6 without brackets") << "2001:db8::1" << int(P::IPv6WithoutBrackets) << 0
                                           << QStringList{"[2001:db8::1]"};
    // Without brackets a final ":995" cannot be told from an IPv6 piece, so the message only asks
    // for brackets.
    QTest::newRow("IPv6 and port without brackets")
        << "2001:db8::1:995" << int(P::IPv6WithoutBrackets) << 0 << QStringList{"скобках"};
    // Index 1 is the first character inside the bracket.
    QTest::newRow("bad IPv6 in brackets") << "[1::2::3]" << int(P::BadIPv6) << 1
                                          << QStringList{"IPv6"};
    QTest::newRow("octet over 255") << "256.1.1.1" << int(P::BadIPv4) << 0
                                    << QStringList{"«256.1.1.1»"};
    QTest::newRow("blank") << "smtp mail.ru" << int(P::Blank) << 4
                           << QStringList{"пробел", "после «smtp»"};
    // The second trailing dot, at index 13, is the extra one.
    QTest::newRow("two trailing dots") << "smtp.mail.ru.." << int(P::ExtraDot) << 13
                                       << QStringList{"после «smtp.mail.ru.»"};
    // An address typed in the server field: the @ at index 4 is reported as a bad character.
    QTest::newRow("an address") << "ivan@smtp.mail.ru" << int(P::BadCharacter) << 4
                                << QStringList{"«@»", "после «ivan»"};
    QTest::newRow("a URL") << "pop3://pop.mail.ru" << int(P::BadCharacter) << 4
                           << QStringList{"«pop3://»"};
    QTest::newRow("label too long") << QString(64, u'a') + ".ru" << int(P::LabelTooLong) << 0
                                    << QStringList{"64"};
    QTest::newRow("word joiner before the port")
        << QString("smtp.mail.ru⁠:25") << int(P::Invisible) << 12
        << QStringList{"соединитель слов", "U+2060", "после «smtp.mail.ru»"};
}

// Same checks as addressProblem, for ServerProblem with the same example server as in server().
void TestMailboxRules::serverProblem()
{
    QFETCH(QString, server);
    QFETCH(int, kind);
    QFETCH(int, position);
    QFETCH(QStringList, words);
    const std::optional<FieldProblem> problem = ServerProblem(server, "smtp.mail.ru:465");
    QVERIFY(problem);
    QCOMPARE(int(problem->kind), kind);
    QCOMPARE(problem->position, position);
    for (const QString &word : words)
        QVERIFY2(problem->text.contains(word), qPrintable(problem->text));
}

// Suggestions come from a table keyed by the exact domain; an empty smtp column means no
// suggestion is expected.
void TestMailboxRules::suggestedServers_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("smtp");
    QTest::addColumn<QString>("pop3");

    QTest::newRow("mail.ru") << "ivan@mail.ru"
                             << "smtp.mail.ru"
                             << "pop.mail.ru";
    // These domains share the mail.ru servers.
    for (const char *domain : {"bk.ru", "inbox.ru", "list.ru"})
        QTest::newRow(domain) << QStringLiteral("ivan@") + domain << "smtp.mail.ru"
                              << "pop.mail.ru";
    for (const char *domain : {"yandex.ru", "ya.ru"})
        QTest::newRow(domain) << QStringLiteral("ivan@") + domain << "smtp.yandex.ru"
                              << "pop.yandex.ru";
    QTest::newRow("rambler.ru") << "ivan@rambler.ru"
                                << "smtp.rambler.ru"
                                << "pop.rambler.ru";
    QTest::newRow("gmail.com") << "ivan@gmail.com"
                               << "smtp.gmail.com"
                               << "pop.gmail.com";
    // Here the SMTP and POP3 hosts do not share a domain.
    QTest::newRow("outlook.com") << "ivan@outlook.com"
                                 << "smtp-mail.outlook.com"
                                 << "outlook.office365.com";
    QTest::newRow("yahoo.com") << "ivan@yahoo.com"
                               << "smtp.mail.yahoo.com"
                               << "pop.mail.yahoo.com";
    // The domain is matched without regard to case, and the servers come back in lower case.
    QTest::newRow("capitals") << "Ivan@Mail.RU"
                              << "smtp.mail.ru"
                              << "pop.mail.ru";
    // The lookup goes through the IDNA form, which maps an ideographic full stop to ".".
    QTest::newRow("ideographic full stop") << "ivan@mail。ru"
                                           << "smtp.mail.ru"
                                           << "pop.mail.ru";
    // The @ inside the quoted local part does not split off the domain, so gmail.com is looked up.
    QTest::newRow("quoted local part with @") << "\"a@b\"@gmail.com"
                                              << "smtp.gmail.com"
                                              << "pop.gmail.com";
    QTest::newRow("unknown domain") << "ivan@example.org" << QString() << QString();
    QTest::newRow("Cyrillic domain not in the table") << "ivan@почта.рф" << QString() << QString();
    // Subdomains, look-alike suffixes and the provider name at the front all miss, so the lookup
    // is on the whole domain.
    QTest::newRow("a subdomain is another domain") << "ivan@corp.mail.ru" << QString() << QString();
    QTest::newRow("a domain ending alike") << "ivan@notmail.ru" << QString() << QString();
    QTest::newRow("provider name in front") << "ivan@mail.ru.example.com" << QString() << QString();
    QTest::newRow("no @") << "mail.ru" << QString() << QString();
    QTest::newRow("empty") << "" << QString() << QString();
}

// Checks the suggestion, if any, against the row; rows with an empty smtp column expect none.
void TestMailboxRules::suggestedServers()
{
    QFETCH(QString, address);
    QFETCH(QString, smtp);
    QFETCH(QString, pop3);
    const std::optional<ServerSuggestion> suggestion = SuggestedServers(address);
    // Whether a suggestion exists is read from the row's smtp column alone.
    QCOMPARE(suggestion.has_value(), !smtp.isEmpty());
    if (!suggestion)
        return;
    QCOMPARE(suggestion->smtpServer, smtp);
    QCOMPARE(suggestion->pop3Server, pop3);
    // Whatever is suggested passes the server check.
    QVERIFY(IsValidServer(suggestion->smtpServer));
    QVERIFY(IsValidServer(suggestion->pop3Server));
}

// Names already stored, with blanks around " Дом " on purpose, so that trimming is tested on the
// stored side too.
void TestMailboxRules::nameTaken_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("taken");

    const QStringList stored{"Работа", " Дом ", "ёж"};
    QTest::newRow("same") << "Работа" << stored << true;
    // Case is ignored for Cyrillic letters as well, and ё matches Ё.
    QTest::newRow("other case, Cyrillic") << "РАБОТА" << stored << true;
    QTest::newRow("ё and Ё") << "ЁЖ" << stored << true;
    // Blanks around either name are ignored: "дом  " matches " Дом ".
    QTest::newRow("blanks around either") << "дом  " << stored << true;
    // Only whole names match: a longer name or a prefix is not taken.
    QTest::newRow("a longer name") << "Работа 2" << stored << false;
    QTest::newRow("a part of a name") << "Раб" << stored << false;
    QTest::newRow("nothing stored") << "Работа" << QStringList() << false;
}

void TestMailboxRules::nameTaken()
{
    QFETCH(QString, name);
    QFETCH(QStringList, names);
    QFETCH(bool, taken);
    QCOMPARE(IsNameTaken(name, names), taken);
}

// Runs the cases with no application object created.
QTEST_APPLESS_MAIN(TestMailboxRules)
#include "tst_mailboxrules.moc"
