/*
 * Exercises MailStore end to end inside a fresh temporary directory. Each test opens a store with
 * summarizeForTests and acts through its API, or touches files and the SQLite index directly as
 * another program would. It then checks the files on disk and the index through a separate
 * read-only connection. Background work comes back as StoreJob objects, which finish() waits for,
 * including handlers that restart them. Crash and full-disk cases run the delivery in a forked
 * child that leaves with _exit, so the parent inspects only what reached the disk.
 */
#include "TestSummarizer.h"

#include "mail/store/Delivery.h"
#include "mail/store/IndexSchema.h"
#include "mail/store/MailStore.h"
#include "mail/store/MaildirName.h"
#include "mail/store/UidlFile.h"

#include <QDir>
#include <QDirIterator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Mail;

Q_DECLARE_METATYPE(Mail::DeliveryStep)

namespace {

// Subject and Message-ID both come from subject, so tests find rows by subject. The From display
// name is Cyrillic, so the index must carry it into from_name as Unicode.
QByteArray message(const QByteArray &subject, const QByteArray &body = "Hello\n")
{
    return "From: \"Иван\" <ivan@example.org>\nTo: me@example.org\nSubject: " + subject
        + "\nDate: Mon, 01 Jan 2024 10:00:00 +0000\nMessage-ID: <" + subject + "@example.org>\n\n" + body;
}

// Reads the index as a list model does: its own connection, the documented view only.
class IndexReader
{
public:
    // The static counter gives each reader its own connection name, so readers alive at once never
    // share a connection. The read-only option keeps the tests from changing the index through a
    // reader.
    explicit IndexReader(const QString &path) : m_name(QStringLiteral("reader-%1").arg(++s_count))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        db.open();
    }
    // Removing the connection when the reader goes lets later readers or raw connections open the
    // same file under other names.
    ~IndexReader() { QSqlDatabase::removeDatabase(m_name); }

    // Both column and where are pasted into the SQL as given, so callers pass expressions such as
    // "mailbox || '/' || folder" or whole conditions. Ordering by the same column makes the
    // comparisons independent of insertion order.
    QVariantList column(const QString &column, const QString &where = QStringLiteral("1")) const
    {
        QSqlQuery query(QSqlDatabase::database(m_name));
        query.exec(QStringLiteral("SELECT %1 FROM messages WHERE %2 ORDER BY %1").arg(column, where));
        QVariantList values;
        while (query.next())
            values << query.value(0);
        return values;
    }
    // Counts rows by fetching their ids; the default condition "1" selects every row.
    int count(const QString &where = QStringLiteral("1")) const { return column(QStringLiteral("id"), where).size(); }

private:
    QString m_name;
    static inline int s_count = 0;
};

// Returns bare file names, hidden ones included, sorted so comparisons do not depend on directory
// order.
QStringList filesIn(const QString &dir)
{
    QStringList names;
    QDirIterator it(dir, QDir::Files | QDir::Hidden);
    while (it.hasNext())
        names << it.next().section(QLatin1Char('/'), -1);
    names.sort();
    return names;
}

// Waits until the job is done and its queued finished() handlers ran (which may restart it).
bool finish(StoreJob *job)
{
    // Up to three rounds, each waiting up to 120 s. Once the job reports finished, processEvents
    // runs its queued handlers; if one of them restarted the job, the next round waits again.
    // Returns false on a timeout or if the job is still unfinished after the third round.
    for (int round = 0; round < 3; ++round) {
        if (!QTest::qWaitFor([job] { return job->isFinished(); }, 120000))
            return false;
        QCoreApplication::processEvents();
        if (job->isFinished())
            return true;
    }
    return false;
}

// Directory times come from a coarse clock: a change in the same tick as the one before would
// leave the time as it was. Waits until a new file gets a later time than `directory` has.
bool waitForFileClockToPass(const QString &directory)
{
    // The probe is rewritten on each poll. It is removed only once its time is later, since &&
    // skips the removal otherwise. The wait gives up after 5 s.
    const QDateTime last = QFileInfo(directory).lastModified();
    const QString probe = QDir::tempPath() + QStringLiteral("/tesk-clock-probe");
    return QTest::qWaitFor([&] {
        QFile file(probe);
        file.open(QIODevice::WriteOnly);
        file.close();
        return QFileInfo(probe).lastModified() > last && QFile::remove(probe);
    }, 5000);
}

} // namespace

class TestMailStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void deliveredMessageIsIndexedAndReadable();
    void flagsTravelInFileNames_data();
    void flagsTravelInFileNames();
    void movesRemovesAndSendErrors();
    void syncFollowsExternalChanges();
    void startAfterCleanCloseLooksOnlyAtFoldersOthersChanged();
    void indexIsRebuiltWhenMissingDamagedOrOld_data();
    void indexIsRebuiltWhenMissingDamagedOrOld();
    void rebuildOfALargeFolderIndexesEachFileOnce();
    void uidlsSurviveRebuildAndForgetting();
    void crashAtEachDeliveryStepLeavesMessagesOnce_data();
    void crashAtEachDeliveryStepLeavesMessagesOnce();
    void fullDiskLeavesNothingBehind();
    void staleTemporariesAreRemoved();
    void importsMboxAndMaildir();
    void removingAMailboxKeepsOrDeletesItsFiles();

