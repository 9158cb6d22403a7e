/*
 * Tests MessageListModel and ListFormat over an index written by IndexFixture. It covers size and
 * date text, a person column and header that switch between sender and recipients by folder, and
 * sorting by each column with date and then id as tie-breaks. It also checks that paged reads join
 * correctly at page edges in any access order, that the page cache stays bounded, and that the
 * current selection stays on its message across reloads and re-sorts. Last, it checks that folder
 * and message notifications touch only what changed. init gives each test a fresh directory and
 * fixture; each test fills the index first, then opens a model on the same path and picks the
 * folder with setFolder.
 */
#include "IndexFixture.h"
#include "mail/models/ListFormat.h"
#include "mail/models/MessageListModel.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <tuple>

using Mail::ListFormat;
using Mail::MessageListModel;

namespace {

// Mailbox number used for every message and every setFolder call in these tests.
const int Inbox = 1;

// Recipients are fixed, so folders that show recipients in the person column have a known expected
// value.
IndexFixture::Message message(const QString &folder, const QString &fromName,
                              const QString &fromAddr, const QString &subject, qint64 date,
                              qint64 size)
{
    IndexFixture::Message m;
    m.mailbox = Inbox;
    m.folder = folder;
    m.fromName = fromName;
    m.fromAddr = fromAddr;
    m.toText = QStringLiteral("Получатель <to@example.org>");
    m.subject = subject;
    m.date = date;
    m.size = size;
    return m;
}

// Reads MessageIdRole row by row, giving the order the model presents.
QVector<qint64> idsInOrder(const MessageListModel &model)
{
    QVector<qint64> ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids << model.index(row, 0).data(MessageListModel::MessageIdRole).toLongLong();
    return ids;
}

} // namespace

class MessageListModelTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void formatsSizes_data();
    void formatsSizes();
    void formatsDates();
    void headerAndPersonFollowTheFolder_data();
    void headerAndPersonFollowTheFolder();
    void sortsByEveryColumn_data();
    void sortsByEveryColumn();
    void pagesJoinAcrossBoundaries_data();
    void pagesJoinAcrossBoundaries();
    void cacheStaysBounded();
    void reloadKeepsSelectionOnItsMessage_data();
    void reloadKeepsSelectionOnItsMessage();
    void sortingKeepsSelectionOnItsMessage();
    void otherFoldersChangesAreIgnored();
    void markReadChangesOneRow();
    void outboxRowCarriesItsSendError();

private:
    QString indexPath() const { return m_dir->filePath(QStringLiteral("index.sqlite")); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<IndexFixture> m_index;
};

void MessageListModelTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_index = std::make_unique<IndexFixture>(indexPath());
    QVERIFY(m_index->isValid());
}

void MessageListModelTest::cleanup()
{
    // The fixture goes first so its connection is closed before the temporary directory and its
    // file are deleted.
    m_index.reset();
    m_dir.reset();
}

void MessageListModelTest::formatsSizes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    // Sizes round up to whole KB with a minimum of 1 KB: 120 becomes 1, and 1025 becomes 2.
    QTest::newRow("a few bytes read as one KB") << qint64(120) << "1 КБ";
    QTest::newRow("exactly 1 KiB") << qint64(1024) << "1 КБ";
    QTest::newRow("just over rounds up") << qint64(1025) << "2 КБ";
    QTest::newRow("5 KB") << qint64(5 * 1024) << "5 КБ";
    // 1048575 bytes is expected as "1 МБ", not as a KB figure.
    QTest::newRow("just under 1 MiB") << qint64(1024 * 1024 - 1) << "1 МБ";
    // 1.2 × 1048576 truncates to 1258291 bytes, shown with a comma as the decimal separator. Whole
    // values (next row) drop the ",0".
    QTest::newRow("1.2 MiB with a comma") << qint64(1.2 * 1024 * 1024) << "1,2 МБ";
    QTest::newRow("whole MiB without ,0") << qint64(3 * 1024 * 1024) << "3 МБ";
    // 2.5 GiB is 2684354560 bytes.
    QTest::newRow("GiB") << qint64(2.5 * 1024 * 1024 * 1024) << "2,5 ГБ";
}

void MessageListModelTest::formatsSizes()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(ListFormat::size(bytes), text);
}

