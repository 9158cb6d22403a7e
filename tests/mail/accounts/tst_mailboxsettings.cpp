// A mailbox's settings beyond the wizard's: where the port rule sends a connection, how the
// values are read back from the per-user store, and what removing a mailbox leaves.
#include "mail/accounts/MailboxSettings.h"
#include "mail/accounts/UserStore.h"
#include "platform/core/TRegIniFile.h"

#include <QTest>

using Mail::Security;
// Lets QFETCH and addColumn carry Security and MailProtocol values.
Q_DECLARE_METATYPE(Security)
Q_DECLARE_METATYPE(MailProtocol)

class TestMailboxSettings : public QObject
{
    Q_OBJECT

private slots:
    void endpoint_data();
    void endpoint();
    void unreadableServers_data();
    void unreadableServers();
    void securityTexts();
    void suggestionsCarryTheirPorts_data();
    void suggestionsCarryTheirPorts();
    void defaultsWhenAbsent();
    void storedValuesRoundTrip_data();
    void storedValuesRoundTrip();
    void handWrittenValues_data();
    void handWrittenValues();
    void updateKeepsTheOtherValues();
    void removedMailboxIsPassedOverAndItsNumberNotReused();
};

// The port rule: an understood security text wins; without one, 995 and 465 mean SSL, and every
// other port means STARTTLS, never plain. Without a port, the default follows the protocol and the
// security.
void TestMailboxSettings::endpoint_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("security");   // stored text; empty: absent
    QTest::addColumn<MailProtocol>("protocol");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<Security>("expected");
    const auto pop = MailProtocol::Pop3;
    const auto smtp = MailProtocol::Smtp;
    QTest::newRow("pop, no port") << "pop.mail.ru" << "" << pop << "pop.mail.ru" << 995 << Security::Ssl;
    QTest::newRow("smtp, no port") << "smtp.mail.ru" << "" << smtp << "smtp.mail.ru" << 465 << Security::Ssl;
    QTest::newRow("995") << "pop.mail.ru:995" << "" << pop << "pop.mail.ru" << 995 << Security::Ssl;
    QTest::newRow("465") << "smtp.mail.ru:465" << "" << smtp << "smtp.mail.ru" << 465 << Security::Ssl;
    QTest::newRow("110") << "pop.mail.ru:110" << "" << pop << "pop.mail.ru" << 110 << Security::StartTls;
    QTest::newRow("587") << "smtp.mail.ru:587" << "" << smtp << "smtp.mail.ru" << 587 << Security::StartTls;
    // An unknown port with no security text gets STARTTLS, not None.
    QTest::newRow("other port: never plain") << "mail.example.ru:2110" << "" << pop << "mail.example.ru" << 2110 << Security::StartTls;
    // With no port, the security decides the default: STARTTLS gives 110 for POP3, None gives 587
    // for SMTP, and no text gives 995 or 465.
    QTest::newRow("STARTTLS, no port") << "pop.mail.ru" << "STARTTLS" << pop << "pop.mail.ru" << 110 << Security::StartTls;
    QTest::newRow("None, no port, smtp") << "smtp.mail.ru" << "None" << smtp << "smtp.mail.ru" << 587 << Security::None;
    // The text is matched without regard to case ("ssl"), and it outweighs the port.
    QTest::newRow("SSL beats the port") << "localhost:4995" << "ssl" << pop << "localhost" << 4995 << Security::Ssl;
    QTest::newRow("None beats 995") << "pop.mail.ru:995" << "None" << pop << "pop.mail.ru" << 995 << Security::None;
    // Text that is not understood counts as absent, so port 110 decides.
    QTest::newRow("unknown text: the port") << "pop.mail.ru:110" << "TLS1.3" << pop << "pop.mail.ru" << 110 << Security::StartTls;
    // The host comes back without its brackets.
    QTest::newRow("IPv6 with port") << "[2001:db8::1]:995" << "" << pop << "2001:db8::1" << 995 << Security::Ssl;
    QTest::newRow("IPv6 without port") << "[::1]" << "" << smtp << "::1" << 465 << Security::Ssl;
    // Blanks around the server are dropped before it is split.
    QTest::newRow("blanks around") << " pop.mail.ru:110 " << "" << pop << "pop.mail.ru" << 110 << Security::StartTls;
}

void TestMailboxSettings::endpoint()
{
    QFETCH(QString, server);
    QFETCH(QString, security);
    QFETCH(MailProtocol, protocol);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(Security, expected);
    const std::optional<Mail::Endpoint> endpoint =
        ResolveEndpoint(server, SecurityFromText(security), protocol);
    QVERIFY(endpoint);
    QCOMPARE(endpoint->host, host);
    QCOMPARE(int(endpoint->port), port);
    QCOMPARE(endpoint->security, expected);
}