private:
    std::unique_ptr<MailStore> openStore();
    // Mailbox numbers map straight to directories under Mail/; mailbox 3, for example, is
    // <temp>/Mail/3.
    QString mailboxDir(int mailbox) const { return m_dir->path() + QStringLiteral("/Mail/%1").arg(mailbox); }
    QString indexPath() const { return m_dir->path() + QStringLiteral("/Mail/index.sqlite"); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestMailStore::init()
{
    // Runs before each test function, so no files or index carry over from an earlier test.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestMailStore::cleanup()
{
    // Resetting deletes the directory together with everything the test left in it.
    m_dir.reset();
}

std::unique_ptr<MailStore> TestMailStore::openStore()
{
    // Errors from open are only logged, so a store that did not open shows up as failures in the
    // test's own checks.
    auto store = std::make_unique<MailStore>(m_dir->path(), &summarizeForTests);
    const StoreError error = store->open();
    if (!error.ok())
        qWarning() << error.message();
    return store;
}

void TestMailStore::deliveredMessageIsIndexedAndReadable()
{
    auto store = openStore();
    QVERIFY(store->ensureMailbox(1).ok());
    // ensureMailbox must create cur/, new/ and tmp/ plus a maildirfolder marker in each of the
    // four subfolders, and no marker in the mailbox root.
    for (const QString folder : {".Outbox", ".Sent", ".Drafts", ".Trash"}) {
        for (const char *sub : {"cur", "new", "tmp"})
            QVERIFY(QFileInfo(mailboxDir(1) + "/" + folder + "/" + sub).isDir());
        QVERIFY(QFileInfo::exists(mailboxDir(1) + "/" + folder + "/maildirfolder"));
    }
    QVERIFY(!QFileInfo::exists(mailboxDir(1) + "/maildirfolder"));

    // The spy is created after ensureMailbox, so only the delivery's signal is counted; its second
    // argument is the folder, empty for Inbox.
    QSignalSpy changed(store.get(), &MailStore::folderChanged);
    const QByteArray raw = message("Отчёт", "Текст письма\nвторая строка\n");
    const StoreResult<qint64> id = store->deliver(1, Folder::Inbox, raw);
    QVERIFY2(id.ok(), qPrintable(id.error.message()));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(1).toString(), QString());

    const QString path = store->messageFilePath(id.value);
    // A delivery without flags lands in new/ of the mailbox root.
    QVERIFY(path.contains("/Mail/1/new/"));
    // The size in the name is the raw byte count of the UTF-8 message, not its character count.
    QCOMPARE(MaildirName::sizeFromBase(QFileInfo(path).fileName()), qint64(raw.size()));
    QCOMPARE(store->readMessage(id.value).value, raw);

    IndexReader reader(indexPath());
    const QString row = QStringLiteral("id = %1").arg(id.value);
    QCOMPARE(reader.column("subject", row), QVariantList{QStringLiteral("Отчёт")});
    QCOMPARE(reader.column("from_name", row), QVariantList{QStringLiteral("Иван")});
    QCOMPARE(reader.column("from_addr", row), QVariantList{QStringLiteral("ivan@example.org")});
    // This is the Date header as seconds since the Unix epoch.
    QCOMPARE(reader.column("date", row), QVariantList{qint64(1704103200)});
    QCOMPARE(reader.column("size", row), QVariantList{qint64(raw.size())});
    QCOMPARE(reader.column("seen", row), QVariantList{0});
    // The preview holds only the first line of the body.
    QCOMPARE(reader.column("preview", row), QVariantList{QStringLiteral("Текст письма")});
    QCOMPARE(reader.column("file", row), QVariantList{QFileInfo(path).fileName()});
    // The Inbox folder column is the empty string, so this reads "1/".
    QCOMPARE(reader.column("mailbox || '/' || folder", row), QVariantList{QStringLiteral("1/")});

    const StoreResult<QVector<FolderCount>> counts = store->folderCounts();
    QVERIFY(counts.ok());
    // Inbox plus the four subfolders that ensureMailbox made.
    QCOMPARE(counts.value.size(), 5);
    QCOMPARE(counts.value.first().folder, QString());
    QCOMPARE(counts.value.first().total, 1);
    QCOMPARE(counts.value.first().unread, 1);
}

void TestMailStore::flagsTravelInFileNames_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("operations"); // s: seen, u: unseen, r: replied, f: flagged
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("unread");
    // In these rows, expected is the flag part after "2," once all operations have run, and unread
    // is the folder's final unread count; a reply alone leaves the message unread.
    QTest::newRow("new message read") << "" << "s" << "S" << 0;
    QTest::newRow("read then replied") << "" << "sr" << "RS" << 0;
    QTest::newRow("replied while unread") << "" << "r" << "R" << 1;
    QTest::newRow("unseen keeps reply and keywords") << "RSa" << "u" << "Ra" << 1;
    QTest::newRow("flagged and read twice") << "" << "fss" << "FS" << 0;
}

