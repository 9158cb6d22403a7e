/*
 * Qt tests for replies and forwards: SubjectPrefix rewrites subjects, and ReplyBuilder's reply,
 * replyAll and forward turn an OriginalMessage plus the user's own mailbox into an
 * OutgoingMessage. sampleOriginal gives one message that each test copies and alters, and kSelf
 * stands for the user so the tests can check the user is left out of the recipients. The tests
 * cover who gets addressed, the attribution line and quoting of the body, how References grows and
 * stays capped at kMaxReferences, and the header block and attachments a forward carries.
 */
#include "mail/compose/ReplyBuilder.h"
#include "mail/compose/SubjectPrefix.h"

#include <QtTest>

using namespace Mail;

namespace {

OutgoingAddress mbox(const QString &name, const QString &address)
{
    return {name, address};
}

// The user's mailbox; it is passed to every builder call and listed in the sample's To, so
// reply-all has to remove it.
const OutgoingAddress kSelf = mbox(QStringLiteral("Я Сам"), QStringLiteral("me@example.ru"));

OriginalMessage sampleOriginal()
{
    OriginalMessage original;
    original.from = mbox(QStringLiteral("Иван Петров"), QStringLiteral("ivan@example.ru"));
    original.to = {kSelf, mbox(QStringLiteral("Ольга"), QStringLiteral("olga@example.ru"))};
    original.cc = {mbox(QString(), QStringLiteral("boss@example.ru"))};
    original.subject = QStringLiteral("Отчёт за декабрь");
    // Local time, so the attribution and forward header show 10:15 with no offset conversion.
    original.date = QDateTime(QDate(2026, 12, 12), QTime(10, 15), Qt::LocalTime);
    original.messageId = QStringLiteral("orig@example.ru");
    original.references = {QStringLiteral("first@example.ru"), QStringLiteral("second@example.ru")};
    // The body holds an earlier quote and a "-- " signature separator. The reply test expects
    // quoting to stop at the separator, while the forward test expects the body in full.
    original.text = QStringLiteral("Добрый день.\n\n> старая цитата\nОтчёт во вложении.\n-- \nИван\n");
    return original;
}

// Only address strings are compared, so display names do not affect the recipient checks.
QStringList addressesOf(const QList<OutgoingAddress> &list)
{
    QStringList out;
    for (const OutgoingAddress &a : list)
        out.append(a.address);
    return out;
}

} // namespace

class TestReplyBuilder : public QObject {
    Q_OBJECT
private slots:
    void subjectPrefixes_data();
    void subjectPrefixes();
    void replyRecipients_data();
    void replyRecipients();
    void replyQuotesUnderAttribution();
    void referencesAppendAndStayBounded();
    void forwardCarriesHeadersTextAndAttachments();
};

void TestReplyBuilder::subjectPrefixes_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("forward");

    QTest::newRow("plain") << "Отчёт" << "Re: Отчёт" << "Fwd: Отчёт";
    QTest::newRow("already re") << "Re: Отчёт" << "Re: Отчёт" << "Fwd: Re: Отчёт";
    // Repeated reply prefixes in any case, with or without a space, collapse to one "Re: ", while
    // forwarding keeps the subject untouched.
    QTest::newRow("re re RE") << "Re: RE: re:Отчёт" << "Re: Отчёт" << "Fwd: Re: RE: re:Отчёт";
    QTest::newRow("numbered") << "Re[2]: Отчёт" << "Re: Отчёт" << "Fwd: Re[2]: Отчёт";
    // Numbered and Russian reply prefixes are stripped as well.
    QTest::newRow("russian") << "Ответ: Отв: Отчёт" << "Re: Отчёт" << "Fwd: Ответ: Отв: Отчёт";
    // Forward prefixes are stripped only when forwarding; a reply keeps them after its own "Re: ".
    QTest::newRow("forwarded") << "Fwd: FW: Отчёт" << "Re: Fwd: FW: Отчёт" << "Fwd: Отчёт";
    QTest::newRow("empty") << "" << "Re: " << "Fwd: ";
    // A word that merely begins with Re is not a prefix and is kept.
    QTest::newRow("word starting with re") << "Reply needed" << "Re: Reply needed" << "Fwd: Reply needed";
}