// Servers that cannot be split into a host and a port; ResolveEndpoint gives no endpoint for them.
void TestMailboxSettings::unreadableServers_data()
{
    QTest::addColumn<QString>("server");
    QTest::newRow("empty") << "";
    QTest::newRow("port only") << ":995";
    QTest::newRow("empty port") << "pop.mail.ru:";
    QTest::newRow("port 0") << "pop.mail.ru:0";
    QTest::newRow("port too large") << "pop.mail.ru:65536";
    QTest::newRow("port with a sign") << "pop.mail.ru:+995";
    QTest::newRow("unclosed bracket") << "[::1:995";
    QTest::newRow("junk after bracket") << "[::1]995";
}

void TestMailboxSettings::unreadableServers()
{
    QFETCH(QString, server);
    QVERIFY(!ResolveEndpoint(server, std::nullopt, MailProtocol::Pop3));
}

// Text and value convert both ways; reading ignores case and blanks, and empty text means no
// security.
void TestMailboxSettings::securityTexts()
{
    for (Security security : {Security::Ssl, Security::StartTls, Security::None})
        QCOMPARE(SecurityFromText(SecurityText(security)), std::optional<Security>(security));
    QCOMPARE(SecurityText(Security::Ssl), QString("SSL"));
    QCOMPARE(SecurityText(Security::StartTls), QString("STARTTLS"));
    QCOMPARE(SecurityText(Security::None), QString("None"));
    QCOMPARE(SecurityFromText(" starttls "), std::optional<Security>(Security::StartTls));
    QCOMPARE(SecurityFromText(""), std::optional<Security>());
}

// A suggestion may carry a port, and that port then decides the security by the rule of
// endpoint_data.
void TestMailboxSettings::suggestionsCarryTheirPorts_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("smtp");
    QTest::addColumn<QString>("pop");
    QTest::addColumn<Security>("smtpSecurity");
    QTest::newRow("mail.ru: the defaults") << "ivan@mail.ru" << "smtp.mail.ru" << "pop.mail.ru" << Security::Ssl;
    // The :587 is part of the suggested server, so it resolves to STARTTLS.
    QTest::newRow("outlook: submission port") << "ivan@outlook.com" << "smtp-mail.outlook.com:587"
                                               << "outlook.office365.com" << Security::StartTls;
}

void TestMailboxSettings::suggestionsCarryTheirPorts()
{
    QFETCH(QString, address);
    QFETCH(QString, smtp);
    QFETCH(QString, pop);
    QFETCH(Security, smtpSecurity);
    const std::optional<ServerSuggestion> suggestion = SuggestedServerSettings(address);
    QVERIFY(suggestion);
    QCOMPARE(suggestion->smtpServer, smtp);
    QCOMPARE(suggestion->pop3Server, pop);
    QCOMPARE(ResolveEndpoint(smtp, std::nullopt, MailProtocol::Smtp)->security, smtpSecurity);
    QCOMPARE(ResolveEndpoint(pop, std::nullopt, MailProtocol::Pop3)->security, Security::Ssl);
    QVERIFY(!SuggestedServerSettings("ivan@example.org"));
}

// A mailbox stored without settings reads back as default settings, which keep mail on the server
// and log in with the address. The mailbox just stored is taken to be the last one listed.
void TestMailboxSettings::defaultsWhenAbsent()
{
    const qint64 number = StoreMailbox({"Работа", "", "ivan@mail.ru", "smtp.mail.ru", "pop.mail.ru"});
    const MailboxSettings settings = ReadMailboxSettings(number);
    QCOMPARE(settings, MailboxSettings());
    QVERIFY(settings.leaveOnServer);
    QCOMPARE(LoginOf(ReadMailboxes().back(), settings), QString("ivan@mail.ru"));
}

// Round-trip rows: every value set, only one security set, and all defaults.
void TestMailboxSettings::storedValuesRoundTrip_data()
{
    QTest::addColumn<MailboxSettings>("settings");
    MailboxSettings full;
    full.login = "ivan.petrov";
    full.popSecurity = Security::StartTls;
    full.smtpSecurity = Security::None;
    full.leaveOnServer = false;
    full.trustedCertificate = "4E:BC:ED:DB";
    QTest::newRow("every value") << full;
    MailboxSettings partial;
    partial.smtpSecurity = Security::Ssl;
    // popSecurity stays unset and must read back unset, leaving it to the port rule.
    QTest::newRow("one security, the other by port") << partial;
    QTest::newRow("defaults") << MailboxSettings();
}

// The mailbox's own values and its settings are written separately; writing the settings must not
// change the mailbox.
void TestMailboxSettings::storedValuesRoundTrip()
{
    QFETCH(MailboxSettings, settings);
    const Mailbox mailbox{"Работа", "Иван", "ivan@mail.ru", "smtp.mail.ru", "pop.mail.ru"};
    const qint64 number = StoreMailbox(mailbox);
    StoreMailboxSettings(number, settings);
    QCOMPARE(ReadMailboxSettings(number), settings);
    // The wizard's values stay as they were.
    QCOMPARE(ReadMailboxes().back(), mailbox);
}