void TestMailStore::flagsTravelInFileNames()
{
    QFETCH(QString, initial);
    QFETCH(QString, operations);
    QFETCH(QString, expected);
    QFETCH(int, unread);
    auto store = openStore();
    QVERIFY(store->ensureMailbox(2).ok());
    const StoreResult<qint64> id = store->deliver(2, Folder::Inbox, message("flags"), MaildirFlags(initial));
    QVERIFY(id.ok());
    // Any flag change must move the file from new/ to cur/; the checks below find exactly one file
    // in cur/ and none in new/.
    for (QChar op : operations) {
        StoreError error;
        switch (op.toLatin1()) {
        case 's': error = store->setSeen(id.value, true); break;
        case 'u': error = store->setSeen(id.value, false); break;
        case 'r': error = store->setReplied(id.value); break;
        case 'f': error = store->setFlagged(id.value, true); break;
        }
        QVERIFY2(error.ok(), qPrintable(error.message()));
    }
    const QString sep(QLatin1Char(MaildirName::infoSeparator));
    const QStringList files = filesIn(mailboxDir(2) + "/cur");
    QCOMPARE(files.size(), 1);
    QVERIFY2(files.first().endsWith(sep + "2," + expected), qPrintable(files.first()));
    QVERIFY(filesIn(mailboxDir(2) + "/new").isEmpty());

    IndexReader reader(indexPath());
    QCOMPARE(reader.column("flags"), QVariantList{expected});
    QCOMPARE(reader.column("seen"), QVariantList{int(expected.contains('S'))});
    QCOMPARE(reader.column("replied"), QVariantList{int(expected.contains('R'))});
    QCOMPARE(store->folderCounts().value.first().unread, unread);

    // A fresh index reads the same flags back from the names.
    store.reset();
    // The index file is removed while the store is closed, so the next open reports needsRebuild
    // and the flags can come only from the file names.
    QFile::remove(indexPath());
    store = openStore();
    QVERIFY(store->needsRebuild());
    QVERIFY(finish(store->startSync()));
    IndexReader rebuilt(indexPath());
    QCOMPARE(rebuilt.column("flags"), QVariantList{expected});
    QCOMPARE(store->folderCounts().value.first().unread, unread);
}

void TestMailStore::movesRemovesAndSendErrors()
{
    auto store = openStore();
    QVERIFY(store->ensureMailbox(1).ok());
    // Delivered with S, so the message starts in cur/.
    const qint64 outgoing = store->deliver(1, Folder::Outbox, message("out"), MaildirFlags("S")).value;
    const qint64 unwanted = store->deliver(1, Folder::Inbox, message("spam")).value;
    QVERIFY(outgoing > 0 && unwanted > 0);

    QVERIFY(store->setSendError(outgoing, QStringLiteral("Сервер отказал: 550")).ok());
    IndexReader reader(indexPath());
    QCOMPARE(reader.column("send_error", "folder = '.Outbox'"), QVariantList{QStringLiteral("Сервер отказал: 550")});

    QVERIFY(store->moveToFolder(outgoing, Folder::Sent).ok());
    // Moves keep the subdirectory: the seen message lands in .Sent/cur/ and, below, the unread one
    // in .Trash/new/.
    QVERIFY(store->messageFilePath(outgoing).contains("/Mail/1/.Sent/cur/"));
    QCOMPARE(filesIn(mailboxDir(1) + "/.Outbox/cur").size(), 0);
    // Moving the message out of Outbox leaves its send_error empty.
    QCOMPARE(reader.column("send_error", "folder = '.Sent'"), QVariantList{QString()});

    QVERIFY(store->moveToFolder(unwanted, Folder::Trash).ok());
    QCOMPARE(filesIn(mailboxDir(1) + "/.Trash/new").size(), 1);
    QCOMPARE(store->readMessage(unwanted).value, message("spam"));
    QVERIFY(store->removeForGood(unwanted).ok());
    QCOMPARE(filesIn(mailboxDir(1) + "/.Trash/new").size(), 0);
    // Both a second removal and a flag change on a removed id report NotFound.
    QCOMPARE(store->removeForGood(unwanted).code, StoreError::Code::NotFound);
    QCOMPARE(store->setSeen(unwanted, true).code, StoreError::Code::NotFound);

    QMap<QString, int> totals;
    for (const FolderCount &count : store->folderCounts().value)
        totals[count.folder] = count.total;
    // "" is Inbox; the message moved to Trash was then removed, so only Sent still holds one.
    QCOMPARE(totals, (QMap<QString, int>{{"", 0}, {".Outbox", 0}, {".Sent", 1}, {".Drafts", 0}, {".Trash", 0}}));
}

