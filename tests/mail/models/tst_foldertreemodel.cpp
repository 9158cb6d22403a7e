/*
 * Tests FolderTreeModel against an index written by IndexFixture in a temporary directory. It
 * checks two caller-listed mailboxes, each showing five fixed folders, with their labels, unread
 * and total counts and roles. It also covers lookups by mailbox and folder, a folder update that
 * signals only the rows whose values moved, and an index file that appears only after the model
 * exists. init and cleanup give each test a fresh directory, so indexPath() never finds an earlier
 * test's file. QAbstractItemModelTester is attached before setMailboxes, so every structural
 * change the model makes is checked for consistency.
 */
#include "IndexFixture.h"
#include "mail/models/FolderTreeModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Mail::FolderTreeModel;

namespace {

// Fills only the fields the counts depend on. The subject is derived from the date so each row is
// distinguishable.
IndexFixture::Message message(int mailbox, const QString &folder, qint64 date, bool seen)
{
    IndexFixture::Message message;
    message.mailbox = mailbox;
    message.folder = folder;
    message.subject = QStringLiteral("Письмо %1").arg(date);
    message.date = date;
    message.seen = seen;
    return message;
}

} // namespace

class FolderTreeModelTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void foldersShowCountsAndBold_data();
    void foldersShowCountsAndBold();
    void mailboxesKeepTheCallersOrderAndNames();
    void refreshTellsOnlyChangedRows();
    void indexCreatedAfterTheModelIsPickedUp();

private:
    // Deliberately not sorted by number (7 before 2); the tests expect rows in this order with
    // these names.
    QVector<FolderTreeModel::Mailbox> mailboxes() const
    {
        return {{7, QStringLiteral("Работа")}, {2, QStringLiteral("Дом")}};
    }
    QString indexPath() const { return m_dir->filePath(QStringLiteral("index.sqlite")); }
    void fillIndex(IndexFixture &index);

    std::unique_ptr<QTemporaryDir> m_dir;
    // Id of the first inbox message written by fillIndex, which is unread (i = 0).
    qint64 m_unreadInboxMessage = 0;
};

void FolderTreeModelTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void FolderTreeModelTest::cleanup()
{
    m_dir.reset();
}

// Mailbox 7's inbox gets five messages dated 100..104, and only i = 3 and 4 are seen, giving 3
// unread of 5 total. Sent has 2 read messages and Trash 1 unread. Mailbox 9 and .Archive must be
// left out of every count shown.
void FolderTreeModelTest::fillIndex(IndexFixture &index)
{
    QVERIFY(index.isValid());
    QVector<IndexFixture::Message> messages;
    for (int i = 0; i < 5; ++i)
        messages.append(message(7, QString(), 100 + i, i >= 3));
    messages.append(message(7, QStringLiteral(".Sent"), 1, true));
    messages.append(message(7, QStringLiteral(".Sent"), 2, true));
    messages.append(message(7, QStringLiteral(".Trash"), 3, false));
    // A mailbox the caller does not list, and a folder outside the five.
    messages.append(message(9, QString(), 4, false));
    messages.append(message(7, QStringLiteral(".Archive"), 5, false));
    // first() is the inbox message with i = 0, which is unread; refreshTellsOnlyChangedRows marks
    // it read later.
    m_unreadInboxMessage = index.addAll(messages).first();
}

// Folder rows come in the order inbox, outbox, sent, drafts, trash. The label gets " (n)" only
// when the folder has unread mail.
void FolderTreeModelTest::foldersShowCountsAndBold_data()
{
    QTest::addColumn<int>("mailboxRow");
    QTest::addColumn<int>("folderRow");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("unread");
    QTest::addColumn<int>("total");

    QTest::newRow("inbox with unread") << 0 << 0 << "" << "Входящие (3)" << 3 << 5;
    QTest::newRow("empty outbox") << 0 << 1 << ".Outbox" << "Исходящие" << 0 << 0;
    QTest::newRow("sent, all read") << 0 << 2 << ".Sent" << "Отправленные" << 0 << 2;
    QTest::newRow("drafts") << 0 << 3 << ".Drafts" << "Черновики" << 0 << 0;
    QTest::newRow("trash with unread") << 0 << 4 << ".Trash" << "Корзина (1)" << 1 << 1;
    // Mailbox 2 has no messages at all, yet it still shows all five folders with zero counts.
    QTest::newRow("other mailbox, no mail") << 1 << 0 << "" << "Входящие" << 0 << 0;
}