void MessageListModelTest::formatsDates()
{
    // Built in local time. On the same day only the time is shown; on another day the full date is
    // added; a zero timestamp gives empty text.
    const QDateTime local(QDate(2024, 3, 5), QTime(9, 7));
    const qint64 seconds = local.toSecsSinceEpoch();
    QCOMPARE(ListFormat::date(seconds, QDate(2024, 3, 5)), QStringLiteral("09:07"));
    QCOMPARE(ListFormat::date(seconds, QDate(2024, 3, 6)), QStringLiteral("05.03.2024 09:07"));
    QCOMPARE(ListFormat::date(0, QDate(2024, 3, 6)), QString());
}

// Outbox, Sent and Drafts show recipients under the "Кому" header, while the inbox and Trash show
// the sender under "От".
void MessageListModelTest::headerAndPersonFollowTheFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("person");
    const QString sender = QStringLiteral("Анна");
    const QString recipients = QStringLiteral("Получатель <to@example.org>");
    QTest::newRow("inbox") << "" << "От" << sender;
    QTest::newRow("outbox") << ".Outbox" << "Кому" << recipients;
    QTest::newRow("sent") << ".Sent" << "Кому" << recipients;
    QTest::newRow("drafts") << ".Drafts" << "Кому" << recipients;
    QTest::newRow("trash") << ".Trash" << "От" << sender;
}

void MessageListModelTest::headerAndPersonFollowTheFolder()
{
    QFETCH(QString, folder);
    QFETCH(QString, header);
    QFETCH(QString, person);
    // One message, so row 0 is that message whatever the folder's default order.
    m_index->add(message(folder, QStringLiteral("Анна"), QStringLiteral("anna@example.org"),
                         QStringLiteral("Тема"), 1000, 10));
    MessageListModel model(indexPath());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setFolder(Inbox, folder);

    QCOMPARE(model.headerData(MessageListModel::PersonColumn, Qt::Horizontal).toString(), header);
    QCOMPARE(model.headerData(MessageListModel::SubjectColumn, Qt::Horizontal).toString(),
             QStringLiteral("Тема"));
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.index(0, MessageListModel::PersonColumn).data().toString(), person);
}

void MessageListModelTest::sortsByEveryColumn_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::addColumn<QVector<int>>("expected"); // message numbers 1..5 as added below

    // 1 Борис "Re: отчёт" 100 5000 · 2 анна "Бюджет" 300 100 · 3 <zoe@x.org> "отчёт" 200 5000
    // 4 Борис "Акт" 300 70000 · 5 Вера "бюджет" 300 100. Ties fall back on date, then id.
    const auto up = Qt::AscendingOrder;
    const auto down = Qt::DescendingOrder;
    QTest::newRow("date up") << int(MessageListModel::DateColumn) << up << QVector<int>{1, 3, 2, 4, 5};
    QTest::newRow("date down") << int(MessageListModel::DateColumn) << down << QVector<int>{5, 4, 2, 3, 1};
    QTest::newRow("subject up, Re: and case ignored")
        << int(MessageListModel::SubjectColumn) << up << QVector<int>{4, 2, 5, 1, 3};
    // Descending reverses the tie-breaks too: messages 1 and 3 share "отчёт", and 3 (date 200) now
    // comes before 1 (date 100).
    QTest::newRow("subject down") << int(MessageListModel::SubjectColumn) << down << QVector<int>{3, 1, 5, 2, 4};
    QTest::newRow("sender up, address when no name")
        << int(MessageListModel::PersonColumn) << up << QVector<int>{3, 2, 1, 4, 5};
    QTest::newRow("sender down") << int(MessageListModel::PersonColumn) << down << QVector<int>{5, 4, 1, 2, 3};
    QTest::newRow("size up") << int(MessageListModel::SizeColumn) << up << QVector<int>{2, 5, 1, 3, 4};
    QTest::newRow("size down") << int(MessageListModel::SizeColumn) << down << QVector<int>{4, 3, 1, 5, 2};
}