void TestMailStore::syncFollowsExternalChanges()
{
    auto store = openStore();
    QVERIFY(store->ensureMailbox(1).ok());
    const qint64 kept = store->deliver(1, Folder::Inbox, message("kept"), MaildirFlags("S")).value;
    const qint64 doomed = store->deliver(1, Folder::Inbox, message("doomed")).value;
    const QString sep(QLatin1Char(MaildirName::infoSeparator));

    // Another program: delivers into new/, deletes a file, marks one replied by renaming.
    QFile added(mailboxDir(1) + "/new/1700000000.M1P1Q1.elsewhere");
    QVERIFY(added.open(QIODevice::WriteOnly));
    added.write(message("from procmail"));
    added.close();
    QVERIFY(QFile::remove(store->messageFilePath(doomed)));
    const QString keptPath = store->messageFilePath(kept);
    // The stored flags were "S", so the rename to "2,RS" counts as the one changed message.
    QVERIFY(QFile::rename(keptPath, keptPath.left(keptPath.lastIndexOf(sep)) + sep + "2,RS"));

    const StoreResult<SyncCounts> counts = store->syncFolder(1, Folder::Inbox);
    QVERIFY2(counts.ok(), qPrintable(counts.error.message()));
    QCOMPARE(counts.value.added, 1);
    QCOMPARE(counts.value.removed, 1);
    QCOMPARE(counts.value.changed, 1);

    IndexReader reader(indexPath());
    QCOMPARE(reader.column("subject"), (QVariantList{"from procmail", "kept"}));
    QCOMPARE(reader.column("flags", "subject = 'kept'"), QVariantList{"RS"});
    // The outside file stays in new/ and is unread, which puts the Inbox unread count at 1.
    QCOMPARE(reader.column("subdir", "subject = 'from procmail'"), QVariantList{"new"});
    QCOMPARE(store->folderCounts().value.first().unread, 1);

    // Nothing changed: nothing to do. The same from the worker the window uses.
    const StoreResult<SyncCounts> again = store->syncFolder(1, Folder::Inbox);
    QCOMPARE(again.value.added + again.value.removed + again.value.changed, 0);
    // Removing the outside file leaves the background job one removal to pick up.
    QVERIFY(QFile::remove(mailboxDir(1) + "/new/1700000000.M1P1Q1.elsewhere"));
    QSignalSpy changed(store.get(), &MailStore::folderChanged);
    StoreJob *job = store->startFolderSync(1, Folder::Inbox);
    QVERIFY(finish(job));
    QVERIFY(job->error().ok());
    QCOMPARE(job->processed(), 1);
    QCOMPARE(reader.column("subject"), QVariantList{"kept"});
    // The background job must also emit folderChanged.
    QVERIFY(!changed.isEmpty());
}

void TestMailStore::startAfterCleanCloseLooksOnlyAtFoldersOthersChanged()
{
    {
        auto store = openStore();
        QVERIFY(store->ensureMailbox(1).ok());
        const qint64 read = store->deliver(1, Folder::Inbox, message("read")).value;
        const qint64 binned = store->deliver(1, Folder::Inbox, message("binned")).value;
        QVERIFY(store->deliver(1, Folder::Sent, message("sent")).ok());
        // The sync runs before the later changes, so those changes are made by the store itself
        // after the folders were last compared.
        QVERIFY(finish(store->startSync()));
        // Our own changes after the sync keep the folders' stamps current.
        QVERIFY(store->setSeen(read, true).ok());
        QVERIFY(store->moveToFolder(binned, Folder::Trash).ok());
        QVERIFY(store->deliver(1, Folder::Drafts, message("draft")).ok());
    }
    QSqlDatabase::removeDatabase(QString());

    // Another program delivers into the inbox, and rows of "Отправленные" and "Корзина" go missing
    // from the index while their files stay (as if the index lost them): after a clean close the
    // index is trusted for folders nobody else touched, our own moves included.
    QVERIFY(waitForFileClockToPass(mailboxDir(1) + "/new"));
    QFile added(mailboxDir(1) + "/new/1700000000.M1P1Q1.elsewhere");
    QVERIFY(added.open(QIODevice::WriteOnly));
    added.write(message("from procmail"));
    added.close();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "behind");
        db.setDatabaseName(indexPath());
        QVERIFY(db.open());
        QVERIFY(QSqlQuery(db).exec("DELETE FROM message WHERE subject IN ('sent', 'binned')"));
        db.close();
    }
    QSqlDatabase::removeDatabase("behind");

    auto store = openStore();
    // After a clean close the existing index is kept and no rebuild is requested.
    QVERIFY(!store->needsRebuild());
    StoreJob *job = store->startSync();
    QVERIFY(finish(job));
    QVERIFY2(job->error().ok(), qPrintable(job->error().message()));
    IndexReader reader(indexPath());
    // The inbox was compared with its files, so the outside message now sits beside "read".
    QCOMPARE(reader.column("subject", "folder = ''"), (QVariantList{"from procmail", "read"}));
    QCOMPARE(reader.column("subject", "folder = '.Drafts'"), QVariantList{"draft"});
    // Sent and Trash look untouched, so their missing rows are not brought back by this sync.
    QCOMPARE(reader.count("folder = '.Sent' OR folder = '.Trash'"), 0);
    // Opening the folder looks at its files whatever the stamp says.
    QVERIFY(finish(store->startFolderSync(1, Folder::Sent)));
    QCOMPARE(reader.column("subject", "folder = '.Sent'"), QVariantList{"sent"});

    // After a run that did not close cleanly every folder is compared again.
    store.reset();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "crashed");
        db.setDatabaseName(indexPath());
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec("DELETE FROM message WHERE subject = 'draft'"));
        // Marks the last run as not closed cleanly; every folder is then compared, and the deleted
        // Drafts row has to come back.
        QVERIFY(query.exec("UPDATE meta SET value = '0' WHERE key = 'clean_close'"));
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase("crashed");
    store = openStore();
    QVERIFY(finish(store->startSync()));
    QCOMPARE(reader.column("subject", "folder = '.Drafts'"), QVariantList{"draft"});
}