void FolderTreeModelTest::foldersShowCountsAndBold()
{
    QFETCH(int, mailboxRow);
    QFETCH(int, folderRow);
    QFETCH(QString, folder);
    QFETCH(QString, text);
    QFETCH(int, unread);
    QFETCH(int, total);

    IndexFixture index(indexPath());
    fillIndex(index);
    FolderTreeModel model(indexPath());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setMailboxes(mailboxes());

    const QModelIndex mailbox = model.index(mailboxRow, 0);
    // Five folder rows under each mailbox, whether or not the index has mail in them.
    QCOMPARE(model.rowCount(mailbox), 5);
    const QModelIndex item = model.index(folderRow, 0, mailbox);
    QCOMPARE(item.data().toString(), text);
    QCOMPARE(item.data(FolderTreeModel::UnreadCountRole).toInt(), unread);
    QCOMPARE(item.data(FolderTreeModel::TotalCountRole).toInt(), total);
    QCOMPARE(item.data(FolderTreeModel::HasUnreadRole).toBool(), unread > 0);
    QCOMPARE(item.data(FolderTreeModel::FolderRole).toString(), folder);
    QCOMPARE(item.data(FolderTreeModel::MailboxRole).toInt(), mailboxes().at(mailboxRow).number);
    // indexOf must lead back to the same item, so lookup and row order agree.
    QCOMPARE(model.indexOf(mailboxes().at(mailboxRow).number, folder), item);
}

void FolderTreeModelTest::mailboxesKeepTheCallersOrderAndNames()
{
    IndexFixture index(indexPath());
    fillIndex(index);
    FolderTreeModel model(indexPath());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setMailboxes(mailboxes());

    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("Работа"));
    QCOMPARE(model.index(1, 0).data(FolderTreeModel::MailboxRole).toInt(), 2);
    QVERIFY(model.index(0, 0).data(FolderTreeModel::IsMailboxRole).toBool());
    // 4 = 3 unread in the inbox + 1 in Trash; the unread .Archive message is not counted.
    QCOMPARE(model.index(0, 0).data(FolderTreeModel::UnreadCountRole).toInt(), 4);
    QVERIFY(model.index(0, 0).data(FolderTreeModel::HasUnreadRole).toBool());
    QVERIFY(!model.index(1, 0).data(FolderTreeModel::HasUnreadRole).toBool());
    // Mailbox 9 has mail in the index but the caller did not list it, so it gets no row, and
    // neither does .Archive.
    QVERIFY(!model.indexOfMailbox(9).isValid());
    QVERIFY(!model.indexOf(7, QStringLiteral(".Archive")).isValid());
}

void FolderTreeModelTest::refreshTellsOnlyChangedRows()
{
    IndexFixture index(indexPath());
    fillIndex(index);
    FolderTreeModel model(indexPath());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setMailboxes(mailboxes());
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    // Two changes are made but folderChanged is called only for the inbox. The outbox row is still
    // expected to update, and the test expects dataChanged for exactly the inbox, the outbox and
    // mailbox 7's own row, with no reset.
    index.setSeen(m_unreadInboxMessage, true);
    index.add(message(7, QStringLiteral(".Outbox"), 9, true));
    model.folderChanged(7, QString());

    const QModelIndex inbox = model.indexOf(7, QString());
    const QModelIndex outbox = model.indexOf(7, QStringLiteral(".Outbox"));
    // Inbox unread drops from 3 to 2. The outbox gains one read message: its total becomes 1 but
    // its label stays without a count.
    QCOMPARE(inbox.data().toString(), QStringLiteral("Входящие (2)"));
    QCOMPARE(outbox.data().toString(), QStringLiteral("Исходящие"));
    QCOMPARE(outbox.data(FolderTreeModel::TotalCountRole).toInt(), 1);
    QSet<QModelIndex> told;
    for (const auto &arguments : changed)
        told.insert(arguments.at(0).toModelIndex());
    QCOMPARE(told, (QSet<QModelIndex>{inbox, outbox, model.indexOfMailbox(7)}));
    QCOMPARE(reset.size(), 0);
}

// The model starts with no index file, shows plain labels, and must not create the file. After the
// fixture writes it, refresh() alone brings in the counts.
void FolderTreeModelTest::indexCreatedAfterTheModelIsPickedUp()
{
    FolderTreeModel model(indexPath());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setMailboxes(mailboxes());
    QCOMPARE(model.indexOf(7, QString()).data().toString(), QStringLiteral("Входящие"));
    QVERIFY(!QFile::exists(indexPath()));

    IndexFixture index(indexPath());
    fillIndex(index);
    model.refresh();
    QCOMPARE(model.indexOf(7, QString()).data().toString(), QStringLiteral("Входящие (3)"));
}

QTEST_GUILESS_MAIN(FolderTreeModelTest)
#include "tst_foldertreemodel.moc"
