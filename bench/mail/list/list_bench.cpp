// Measures the message list over an index of 100,000 messages in one folder:
//   open + first 40 rows of every column, memory added, re-sort, a row deep in the list,
//   and the first painted rows of a QTableView (offscreen), each beside a peer in the same run.
// Usage: bench_mail_list [rows]   (QT_QPA_PLATFORM=offscreen is set when unset)
#include "IndexFixture.h"
#include "mail/models/MessageListModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using Mail::MessageListModel;

namespace {

// Rows read for a first screen. It is also the size of the warm-up table model.
constexpr int VisibleRows = 40;

// Reads VmRSS in kB from /proc/self/status and converts it to MiB, so "VmRSS: 102400 kB" gives
// 100. Where the file is missing it returns 0, and every memory difference then shows 0.
double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

double msSince(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// Runs in the child process only. The fixed seed means each run builds the same index for a given
// row count.
void buildIndex(const QString &path, int rows)
{
    static const QStringList words = {
        QStringLiteral("отчёт"), QStringLiteral("бюджет"), QStringLiteral("встреча"),
        QStringLiteral("договор"), QStringLiteral("счёт"), QStringLiteral("квартал"),
        QStringLiteral("проект"), QStringLiteral("план"), QStringLiteral("заявка"),
        QStringLiteral("release"), QStringLiteral("invoice"), QStringLiteral("сводка")};
    // The empty last entry leaves about one message in six with no sender name.
    static const QStringList names = {
        QStringLiteral("Анна Петрова"), QStringLiteral("Борис Иванов"), QStringLiteral("Вера Смирнова"),
        QStringLiteral("Григорий Орлов"), QStringLiteral("Дарья Кузнецова"), QString()};
    QRandomGenerator random(20240305);
    QVector<IndexFixture::Message> messages;
    messages.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        IndexFixture::Message m;
        m.mailbox = 1;
        const QString name = names.at(random.bounded(names.size()));
        m.fromName = name;
        m.fromAddr = QStringLiteral("user%1@example.org").arg(random.bounded(500));
        m.toText = QStringLiteral("Я <me@example.org>");
        QStringList subject;
        if (random.bounded(4) == 0)
            subject << QStringLiteral("Re:");
        for (int w = 0, n = 3 + random.bounded(5); w < n; ++w)
            subject << words.at(random.bounded(words.size()));
        m.subject = subject.join(QLatin1Char(' '));
        // Dates are spread over 150,000,000 seconds after the base, in no particular order, so the
        // date sort has real work to do.
        m.date = 1'550'000'000 + random.bounded(150'000'000);
        // Sizes range from 800 up to just under 2,000,800 bytes.
        m.size = 800 + random.bounded(2'000'000);
        // About eight messages in ten are marked seen.
        m.seen = random.bounded(10) < 8;
        messages << m;
    }
    IndexFixture index(path);
    index.addAll(messages);
}

// Every column's text and the unread flag of the first rows, as a view's first paint asks.
int touchRows(const QAbstractItemModel &model, int first, int count)
{
    int characters = 0;
    // Stops at rowCount, so a start beyond the folder touches nothing and returns 0. The result
    // sums the display text lengths and adds 1 for each cell whose UnreadRole is true.
    for (int row = first; row < first + count && row < model.rowCount(); ++row) {
        for (int column = 0; column < model.columnCount(); ++column) {
            const QModelIndex index = model.index(row, column);
            characters += index.data().toString().size();
            // UnreadRole is asked once for every column of a row, not once per row.
            characters += index.data(MessageListModel::UnreadRole).toBool();
        }
    }
    return characters;
}

// The peer: what a list without paging does, every row of the folder read into memory.
struct NaiveRow
{
    qint64 id;
    QString fromName, fromAddr, toText, subject;
    qint64 date, size;
    bool seen;
};

// Reads the whole inbox in the model's default order through its own "naive" connection. The inner
// block destroys db before removeDatabase is called.
QVector<NaiveRow> readEveryRow(const QString &path)
{
    QVector<NaiveRow> rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("naive"));
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        db.open();
        QSqlQuery query(db);
        query.setForwardOnly(true);
        query.exec(QStringLiteral(
            "SELECT id, from_name, from_addr, to_text, subject, date, size, seen FROM messages "
            "WHERE mailbox = 1 AND folder = '' ORDER BY date DESC, id DESC"));
        while (query.next()) {
            rows.append({query.value(0).toLongLong(), query.value(1).toString(),
                         query.value(2).toString(), query.value(3).toString(),
                         query.value(4).toString(), query.value(5).toLongLong(),
                         query.value(6).toLongLong(), query.value(7).toBool()});
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("naive"));
    return rows;
}