void TestMailStore::indexIsRebuiltWhenMissingDamagedOrOld_data()
{
    // asideSuffix names the copy the store is expected to set aside; it is empty when the file was
    // deleted and nothing is left to keep.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("asideSuffix");
    QTest::newRow("missing") << "delete" << "";
    QTest::newRow("garbage over the file") << "garbage" << "damaged";
    QTest::newRow("a page inside damaged") << "page" << "damaged";
    QTest::newRow("older schema") << "version" << "old";
}

void TestMailStore::indexIsRebuiltWhenMissingDamagedOrOld()
{
    QFETCH(QString, damage);
    QFETCH(QString, asideSuffix);
    QVariantList before;
    {
        auto store = openStore();
        QVERIFY(store->ensureMailbox(1).ok());
        QVERIFY(store->ensureMailbox(3).ok());
        // Thirty messages spread over mailboxes 1 and 3, Inbox and Sent, some seen: i = 0 goes to
        // mailbox 3, Sent, no flags; i = 5 goes to mailbox 1, Inbox, flag S.
        for (int i = 0; i < 30; ++i)
            QVERIFY(store->deliver(i % 2 ? 1 : 3, i % 3 ? Folder::Inbox : Folder::Sent,
                                   message("m" + QByteArray::number(i)), MaildirFlags(i % 4 ? "S" : "")).ok());
        QVERIFY(finish(store->startSync()));
        QVERIFY(!store->needsRebuild());
        // One string per row joins the fields that must survive a rebuild; ids are not compared.
        before = IndexReader(indexPath()).column("mailbox || folder || subject || flags || date || size");
    }
    QSqlDatabase::removeDatabase(QString());
    if (damage == "delete") {
        QVERIFY(QFile::remove(indexPath()));
    } else if (damage == "garbage" || damage == "page") {
        // "page" leaves the header whole: only the full check at the start of the sync sees it.
        QFile file(indexPath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The file must be longer than three pages, so a page written at 2 * 4096 lies wholly
        // inside it.
        QVERIFY(file.size() > 3 * 4096);
        file.seek(damage == "page" ? 2 * 4096 : 0);
        // A 4096-byte page of filler overwrites either the header (offset 0) or the third page.
        file.write(QByteArray(4096, '\x5a'));
    } else {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "old");
        db.setDatabaseName(indexPath());
        QVERIFY(db.open());
        // One below the current schema version marks the file as old.
        QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version=%1").arg(IndexSchema::version - 1));
        db.close();
        // The handle is dropped before removeDatabase, so the connection is no longer in use when
        // it is removed.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("old");
    }

    auto store = openStore();
    // Only the damaged inner page leaves a readable header, so only that case may open without
    // asking for a rebuild.
    QVERIFY(store->needsRebuild() || damage == "page");
    StoreJob *job = store->startSync();
    QSignalSpy progress(job, &StoreJob::progress);
    QVERIFY(finish(job));
    if (!asideSuffix.isEmpty()) {
        // The damaged or old index is set aside as index.sqlite.<suffix>- followed by more text,
        // and indexProblem must then explain why.
        const QStringList aside = QDir(m_dir->path() + "/Mail").entryList({"index.sqlite." + asideSuffix + "-*"});
        QVERIFY2(!aside.isEmpty(), qPrintable(QDir(m_dir->path() + "/Mail").entryList().join(' ')));
        QVERIFY(!store->indexProblem().isEmpty());
    }
    QVERIFY2(job->error().ok(), qPrintable(job->error().message()));
    QVERIFY(!progress.isEmpty());
    // The last progress report is 30 of 30, one for each delivered message.
    QCOMPARE(progress.last().at(0).toLongLong(), 30);
    QCOMPARE(progress.last().at(1).toLongLong(), 30);
    QVERIFY(!store->needsRebuild());
    QCOMPARE(IndexReader(indexPath()).column("mailbox || folder || subject || flags || date || size"), before);

    // A cancelled rebuild is finished by the next start.
    StoreJob *cancelled = store->rebuildIndex();
    // Cancelling right after the start leaves the rebuild unfinished; the reopened store must
    // still end with the same rows.
    cancelled->cancel();
    QVERIFY(finish(cancelled));
    store.reset();
    store = openStore();
    QVERIFY(finish(store->startSync()));
    QCOMPARE(IndexReader(indexPath()).column("mailbox || folder || subject || flags || date || size"), before);
}

