// Our Maildir++ read and changed by another program: dovecot (doveadm against the test
// harness's dovecot, pointed at our mailbox) must see our messages, folders and flags, and
// what it changes must reach our index.
#include "MailServers.h"
#include "TestSummarizer.h"
#include "mail/store/MailStore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace Mail;

namespace {

// Every message shares one body and one date; only the subject and the Message-ID built from it
// differ.
QByteArray message(const QByteArray &subject)
{
    return "From: ivan@example.org\nTo: me@example.org\nSubject: " + subject +
           "\nDate: Mon, 01 Jan 2024 10:00:00 +0000\nMessage-ID: <" + subject +
           "@example.org>\nContent-Type: text/plain; charset=utf-8\n\nПривет\n";
}

// A null job counts as failure; otherwise it spins the event loop for up to 60 s.
bool finish(StoreJob *job)
{
    return job && QTest::qWaitFor([job] { return job->isFinished(); }, 60000);
}

// "mailbox subject flags" lines, flags reduced to the ones a Maildir file name carries.
QStringList normalised(const QString &mailbox, const QString &subject, QStringList flags)
{
    flags.removeAll(QStringLiteral("\\Recent"));
    // Sorting makes the line order-independent. INBOX, replied, [\Seen, \Answered] gives "INBOX
    // replied \Answered,\Seen", and no flags leaves a trailing space, as in "INBOX fresh ".
    flags.sort();
    return {mailbox + QLatin1Char(' ') + subject + QLatin1Char(' ') + flags.join(QLatin1Char(','))};
}

} // namespace

// The slots run in declaration order on state built once in initTestCase, so the second test
// starts from what the first only read.
class TestMaildirInterop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dovecotSeesOurMessagesAndFlags();
    void dovecotsChangesReachTheIndex();

private:
    QString doveadm(const QStringList &arguments);
    QStringList dovecotView();
    QStringList indexView();

    MailServers m_servers;
    QTemporaryDir m_dir;
    std::unique_ptr<MailStore> m_store;
    // Subject to store id from deliver, used later to change flags.
    QHash<QString, qint64> m_ids;
};

void TestMaildirInterop::initTestCase()
{
    QVERIFY2(m_servers.start(), qPrintable(m_servers.errorString()));
    m_store = std::make_unique<MailStore>(m_dir.path(), &summarizeForTests);
    QVERIFY(m_store->open().ok());
    QVERIFY(m_store->ensureMailbox(1).ok());
    // Five inbox messages start unflagged; the lines below give each its own flag state.
    for (const char *subject : {"fresh", "read", "replied", "flagged", "binned"})
        m_ids.insert(subject, m_store->deliver(1, Folder::Inbox, message(subject)).value);
    m_ids.insert("sent",
                 m_store->deliver(1, Folder::Sent, message("sent"), MaildirFlags("S")).value);
    m_ids.insert("draft",
                 m_store->deliver(1, Folder::Drafts, message("draft"), MaildirFlags("S")).value);
    QVERIFY(m_store->setSeen(m_ids["read"], true).ok());
    QVERIFY(m_store->setSeen(m_ids["replied"], true).ok());
    QVERIFY(m_store->setReplied(m_ids["replied"]).ok());
    QVERIFY(m_store->setFlagged(m_ids["flagged"], true).ok());
    // The Trash message keeps no flags.
    QVERIFY(m_store->moveToFolder(m_ids["binned"], Folder::Trash).ok());

    // The harness's user reads our mailbox as its Maildir, owned as dovecot's mail user.
    const QString ours = m_dir.path() + QStringLiteral("/Mail/1");
    // The harness's Maildir is replaced by a symlink to mailbox 1, so the external server works on
    // the store's own files.
    QVERIFY(QDir(m_servers.maildir()).removeRecursively());
    QVERIFY(QFile::link(ours, m_servers.maildir()));
    // Ownership goes to the mail user named by the harness so that server can rename and delete
    // files.
    QCOMPARE(QProcess::execute(QStringLiteral("chown"),
                               {QStringLiteral("-R"),
                                m_servers.value(QStringLiteral("MAILTEST_MAIL_OWNER")), ours}),
             0);
    // Others get traverse and read rights on the temporary root so the mail user can reach the
    // mailbox below it.
    QFile::setPermissions(m_dir.path(), QFile::permissions(m_dir.path()) | QFileDevice::ExeOther |
                                            QFileDevice::ReadOther);
}

QString TestMaildirInterop::doveadm(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("doveadm"),
                  QStringList{QStringLiteral("-c"), m_servers.dovecotConfig()} + arguments);
    // A failure or timeout only logs stderr, and whatever stdout there is still comes back. A
    // broken call therefore shows up as a mismatched view rather than a stop.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        qWarning() << "doveadm" << arguments << process.readAllStandardError();
    return QString::fromUtf8(process.readAllStandardOutput());
}