void MessageListModelTest::sortsByEveryColumn()
{
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, order);
    QFETCH(QVector<int>, expected);
    const QVector<qint64> ids = m_index->addAll({
        message({}, QStringLiteral("Борис"), QStringLiteral("b@x.org"), QStringLiteral("Re: отчёт"), 100, 5000),
        message({}, QStringLiteral("анна"), QStringLiteral("a@x.org"), QStringLiteral("Бюджет"), 300, 100),
        message({}, QString(), QStringLiteral("zoe@x.org"), QStringLiteral("отчёт"), 200, 5000),
        message({}, QStringLiteral("Борис"), QStringLiteral("b@x.org"), QStringLiteral("Акт"), 300, 70000),
        message({}, QStringLiteral("Вера"), QStringLiteral("v@x.org"), QStringLiteral("бюджет"), 300, 100),
    });
    MessageListModel model(indexPath());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setFolder(Inbox, QString());
    model.sort(column, order);

    QVector<qint64> expectedIds;
    // Expected numbers are 1-based positions in the addAll call, mapped to the ids the fixture
    // returned.
    for (int number : expected)
        expectedIds << ids.at(number - 1);
    QCOMPARE(idsInOrder(model), expectedIds);
}

void MessageListModelTest::pagesJoinAcrossBoundaries_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::addColumn<QVector<int>>("rowsToRead"); // in this order: each way of reaching a page

    // Rows around 256 and 512 sit on both sides of the page edges. The first pattern starts in a
    // middle page and then reads its neighbours; the second reads top to bottom; both end on the
    // last row, 599.
    const QVector<int> jumpThenNeighbours = {256, 255, 257, 511, 512, 0, 599};
    const QVector<int> scrollDown = {0, 255, 256, 257, 511, 512, 599};
    const QList<QPair<int, QByteArray>> columns = {{MessageListModel::DateColumn, "date"},
                                                   {MessageListModel::SubjectColumn, "subject"},
                                                   {MessageListModel::SizeColumn, "size"}};
    for (const auto &[column, columnName] : columns) {
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            const QByteArray name = columnName + (order == Qt::AscendingOrder ? " up" : " down");
            QTest::newRow(name + ", jump then neighbours") << column << order << jumpThenNeighbours;
            QTest::newRow(name + ", scroll down") << column << order << scrollDown;
        }
    }
}

void MessageListModelTest::pagesJoinAcrossBoundaries()
{
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, order);
    QFETCH(QVector<int>, rowsToRead);

    // Many ties on every key, so that a page edge falls inside a run of equal keys.
    QVector<IndexFixture::Message> messages;
    // Five subjects (i % 5), runs of seven equal dates (i / 7) and three sizes (i % 3). Every sort
    // key has long runs of ties that cross page edges.
    for (int i = 0; i < 600; ++i) {
        messages << message({}, QStringLiteral("Отправитель"), QStringLiteral("s@x.org"),
                            QStringLiteral("Тема %1").arg(i % 5), 1000 + i / 7, 100 * (i % 3));
    }
    const QVector<qint64> ids = m_index->addAll(messages);

    // The order the index must give: the key, then the date, then the id.
    QVector<int> expected(messages.size());
    std::iota(expected.begin(), expected.end(), 0);
    auto key = [&](int i) {
        const auto &m = messages.at(i);
        const QVariant primary = column == MessageListModel::SubjectColumn
                                     ? QVariant(IndexFixture::subjectKey(m.subject))
                                     : column == MessageListModel::SizeColumn ? QVariant(m.size)
                                                                               : QVariant(m.date);
        // Zero-padding to 12 characters makes numbers compare as text in numeric order; for
        // example, size 200 becomes "000000000200". The subject keys ("тема 0" to "тема 4") all
        // have one length, so they pad equally and keep their order.
        return std::make_tuple(primary.toString().rightJustified(12, QLatin1Char('0')), m.date, ids.at(i));
    };
    std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
        // Descending compares the whole tuple reversed, so date and id ties reverse as well, as in
        // the model's own descending order.
        return order == Qt::AscendingOrder ? key(a) < key(b) : key(b) < key(a);
    });

    MessageListModel model(indexPath());
    model.setFolder(Inbox, QString());
    model.sort(column, order);
    QCOMPARE(model.rowCount(), 600);
    for (int row : rowsToRead) {
        QCOMPARE(model.messageId(row), ids.at(expected.at(row)));
        QCOMPARE(model.index(row, MessageListModel::SubjectColumn).data().toString(),
                 messages.at(expected.at(row)).subject);
    }
    // rowOfMessage must be the inverse of messageId for a row read from the middle of the list.
    QCOMPARE(model.rowOfMessage(ids.at(expected.at(433))), 433);
}