void TestMailStore::rebuildOfALargeFolderIndexesEachFileOnce()
{
    // Enough files for the summarizing helper threads and several chunks and commits: each row
    // must come from its own file.
    constexpr int files = 1300;
    // Files are written before any store opens, so there is no index yet and the store must
    // rebuild it.
    QVERIFY(QDir().mkpath(mailboxDir(1) + "/cur") && QDir().mkpath(mailboxDir(1) + "/new")
            && QDir().mkpath(mailboxDir(1) + "/tmp"));
    for (int i = 0; i < files; ++i) {
        const QString name = QStringLiteral("1700000000.M%1P1Q1.host").arg(i);
        // Files whose i is divisible by 3 go into new/ without flags; the rest go into cur/ with
        // S.
        QFile file(mailboxDir(1) + (i % 3 ? "/cur/" + name + ":2,S" : "/new/" + name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(message("m" + QByteArray::number(i)));
    }
    auto store = openStore();
    QVERIFY(store->needsRebuild());
    StoreJob *job = store->startSync();
    QVERIFY(finish(job));
    QVERIFY2(job->error().ok(), qPrintable(job->error().message()));
    IndexReader reader(indexPath());
    QCOMPARE(reader.count(), files);
    // Ties each row to its own file: the subject "m" + i must yield the M<i> part of the file
    // name, so a summary stored under another file's name lowers the count.
    QCOMPARE(reader.count("file = '1700000000.M' || substr(subject, 2) || 'P1Q1.host'"), files);
    // Seen rows are the cur/ files. Of 1300, the files i = 0, 3, …, 1299 are in new/, which is 434
    // = (1300 + 2) / 3, leaving 866 seen.
    QCOMPARE(reader.count("seen = 1"), files - (files + 2) / 3);
}

void TestMailStore::uidlsSurviveRebuildAndForgetting()
{
    auto store = openStore();
    QVERIFY(store->ensureMailbox(4).ok());
    // deliverReceived takes pairs of a UIDL and a raw message; both batches end up in the known
    // set and in the mailbox's uidls file.
    QVERIFY(store->deliverReceived(4, {{"u1", message("a")}, {"u2", message("b")}}).ok());
    QVERIFY(store->deliverReceived(4, {{"u3", message("c")}}).ok());
    const QSet<QByteArray> all{"u1", "u2", "u3"};
    QCOMPARE(store->knownUidls(4).value, all);
    QCOMPARE(UidlFile::read(mailboxDir(4) + "/uidls"), all);
    // The reader never sees our bookkeeping line.
    const qint64 first = IndexReader(indexPath()).column("id", "subject = 'a'").value(0).toLongLong();
    QCOMPARE(store->readMessage(first).value, message("a"));

    // Deleted here, left on the server: still known after a rebuild.
    QVERIFY(store->removeForGood(first).ok());
    store.reset();
    // The index is removed while the store is closed, so u1 can come back only from the uidls
    // file, although its message is gone.
    QFile::remove(indexPath());
    store = openStore();
    QVERIFY(finish(store->startSync()));
    QCOMPARE(store->knownUidls(4).value, all);

    // Only listed UIDLs that are already known stay; u9 is not added.
    QVERIFY(store->forgetUidlsExcept(4, {"u2", "u9"}).ok());
    QCOMPARE(store->knownUidls(4).value, QSet<QByteArray>{"u2"});
    QCOMPARE(UidlFile::read(mailboxDir(4) + "/uidls"), QSet<QByteArray>{"u2"});
}

void TestMailStore::crashAtEachDeliveryStepLeavesMessagesOnce_data()
{
    // present is the number of new messages expected after reopening: a stop before the renames
    // leaves none, and any later stop leaves all three.
    QTest::addColumn<DeliveryStep>("step");
    QTest::addColumn<int>("present");
    QTest::newRow("after the tmp/ writes") << DeliveryStep::TemporaryWritten << 0;
    QTest::newRow("after the renames") << DeliveryStep::Renamed << 3;
    QTest::newRow("after the commit") << DeliveryStep::Committed << 3;
    QTest::newRow("after the uidls file") << DeliveryStep::UidlsSaved << 3;
}

void TestMailStore::crashAtEachDeliveryStepLeavesMessagesOnce()
{
    QFETCH(DeliveryStep, step);
    QFETCH(int, present);
    {
        auto store = openStore();
        QVERIFY(store->ensureMailbox(1).ok());
        QVERIFY(store->deliverReceived(1, {{"old", message("old")}}).ok());
    }
    // The child performs the delivery, so _exit can end it partway through while the parent's test
    // state stays intact.
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        MailStore store(m_dir->path(), &summarizeForTests);
        store.open();
        // The observer is called as each step is reached; exit code 0 tells the parent that the
        // chosen step was reached.
        store.setDeliveryObserver([step](DeliveryStep reached) {
            if (reached == step)
                _exit(0); // the power cut: no destructors, no flushing of anything
        });
        store.deliverReceived(1, {{"n1", message("n1")}, {"n2", message("n2")}, {"n3", message("n3")}});
        // Exit code 1 means the delivery ended without reaching the step, which fails the check in
        // the parent.
        _exit(1);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    auto store = openStore();
    // The reopened store's sync must leave exactly 1 + present messages, both in the index and on
    // disk.
    QVERIFY(finish(store->startSync()));
    IndexReader reader(indexPath());
    QCOMPARE(reader.count("subject LIKE 'n%'"), present);
    QCOMPARE(reader.count("subject = 'old'"), 1);
    QCOMPARE(filesIn(mailboxDir(1) + "/new").size() + filesIn(mailboxDir(1) + "/cur").size(), 1 + present);
    // Whatever is there is known as received, so POP3 fetches nothing twice and loses nothing.
    QSet<QByteArray> expected{"old"};
    if (present)
        expected += QSet<QByteArray>{"n1", "n2", "n3"};
    QCOMPARE(store->knownUidls(1).value, expected);
    QCOMPARE(UidlFile::read(mailboxDir(1) + "/uidls"), expected);
    QCOMPARE(reader.column("subject", "subject LIKE 'n%'"), present ? (QVariantList{"n1", "n2", "n3"}) : QVariantList{});
}

void TestMailStore::fullDiskLeavesNothingBehind()
{
    {
        auto store = openStore();
        QVERIFY(store->ensureMailbox(1).ok());
        QVERIFY(store->deliverReceived(1, {{"small", message("small")}}).ok());
    }
    // A file size limit stands in for a full disk: writes beyond it fail like ENOSPC does.
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // SIGXFSZ would otherwise end the child when a write passes the limit; with the signal
        // ignored, the write fails with an error instead.
        signal(SIGXFSZ, SIG_IGN);
        // 64 KiB per file: "fits" can be written, but the 200 KiB body of "huge" cannot.
        const rlimit limit{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        MailStore store(m_dir->path(), &summarizeForTests);
        store.open();
        const StoreError error = store.deliverReceived(
            1, {{"fits", message("fits")}, {"huge", message("huge", QByteArray(200 * 1024, 'x'))}});
        // The child reports through its exit code whether the error was DiskFull with this text
        // and some details.
        const bool right = error.code == StoreError::Code::DiskFull
            && error.text == QStringLiteral("Недостаточно места на диске") && !error.details.isEmpty();
        _exit(right ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);

    auto store = openStore();
    QVERIFY(finish(store->startSync()));
    // Nothing of the failed batch remains, not even "fits", and no partial file is left in tmp/.
    QCOMPARE(IndexReader(indexPath()).column("subject"), QVariantList{"small"});
    QCOMPARE(filesIn(mailboxDir(1) + "/tmp"), QStringList());
    QCOMPARE(filesIn(mailboxDir(1) + "/new").size(), 1);
    QCOMPARE(store->knownUidls(1).value, QSet<QByteArray>{"small"});
}

void TestMailStore::staleTemporariesAreRemoved()
{
    auto store = openStore();
    QVERIFY(store->ensureMailbox(1).ok());
    // A file in a subfolder's tmp/ dated 37 hours back and a fresh one in the Inbox tmp/; the sync
    // must remove only the old one.
    const QString stale = mailboxDir(1) + "/.Sent/tmp/stale";
    const QString fresh = mailboxDir(1) + "/tmp/fresh";
    for (const QString &path : {stale, fresh}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("partial");
    }
    QFile file(stale);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // The file is reopened because setFileTime needs an open file.
    QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-37 * 3600), QFileDevice::FileModificationTime));
    file.close();
    QVERIFY(finish(store->startSync()));
    QVERIFY(!QFileInfo::exists(stale));
    QVERIFY(QFileInfo::exists(fresh));
    QCOMPARE(IndexReader(indexPath()).count(), 0);
}