QStringList TestMaildirInterop::dovecotView()
{
    const QString out =
        doveadm({QStringLiteral("fetch"), QStringLiteral("-u"), m_servers.user(),
                 QStringLiteral("mailbox flags hdr.subject"), QStringLiteral("all")});
    QStringList view;
    // The fetch output is split into per-message records on form-feed characters.
    for (const QString &record : out.split(QStringLiteral("\f"), Qt::SkipEmptyParts)) {
        QString mailbox, subject;
        QStringList flags;
        for (const QString &line : record.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // The offsets 9, 13 and 6 are the lengths of the matched prefixes.
            if (line.startsWith(QLatin1String("mailbox: ")))
                mailbox = line.mid(9);
            else if (line.startsWith(QLatin1String("hdr.subject: ")))
                subject = line.mid(13);
            else if (line.startsWith(QLatin1String("flags:")))
                flags = line.mid(6).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        }
        if (!mailbox.isEmpty())
            view += normalised(mailbox, subject, flags);
    }
    view.sort();
    return view;
}

QStringList TestMaildirInterop::indexView()
{
    // Maps the store's folder column to mailbox names; an empty folder is INBOX.
    static const QHash<QString, QString> names{
        {QString(), QStringLiteral("INBOX")},
        {QStringLiteral(".Sent"), QStringLiteral("Sent")},
        {QStringLiteral(".Drafts"), QStringLiteral("Drafts")},
        {QStringLiteral(".Trash"), QStringLiteral("Trash")},
        {QStringLiteral(".Outbox"), QStringLiteral("Outbox")}};
    static const QHash<QChar, QString> letters{{u'S', QStringLiteral("\\Seen")},
                                               {u'R', QStringLiteral("\\Answered")},
                                               {u'F', QStringLiteral("\\Flagged")},
                                               {u'T', QStringLiteral("\\Deleted")},
                                               {u'D', QStringLiteral("\\Draft")}};
    // A separately named connection reads index.sqlite directly. If it cannot open, the view comes
    // back empty and the comparison fails.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("view"));
    db.setDatabaseName(m_dir.path() + QStringLiteral("/Mail/index.sqlite"));
    QStringList view;
    if (db.open()) {
        QSqlQuery query(db);
        query.exec(QStringLiteral("SELECT folder, subject, flags FROM messages"));
        while (query.next()) {
            QStringList flags;
            for (const QChar letter : query.value(2).toString())
                flags << letters.value(letter);
            view += normalised(names.value(query.value(0).toString()), query.value(1).toString(),
                               flags);
        }
    }
    // The handle is released before removeDatabase, which Qt expects while no copy of the
    // connection is still in use.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("view"));
    view.sort();
    return view;
}

void TestMaildirInterop::dovecotSeesOurMessagesAndFlags()
{
    // Both sides must produce this same sorted list, so each agrees with the flags set in
    // initTestCase.
    const QStringList expected{
        "Drafts draft \\Seen", "INBOX flagged \\Flagged",         "INBOX fresh ",
        "INBOX read \\Seen",   "INBOX replied \\Answered,\\Seen", "Sent sent \\Seen",
        "Trash binned "};
    QCOMPARE(dovecotView(), expected);
    QCOMPARE(indexView(), expected);
}

void TestMaildirInterop::dovecotsChangesReachTheIndex()
{
    const QString user = m_servers.user();
    // Flags are added to one message and removed from another, Trash is emptied and Drafts is
    // moved into Sent, all from outside the store.
    doveadm({"flags", "add", "-u", user, "\\Seen \\Answered", "mailbox", "INBOX", "header",
             "subject", "fresh"});
    doveadm(
        {"flags", "remove", "-u", user, "\\Seen", "mailbox", "INBOX", "header", "subject", "read"});
    doveadm({"expunge", "-u", user, "mailbox", "Trash", "all"});
    doveadm({"move", "-u", user, "Sent", "mailbox", "Drafts", "all"});
    const QStringList seenByDovecot = dovecotView();
    QVERIFY2(seenByDovecot.contains("INBOX fresh \\Answered,\\Seen"),
             qPrintable(seenByDovecot.join(" / ")));
    QVERIFY(seenByDovecot.contains("Sent draft \\Seen"));

    // A sync of each folder lets the index pick up renamed, removed and moved files.
    for (Folder folder : {Folder::Inbox, Folder::Sent, Folder::Drafts, Folder::Trash}) {
        StoreJob *job = m_store->startFolderSync(1, folder);
        QVERIFY(finish(job));
        QVERIFY2(job->error().ok(), qPrintable(job->error().message()));
    }
    QCOMPARE(indexView(), seenByDovecot);
    // Our own next change goes through dovecot's renamed file.
    QVERIFY(m_store->setSeen(m_ids["read"], true).ok());
    QVERIFY(dovecotView().contains("INBOX read \\Seen"));
}

QTEST_GUILESS_MAIN(TestMaildirInterop)
#include "tst_maildirinterop.moc"