void TestReplyBuilder::subjectPrefixes()
{
    QFETCH(QString, subject);
    QFETCH(QString, reply);
    QFETCH(QString, forward);
    QCOMPARE(SubjectPrefix::forReply(subject), reply);
    QCOMPARE(SubjectPrefix::forForward(subject), forward);
    // Replying to a reply's subject yields the same subject, so prefixes never pile up.
    QCOMPARE(SubjectPrefix::forReply(SubjectPrefix::forReply(subject)), reply);
}

void TestReplyBuilder::replyRecipients_data()
{
    QTest::addColumn<bool>("all");
    QTest::addColumn<QStringList>("replyTo");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QStringList>("to");
    QTest::addColumn<QStringList>("cc");
    QTest::addColumn<QStringList>("expectedTo");
    QTest::addColumn<QStringList>("expectedCc");

    const QStringList noOne;
    // The first To address differs from kSelf only in case, and the second address appears in both
    // To and Cc. Reply-all must therefore drop the user ignoring case and list the shared address
    // once.
    const QStringList to = {"ME@example.ru", "olga@example.ru", "ivan@example.ru"};
    const QStringList cc = {"boss@example.ru", "olga@example.ru"};
    QTest::newRow("reply to sender") << false << noOne << "ivan@example.ru" << to << cc
                                     << QStringList{"ivan@example.ru"} << noOne;
    QTest::newRow("reply to reply-to") << false << QStringList{"list@example.ru"} << "ivan@example.ru"
                                       << to << cc << QStringList{"list@example.ru"} << noOne;
    QTest::newRow("reply all without self and duplicates")
        << true << noOne << "ivan@example.ru" << to << cc << QStringList{"ivan@example.ru"}
        << QStringList{"olga@example.ru", "boss@example.ru"};
    // With Reply-To set, To holds only the Reply-To address. The remaining original recipients,
    // minus the user, go to Cc in their original order.
    QTest::newRow("reply all with reply-to") << true << QStringList{"list@example.ru"} << "ivan@example.ru"
                                             << to << noOne << QStringList{"list@example.ru"}
                                             << QStringList{"olga@example.ru", "ivan@example.ru"};
    // Replying to the user's own sent message addresses its To instead of sending back to the
    // user.
    QTest::newRow("reply to own sent message") << false << noOne << "me@example.ru"
                                               << QStringList{"olga@example.ru"} << noOne
                                               << QStringList{"olga@example.ru"} << noOne;
}

void TestReplyBuilder::replyRecipients()
{
    QFETCH(bool, all);
    QFETCH(QStringList, replyTo);
    QFETCH(QString, from);
    QFETCH(QStringList, to);
    QFETCH(QStringList, cc);
    QFETCH(QStringList, expectedTo);
    QFETCH(QStringList, expectedCc);

    OriginalMessage original = sampleOriginal();
    original.from = mbox(QString(), from);
    original.replyTo.clear();
    original.to.clear();
    original.cc.clear();
    for (const QString &a : replyTo)
        original.replyTo.append(mbox(QString(), a));
    for (const QString &a : to)
        original.to.append(mbox(QString(), a));
    for (const QString &a : cc)
        original.cc.append(mbox(QString(), a));

    const OutgoingMessage reply = all ? ReplyBuilder::replyAll(original, kSelf) : ReplyBuilder::reply(original, kSelf);
    QCOMPARE(addressesOf(reply.to), expectedTo);
    QCOMPARE(addressesOf(reply.cc), expectedCc);
    QVERIFY(reply.bcc.isEmpty());
    QCOMPARE(reply.from.address, kSelf.address);
}