void TestMailStore::importsMboxAndMaildir()
{
    auto store = openStore();
    const QString mboxPath = m_dir->path() + "/import.mbox";
    QFile mbox(mboxPath);
    QVERIFY(mbox.open(QIODevice::WriteOnly));
    QByteArray content = "garbage line before any separator\n";
    // 450 messages, every odd one with Status: RO, so 225 are read; each ">From" body line must
    // lose one '>' on import.
    for (int i = 0; i < 450; ++i) {
        content += "From sender@example.org Mon Jan  1 00:00:00 2024\n";
        content += (i % 2 ? "Status: RO\n" : "") + message("mbox" + QByteArray::number(i), ">From the start\n") + "\n";
    }
    // A final entry whose content is not a message.
    content += "From broken Mon Jan  1 00:00:00 2024\n\x01\x02 not a message\n\n";
    mbox.write(content);
    mbox.close();

    StoreJob *job = store->importMbox(mboxPath, 5);
    QSignalSpy changed(store.get(), &MailStore::folderChanged);
    QVERIFY(finish(job));
    QVERIFY2(job->error().ok(), qPrintable(job->error().message()));
    QCOMPARE(job->processed(), 450);
    // Two entries are skipped: the text before the first separator and the broken last entry.
    QCOMPARE(job->skipped(), 2);
    QVERIFY(!changed.isEmpty());
    IndexReader reader(indexPath());
    QCOMPARE(reader.count("mailbox = 5 AND folder = ''"), 450);
    QCOMPARE(reader.count("mailbox = 5 AND seen = 1"), 225);
    const qint64 one = reader.column("id", "subject = 'mbox7'").value(0).toLongLong();
    // The Status header stays in the stored message, and the escaped body line comes back
    // unescaped.
    QCOMPARE(store->readMessage(one).value, "Status: RO\n" + message("mbox7", "From the start\n"));

    // A Maildir from another program, flags and all; a cancelled import stops.
    const QString source = m_dir->path() + "/other";
    for (const char *sub : {"cur", "new", "tmp"})
        QVERIFY(QDir().mkpath(source + "/" + sub));
    const QString sep(QLatin1Char(MaildirName::infoSeparator));
    // The three names cover cur/ with flags, cur/ with an empty flag part, and new/; each subject
    // is the name's first five characters, such as "cur/1".
    const QStringList names{"cur/1.a.h" + sep + "2,RS", "cur/2.b.h" + sep + "2,", "new/3.c.h"};
    for (const QString &name : names) {
        QFile file(source + "/" + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(message(name.left(5).toLatin1()));
    }
    StoreJob *maildirJob = store->importMaildir(source, 6);
    QVERIFY(finish(maildirJob));
    QCOMPARE(maildirJob->processed(), 3);
    // Ordered by flags, so the two empty flag strings come before "RS".
    QCOMPARE(reader.column("flags", "mailbox = 6"), (QVariantList{"", "", "RS"}));
    QCOMPARE(reader.column("subject", "mailbox = 6 AND replied = 1"), QVariantList{"cur/1"});

    StoreJob *cancelled = store->importMbox(mboxPath, 7);
    cancelled->cancel();
    QVERIFY(finish(cancelled));
    // The import may complete before the cancel takes effect, so either Cancelled or all 450
    // processed is accepted.
    QVERIFY(cancelled->error().code == StoreError::Code::Cancelled || cancelled->processed() == 450);
}

void TestMailStore::removingAMailboxKeepsOrDeletesItsFiles()
{
    auto store = openStore();
    for (int mailbox : {1, 2}) {
        QVERIFY(store->ensureMailbox(mailbox).ok());
        QVERIFY(store->deliverReceived(mailbox, {{"x", message("x")}}).ok());
    }
    // With false, mailbox 1's directory is moved aside under a name starting "1.removed-".
    QVERIFY(store->removeMailbox(1, false).ok());
    QVERIFY(store->removeMailbox(2, true).ok());
    QVERIFY(!QFileInfo::exists(mailboxDir(1)));
    QVERIFY(!QFileInfo::exists(mailboxDir(2)));
    QCOMPARE(QDir(m_dir->path() + "/Mail").entryList({"1.removed-*"}).size(), 1);
    // The removed mailbox's known UIDLs go with it.
    QVERIFY(store->knownUidls(1).value.isEmpty());
    QVERIFY(finish(store->startSync()));
    QCOMPARE(IndexReader(indexPath()).count(), 0);
    // With both mailboxes gone, folderCounts returns no folders at all.
    QVERIFY(store->folderCounts().value.isEmpty());
}

QTEST_GUILESS_MAIN(TestMailStore)
#include "tst_mailstore.moc"