void MessageListModelTest::cacheStaysBounded()
{
    // Eight more pages than the cache holds. Dates equal to i make date order match insertion
    // order, so ids index rows directly.
    const int pages = MessageListModel::CachedPages + 8;
    QVector<IndexFixture::Message> messages;
    for (int i = 0; i < pages * MessageListModel::PageRows; ++i)
        messages << message({}, QStringLiteral("a"), QStringLiteral("a@x"), QStringLiteral("s"), i, 1);
    const QVector<qint64> ids = m_index->addAll(messages);
    MessageListModel model(indexPath());
    model.setFolder(Inbox, QString());
    model.sort(MessageListModel::DateColumn, Qt::AscendingOrder);

    for (int page = 0; page < pages; ++page)
        QCOMPARE(model.messageId(page * MessageListModel::PageRows + 3),
                 ids.at(page * MessageListModel::PageRows + 3));
    QCOMPARE(model.cachedPageCount(), int(MessageListModel::CachedPages));
    // Row 1 lives on the first page, which was evicted while later pages were read; reading it
    // again must still give the right id.
    QCOMPARE(model.messageId(1), ids.at(1)); // dropped earlier, read again
}

void MessageListModelTest::reloadKeepsSelectionOnItsMessage_data()
{
    QTest::addColumn<int>("added");   // newer messages, shown above the selection
    QTest::addColumn<int>("removed"); // the newest messages, above the selection
    QTest::newRow("new mail arrives") << 3 << 0;
    QTest::newRow("mail above deleted") << 0 << 4;
    QTest::newRow("both") << 2 << 5;
}