// Notes that a paint event reached the viewport. It returns false, so the event is still delivered
// and drawn.
class PaintWatcher : public QObject
{
public:
    bool painted = false;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// Milliseconds from handing the model to a new view to its first painted viewport.
double timeToFirstPaint(QAbstractItemModel *model, bool sortable)
{
    // Timing starts before the view exists, so it covers construction, setModel, show and the
    // first paint.
    QElapsedTimer timer;
    timer.start();
    QTableView view;
    view.resize(1000, 700);
    // The indicator is set first because enabling sorting makes the view sort the model by the
    // current indicator. That sends DateColumn descending to the model.
    if (sortable) {
        view.horizontalHeader()->setSortIndicator(MessageListModel::DateColumn, Qt::DescendingOrder);
        view.setSortingEnabled(true);
    }
    view.setModel(model);
    PaintWatcher watcher;
    view.viewport()->installEventFilter(&watcher);
    view.show();
    // Polls events in 5 ms slices until the paint has been seen, giving up after 10 seconds. The
    // elapsed time is returned in either case.
    while (!watcher.painted && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents(); // the paint itself has returned
    return msSince(timer);
}

} // namespace

int main(int argc, char **argv)
{
    // Must happen before any application object exists, because the platform plugin is chosen when
    // it is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The index is filled by a child process, so that its freed heap does not hide the memory
    // the list takes here.
    if (argc == 4 && QByteArray(argv[1]) == "--fill") {
        // Child mode, started as "--fill path rows" by the parent below. A non-zero exit there
        // makes the parent stop with status 2.
        QCoreApplication app(argc, argv);
        buildIndex(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
        return 0;
    }
    QApplication app(argc, argv);
    // Rows default to 100,000. The reads at 90,000 below return nothing when the folder has fewer
    // rows.
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 100'000;

    QTemporaryDir dir;
    // Setting TESK_BENCH_KEEP to any non-empty value leaves the directory and index behind after
    // the run.
    dir.setAutoRemove(qEnvironmentVariableIsEmpty("TESK_BENCH_KEEP")); // keep the index to look into
    const QString path = dir.filePath(QStringLiteral("index.sqlite"));
    QElapsedTimer timer;
    timer.start();
    if (QProcess::execute(QCoreApplication::applicationFilePath(),
                          {QStringLiteral("--fill"), path, QString::number(rows)}) != 0) {
        std::fprintf(stderr, "could not fill the index\n");
        return 2;
    }
    std::printf("index of %d rows built in %.0f ms (%s)\n\n", rows, msSince(timer),
                qPrintable(path));

    // Open the folder and read the first screen.
    const double rssBefore = residentMiB();
    timer.restart();
    // rssBefore is taken before the model exists, so rssModel is the growth from the model plus
    // the first screen.
    auto model = std::make_unique<MessageListModel>(path);
    model->setFolder(1, QString());
    touchRows(*model, 0, VisibleRows);
    const double openMs = msSince(timer);
    const double rssModel = residentMiB() - rssBefore;

    timer.restart();
    // Re-sorts by subject ascending, then reads the first screen again, the way a header click
    // would.
    model->sort(MessageListModel::SubjectColumn, Qt::AscendingOrder);
    touchRows(*model, 0, VisibleRows);
    const double sortMs = msSince(timer);

    timer.restart();
    // Row 90,000 lies beyond every page read so far. The printed label calls this the cold OFFSET
    // case.
    touchRows(*model, 90'000, VisibleRows);
    const double deepMs = msSince(timer);
    timer.restart();
    // Starts exactly one PageRows step past the previous read. The label calls this a keyset page
    // continued from the cached one.
    touchRows(*model, 90'000 + MessageListModel::PageRows, VisibleRows);
    const double nextPageMs = msSince(timer);

    timer.restart();
    // Resets the folder and returns to date order, then reads one row per page across the folder.
    // Every page is loaded once, and rssAfterScroll shows whether the loaded pages stay in memory.
    model->setFolder(1, QString());
    model->sort(MessageListModel::DateColumn, Qt::DescendingOrder);
    for (int row = 0; row < model->rowCount(); row += MessageListModel::PageRows)
        touchRows(*model, row, 1);
    const double scrollAllMs = msSince(timer);
    const double rssAfterScroll = residentMiB() - rssBefore;

    // The peer: every row in memory.
    const double rssNaiveBefore = residentMiB();
    timer.restart();
    const QVector<NaiveRow> everything = readEveryRow(path);
    const double naiveMs = msSince(timer);
    const double rssNaive = residentMiB() - rssNaiveBefore;

    std::printf("%-52s %10s %12s\n", "", "time, ms", "memory, MiB");
    std::printf("%-52s %10.2f %12.1f\n", "open folder + first 40 rows, all columns", openMs, rssModel);
    std::printf("%-52s %10.2f %12s\n", "re-sort by subject + first 40 rows", sortMs, "");
    std::printf("%-52s %10.2f %12s\n", "rows 90,000..90,039 (cold page, OFFSET)", deepMs, "");
    std::printf("%-52s %10.2f %12s\n", "next page down (keyset from the cached page)", nextPageMs, "");
    std::printf("%-52s %10.2f %12.1f\n", "scroll through every page (1 row each)", scrollAllMs, rssAfterScroll);
    std::printf("%-52s %10.2f %12.1f\n", "peer: read every row into memory", naiveMs, rssNaive);
    std::printf("ratio open / peer: %.4f (time), %.3f (memory)\n\n", openMs / naiveMs,
                rssNaive > 0 ? rssModel / rssNaive : 0.0);

    // A real view. Warm up the widget machinery (fonts, style) on a throw-away table first.
    QStandardItemModel small(VisibleRows, MessageListModel::ColumnCount);
    for (int row = 0; row < VisibleRows; ++row)
        for (int column = 0; column < MessageListModel::ColumnCount; ++column)
            small.setItem(row, column, new QStandardItem(QStringLiteral("ячейка %1").arg(row)));
    // The first call only warms fonts and style. The second call is the one measured.
    timeToFirstPaint(&small, false);
    const double smallMs = timeToFirstPaint(&small, false);

    // A new model replaces the old one, which is destroyed. The timed open therefore starts with
    // no pages loaded.
    model = std::make_unique<MessageListModel>(path);
    const double rssViewBefore = residentMiB();
    timer.restart();
    model->setFolder(1, QString());
    // Passing true makes the view sort the model by date descending before it paints.
    timeToFirstPaint(model.get(), true);
    const double viewTotalMs = msSince(timer);
    const double rssView = residentMiB() - rssViewBefore;
    std::printf("%-52s %10.2f %12s\n", "QTableView, 40-row QStandardItemModel: first paint", smallMs, "");
    std::printf("%-52s %10.2f %12.1f\n", "QTableView, 100,000-row folder: open + first paint", viewTotalMs, rssView);
    std::printf("ratio folder view / 40-row view: %.2f\n", viewTotalMs / smallMs);
    // An empty read of every row makes the run exit with 1.
    return everything.isEmpty() ? 1 : 0;
}