// Values written straight into the store rather than by StoreMailboxSettings; only "0" turns
// leaving mail on the server off.
void TestMailboxSettings::handWrittenValues_data()
{
    QTest::addColumn<QString>("leave");
    QTest::addColumn<bool>("keeps");
    QTest::newRow("0 deletes") << "0" << false;
    QTest::newRow("1 keeps") << "1" << true;
    QTest::newRow("anything else keeps") << "нет" << true;
    QTest::newRow("empty keeps") << "" << true;
}

void TestMailboxSettings::handWrittenValues()
{
    QFETCH(QString, leave);
    QFETCH(bool, keeps);
    const qint64 number = StoreMailbox({"Дом", "", "a@mail.ru", "smtp.mail.ru", "pop.mail.ru"});
    TRegIniFile store(UserStore::RootKey);
    UserStore::OpenProgramKey(store);
    // Each mailbox's values sit in a subsection named by its number under the mailboxes section.
    const QString section = UserStore::MailboxesSection + "\\" + QString::number(number);
    store.WriteString(section, UserStore::LeaveOnServerValue, leave);
    // Lower-case security text written by hand is read back as well.
    store.WriteString(section, UserStore::POPSecurityValue, "starttls");
    QCOMPARE(ReadMailboxSettings(number).leaveOnServer, keeps);
    QCOMPARE(ReadMailboxSettings(number).popSecurity, std::optional<Security>(Security::StartTls));
}

// UpdateMailbox finds the mailbox by number; it replaces the mailbox's own values and leaves the
// stored login alone.
void TestMailboxSettings::updateKeepsTheOtherValues()
{
    const qint64 number = StoreMailbox({"Старое", "", "a@mail.ru", "smtp.mail.ru", "pop.mail.ru"});
    MailboxSettings settings;
    settings.login = "a";
    StoreMailboxSettings(number, settings);
    Mailbox edited{"Новое", "Ник", "b@mail.ru", "smtp.mail.ru:587", "pop.mail.ru:110"};
    edited.number = number;
    UpdateMailbox(edited);
    bool found = false;
    for (const Mailbox &mailbox : ReadMailboxes()) {
        if (mailbox.number == number) {
            QCOMPARE(mailbox, edited);
            found = true;
        }
    }
    QVERIFY(found);
    QCOMPARE(ReadMailboxSettings(number).login, QString("a"));
}

// Numbers go on from the last one handed out, even after that mailbox is removed. With first = N
// and last = N + 1, the next is N + 2 = last + 1, and after more removals the next is N + 3.
void TestMailboxSettings::removedMailboxIsPassedOverAndItsNumberNotReused()
{
    const qint64 first = StoreMailbox({"Первый", "", "a@mail.ru", "smtp.mail.ru", "pop.mail.ru"});
    const qint64 last = StoreMailbox({"Последний", "", "b@mail.ru", "smtp.mail.ru", "pop.mail.ru"});
    MailboxSettings settings;
    settings.trustedCertificate = "AA:BB";
    StoreMailboxSettings(last, settings);
    StoreMailboxSettings(first, settings);
    RemoveMailboxEntry(last);
    for (const Mailbox &mailbox : ReadMailboxes())
        QVERIFY(mailbox.number != last);
    // The removed mailbox's settings read back as defaults, so its section is gone with it.
    QCOMPARE(ReadMailboxSettings(last).trustedCertificate, QString());
    const std::vector<Mailbox> remaining = ReadMailboxes();
    QVERIFY(std::any_of(remaining.begin(), remaining.end(),
                        [&](const Mailbox &mailbox) { return mailbox.number == first; }));
    // Its section is gone from the store; the other's is whole.
    TRegIniFile store(UserStore::RootKey);
    UserStore::OpenProgramKey(store);
    // The subsections are read again at each call, so each check sees the store as it is then.
    const auto sections = [&store] { return store.ReadSubSections(UserStore::MailboxesSection); };
    QVERIFY(!sections().contains(QString::number(last)));
    QVERIFY(sections().contains(QString::number(first)));
    QCOMPARE(ReadMailboxSettings(first).trustedCertificate, QString("AA:BB"));
    // Its mail folder may still be on disk: a new mailbox never takes its number, nor does one
    // after a removal of a mailbox older than the last.
    const qint64 next = StoreMailbox({"Новый", "", "c@mail.ru", "smtp.mail.ru", "pop.mail.ru"});
    // The number of the removed last mailbox is skipped, not reused.
    QCOMPARE(next, last + 1);
    RemoveMailboxEntry(next);
    RemoveMailboxEntry(first);
    QVERIFY(!sections().contains(QString::number(first)));
    QVERIFY(!sections().contains(QString::number(next)));
    // Every stored mailbox is now removed, yet the count still goes on from next.
    QCOMPARE(StoreMailbox({"Ещё", "", "d@mail.ru", "smtp.mail.ru", "pop.mail.ru"}), next + 1);
    QCOMPARE(LastMailboxNumber(), next + 1);
}

// Runs the cases with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestMailboxSettings)
#include "tst_mailboxsettings.moc"