void TestReplyBuilder::replyQuotesUnderAttribution()
{
    const OutgoingMessage reply = ReplyBuilder::reply(sampleOriginal(), kSelf);
    QCOMPARE(reply.subject, QStringLiteral("Re: Отчёт за декабрь"));
    QCOMPARE(reply.inReplyTo, QStringLiteral("orig@example.ru"));
    // Two empty lines come before an attribution with the date as dd.MM.yyyy hh:mm. Plain lines
    // get "> ", lines already quoted get a bare ">" and empty lines become ">". Everything from
    // the "-- " line on is left out.
    const QString expected = QStringLiteral("\n\n12.12.2026 10:15, Иван Петров пишет:\n"
                                            "> Добрый день.\n"
                                            ">\n"
                                            ">> старая цитата\n"
                                            "> Отчёт во вложении.\n");
    QCOMPARE(reply.text, expected);

    OriginalMessage noName = sampleOriginal();
    noName.from.name.clear();
    noName.date = QDateTime();
    // Without a name the bare address stands in, and without a valid date the attribution has no
    // date part.
    QVERIFY(ReplyBuilder::reply(noName, kSelf).text.startsWith(QStringLiteral("\n\nivan@example.ru пишет:\n> ")));
}

void TestReplyBuilder::referencesAppendAndStayBounded()
{
    OriginalMessage original = sampleOriginal();
    // The original's references are kept in order, with its own Message-ID appended.
    QCOMPARE(ReplyBuilder::reply(original, kSelf).references,
             QStringList({"first@example.ru", "second@example.ru", "orig@example.ru"}));

    original.references.clear();
    // 50 references plus the parent exceed the cap. The checks below show that the first reference
    // is kept, the parent ends the list and the newest old reference sits just before it.
    for (int i = 0; i < 50; ++i)
        original.references.append(QStringLiteral("id%1@example.ru").arg(i));
    const QStringList refs = ReplyBuilder::reply(original, kSelf).references;
    QCOMPARE(refs.size(), ReplyBuilder::kMaxReferences);
    QCOMPARE(refs.first(), QStringLiteral("id0@example.ru"));   // the thread's root stays
    QCOMPARE(refs.last(), QStringLiteral("orig@example.ru"));   // the parent is last
    QCOMPARE(refs.at(refs.size() - 2), QStringLiteral("id49@example.ru"));

    original.references = {QStringLiteral("orig@example.ru")};  // no duplicate of the parent
    QCOMPARE(ReplyBuilder::reply(original, kSelf).references, QStringList{"orig@example.ru"});
}

void TestReplyBuilder::forwardCarriesHeadersTextAndAttachments()
{
    // Only bytes and a file name are given, yet the test expects application/pdf as the MIME type.
    const QList<OutgoingAttachment> attachments = {
        OutgoingAttachment::fromData("%PDF-1.4", QStringLiteral("Отчёт.pdf"))};
    const OutgoingMessage forward = ReplyBuilder::forward(sampleOriginal(), kSelf, attachments);
    QCOMPARE(forward.subject, QStringLiteral("Fwd: Отчёт за декабрь"));
    // A forward starts with no recipients.
    QVERIFY(forward.to.isEmpty());
    QCOMPARE(forward.attachments.size(), 1);
    QCOMPARE(forward.attachments.first().fileName, QStringLiteral("Отчёт.pdf"));
    QCOMPARE(forward.attachments.first().mimeType, QByteArray("application/pdf"));
    // The header block is checked line by line: Russian labels, the date in the same form as the
    // reply attribution, and a nameless address shown bare.
    const QStringList lines = forward.text.split(QLatin1Char('\n'));
    QVERIFY(lines.contains(QStringLiteral("Тема: Отчёт за декабрь")));
    QVERIFY(lines.contains(QStringLiteral("Дата: 12.12.2026 10:15")));
    QVERIFY(lines.contains(QStringLiteral("От: Иван Петров <ivan@example.ru>")));
    QVERIFY(lines.contains(QStringLiteral("Кому: Я Сам <me@example.ru>, Ольга <olga@example.ru>")));
    QVERIFY(lines.contains(QStringLiteral("Копия: boss@example.ru")));
    QVERIFY(forward.text.endsWith(sampleOriginal().text));   // unquoted, signature included
}

QTEST_GUILESS_MAIN(TestReplyBuilder)
#include "tst_replybuilder.moc"