void MessageListModelTest::reloadKeepsSelectionOnItsMessage()
{
    QFETCH(int, added);
    QFETCH(int, removed);
    QVector<IndexFixture::Message> messages;
    for (int i = 0; i < 300; ++i)
        messages << message({}, QStringLiteral("a"), QStringLiteral("a@x"), QStringLiteral("s%1").arg(i), 1000 + i, 1);
    const QVector<qint64> ids = m_index->addAll(messages);

    MessageListModel model(indexPath());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Dates rise with i, so newest first puts message 299 - r on row r.
    model.setFolder(Inbox, QString()); // newest first
    QItemSelectionModel selection(&model);
    const int selectedRow = 260; // on the second page
    const qint64 selectedId = model.messageId(selectedRow);
    QCOMPARE(selectedId, ids.at(299 - selectedRow));
    selection.setCurrentIndex(model.index(selectedRow, 1), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    // Deletes the newest messages (ids of 299, 298, …), all above row 260.
    for (int i = 0; i < removed; ++i)
        m_index->remove(ids.at(299 - i));
    for (int i = 0; i < added; ++i)
        m_index->add(message({}, QStringLiteral("b"), QStringLiteral("b@x"), QStringLiteral("new"), 5000 + i, 1));
    model.folderChanged(Inbox, QString());

    QCOMPARE(model.rowCount(), 300 + added - removed);
    QCOMPARE(reset.size(), 0);
    const QModelIndex current = selection.currentIndex();
    // The selected row shifts by the net change. For "both", 260 + 2 - 5 = 257, and the column
    // stays 1.
    QCOMPARE(current.row(), selectedRow + added - removed);
    QCOMPARE(current.column(), 1);
    QCOMPARE(current.data(MessageListModel::MessageIdRole).toLongLong(), selectedId);
    QVERIFY(selection.isRowSelected(current.row()));
    QCOMPARE(selection.selectedRows().size(), 1);

    // The selected message itself goes away: nothing stays selected on a stranger.
    m_index->remove(selectedId);
    model.reload();
    QCOMPARE(model.rowCount(), 299 + added - removed);
    QVERIFY(!selection.currentIndex().isValid());
    QVERIFY(selection.selectedRows().isEmpty());
}

void MessageListModelTest::sortingKeepsSelectionOnItsMessage()
{
    QVector<IndexFixture::Message> messages;
    for (int i = 0; i < 700; ++i)
        messages << message({}, QStringLiteral("a"), QStringLiteral("a@x"), QStringLiteral("s%1").arg(i, 4, 10, QLatin1Char('0')), 1000 + (i * 37) % 700, i);
    m_index->addAll(messages);
    MessageListModel model(indexPath());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setFolder(Inbox, QString());
    QItemSelectionModel selection(&model);
    selection.setCurrentIndex(model.index(3, 0), QItemSelectionModel::ClearAndSelect);
    const qint64 selectedId = model.messageId(3);

    model.sort(MessageListModel::SubjectColumn, Qt::AscendingOrder);
    // After each re-sort the current index must follow the same message to its new row.
    QCOMPARE(selection.currentIndex().data(MessageListModel::MessageIdRole).toLongLong(), selectedId);
    QCOMPARE(selection.currentIndex().row(), model.rowOfMessage(selectedId));
    model.sort(MessageListModel::SizeColumn, Qt::DescendingOrder);
    QCOMPARE(selection.currentIndex().data(MessageListModel::MessageIdRole).toLongLong(), selectedId);
    QCOMPARE(model.rowCount(), 700);
}

void MessageListModelTest::otherFoldersChangesAreIgnored()
{
    m_index->add(message({}, QStringLiteral("a"), QStringLiteral("a@x"), QStringLiteral("s"), 1, 1));
    MessageListModel model(indexPath());
    model.setFolder(Inbox, QString());
    QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
    m_index->add(message(QStringLiteral(".Sent"), QStringLiteral("a"), QStringLiteral("a@x"), QStringLiteral("s"), 2, 1));
    // The same mailbox's Sent folder, then the inbox name in another mailbox: neither is the shown
    // folder, so no layout change, and the new Sent message doesn't show.
    model.folderChanged(Inbox, QStringLiteral(".Sent"));
    model.folderChanged(Inbox + 1, QString());
    QCOMPARE(layout.size(), 0);
    QCOMPARE(model.rowCount(), 1);
}

void MessageListModelTest::markReadChangesOneRow()
{
    QVector<IndexFixture::Message> messages;
    // Ten unread messages, so a neighbour can show that only the marked row changed.
    for (int i = 0; i < 10; ++i)
        messages << message({}, QStringLiteral("a"), QStringLiteral("a@x"), QStringLiteral("s"), 100 + i, 1);
    const QVector<qint64> ids = m_index->addAll(messages);
    MessageListModel model(indexPath());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setFolder(Inbox, QString());
    const int row = model.rowOfMessage(ids.at(4));
    QVERIFY(model.index(row, 0).data(MessageListModel::UnreadRole).toBool());

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    m_index->setSeen(ids.at(4), true);
    model.messageChanged(ids.at(4));

    // One dataChanged covering the whole row, from column 0 to the last column, and no layout
    // change or reset.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex(), model.index(row, 0));
    QCOMPARE(changed.first().at(1).toModelIndex(), model.index(row, MessageListModel::ColumnCount - 1));
    QCOMPARE(layout.size() + reset.size(), 0);
    QVERIFY(!model.index(row, 0).data(MessageListModel::UnreadRole).toBool());
    QVERIFY(model.index(row + 1, 0).data(MessageListModel::UnreadRole).toBool());
}

void MessageListModelTest::outboxRowCarriesItsSendError()
{
    // Dates 10 and 5 with newest first put the failed message on row 0. The other message has no
    // send error and must report empty text.
    IndexFixture::Message failed = message(QStringLiteral(".Outbox"), {}, {}, QStringLiteral("Отчёт"), 10, 1);
    failed.sendError = QStringLiteral("Сервер отказал: 550 mailbox unavailable");
    m_index->addAll({failed, message(QStringLiteral(".Outbox"), {}, {}, QStringLiteral("Ещё"), 5, 1)});
    MessageListModel model(indexPath());
    model.setFolder(Inbox, QStringLiteral(".Outbox"));
    QCOMPARE(model.index(0, 0).data(MessageListModel::SendErrorRole).toString(), failed.sendError);
    QCOMPARE(model.index(1, 0).data(MessageListModel::SendErrorRole).toString(), QString());
}

QTEST_GUILESS_MAIN(MessageListModelTest)
#include "tst_messagelistmodel.moc"
