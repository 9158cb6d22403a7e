// Rebuilds the mail index from 100,000 messages of ~5 KB in a Maildir and measures what the
// window feels: messages per second of the rebuild (against plainly reading the same files),
// the cost of opening the store with them indexed, the first screen of a folder and its counts.
// The generated Maildir is kept in $TMPDIR/tesk-bench-index between runs.
//   bench_mail_index [messages] [--keep-index] [--rebuild-only]
//   (--keep-index: skip the rebuild when indexed; --rebuild-only: stop after it, for profiling)
#include "TestSummarizer.h"

#include "mail/store/IndexDatabase.h"
#include "mail/store/MailStore.h"

#ifdef TESK_BENCH_MIME_SUMMARIZER
#include "mail/mime/MessageSummary.h"
#endif

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace Mail;

namespace {

// Sender display names, picked by i % 5 in makeMessage, so each run of five consecutive messages
// uses every name once.
const char *const names[] = {"Иван Петров", "Мария Сидорова", "Alex Smith", "Ольга Кузнецова", "Support"};
// The fifteen words that subjects and bodies are built from. makeMessage always indexes them
// modulo 15.
const char *const words[] = {"отчёт", "встреча", "счёт", "проект", "план", "договор", "письмо", "новости",
                             "report", "meeting", "invoice", "срочно", "вопрос", "ответ", "данные"};

// Builds message number i from i alone, so regenerating the same count writes identical files. For
// example, i = 3 takes subject words 6, 9, 12 and 0 by (i * 7 + w * 3) % 15. It also gets the "Re:
// " prefix, because 3 % 3 == 0.
QByteArray makeMessage(int i)
{
    QByteArray subject;
    for (int w = 0; w < 4; ++w)
        subject += QByteArray(words[(i * 7 + w * 3) % 15]) + ' ';
    // Dates rise by 317 seconds per message from the base, so a larger i always means a later Date
    // header.
    const qint64 date = 1600000000 + qint64(i) * 317;
    QByteArray body;
    // The body grows one word at a time until it holds at least 4200 bytes. The count is in UTF-8
    // bytes, and Cyrillic letters take two each. A newline replaces the space whenever the current
    // size % 70 is below 8, which breaks lines roughly every 70 bytes.
    while (body.size() < 4200)
        body += QByteArray(words[(body.size() / 7 + i) % 15]) + (body.size() % 70 < 8 ? "\n" : " ");
    // The address number cycles through 97 values while the name cycles through 5, so name and
    // address pairs vary across messages. Headers are separated by a bare LF, with an empty line
    // before the body.
    QByteArray raw = "Return-Path: <sender" + QByteArray::number(i % 97) + "@example.org>\n"
        "From: \"" + names[i % 5] + "\" <sender" + QByteArray::number(i % 97) + "@example.org>\n"
        "To: me@example.org\nSubject: " + (i % 3 ? "" : "Re: ") + subject + "\n"
        "Date: " + QDateTime::fromSecsSinceEpoch(date, Qt::UTC).toString(Qt::RFC2822Date).toLatin1() + "\n"
        "Message-ID: <" + QByteArray::number(i) + ".bench@example.org>\n"
        "MIME-Version: 1.0\nContent-Type: text/plain; charset=utf-8\n"
        "Content-Transfer-Encoding: 8bit\n\n" + body + "\n";
    return raw;
}

// Reuses the Maildir when the marker file holds exactly the requested count. Otherwise it wipes
// the whole data root and writes count messages. The marker is written last, so a generation that
// stopped part way is redone on the next run. Returns false on any failed open or short write.
bool ensureMaildir(const QString &dataRoot, int count)
{
    const QString box = dataRoot + QStringLiteral("/Mail/1");
    QFile marker(box + QStringLiteral("/.generated"));
    // A missing marker, or one holding a different count, falls through to regeneration. Text that
    // is not a number reads as 0 through toInt.
    if (marker.open(QIODevice::ReadOnly) && marker.readAll().toInt() == count)
        return true;
    marker.close();
    // Removing the whole root also drops any index.sqlite built over the previous set of messages.
    QDir(dataRoot).removeRecursively();
    for (const char *sub : {"cur", "new", "tmp"})
        QDir().mkpath(box + QLatin1Char('/') + QLatin1String(sub));
    std::printf("generating %d messages in %s ...\n", count, qPrintable(box));
    std::fflush(stdout);
    for (int i = 0; i < count; ++i) {
        const QByteArray raw = makeMessage(i);
        // Unique Maildir base name, with S= carrying the byte size. For example, i = 12 with 4500
        // bytes gives "1600000012.M12P1Q12.bench,S=4500".
        const QString base = QStringLiteral("%1.M%2P1Q%3.bench,S=%4").arg(1600000000 + i).arg(i % 1000000).arg(i).arg(raw.size());
        // A tenth are new, most are read, some replied: as a real inbox.
        const QString name = i % 10 == 0 ? QStringLiteral("new/") + base
                                         : QStringLiteral("cur/") + base + (i % 7 == 0 ? ":2,RS" : (i % 5 ? ":2,S" : ":2,"));
        // Flags for messages in cur: i % 7 == 0 gives ":2,RS" (i = 35), any other i not divisible
        // by 5 gives ":2,S" (i = 3), and the rest get ":2," with no flags (i = 5). Every i
        // divisible by 10 goes to new with no suffix.
        QFile file(box + QLatin1Char('/') + name);
        // A write that stores fewer bytes than the message holds counts as a failure, just like a
        // failed open.
        if (!file.open(QIODevice::WriteOnly) || file.write(raw) != raw.size())
            return false;
    }
    // The marker is written only after every message has been written, so its presence means the
    // set is complete.
    if (!marker.open(QIODevice::WriteOnly))
        return false;
    marker.write(QByteArray::number(count));
    return true;
}

// Deletes the database together with its -wal and -shm side files. Removing only the main file
// would leave the old database's journal files beside the new index.
void removeIndex(const QString &dataRoot)
{
    for (const char *part : {"", "-wal", "-shm"})
        QFile::remove(dataRoot + QStringLiteral("/Mail/index.sqlite") + QLatin1String(part));
}

// Baseline for the rebuild: reads every file in cur and new and returns wall seconds, storing the
// total bytes through bytes. tmp is left out because generation never writes there.
double plainReadSeconds(const QString &dataRoot, qint64 *bytes)
{
    QElapsedTimer timer;
    timer.start();
    *bytes = 0;
    for (const char *sub : {"/Mail/1/cur", "/Mail/1/new"}) {
        QDirIterator it(dataRoot + QLatin1String(sub), QDir::Files);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly))
                *bytes += file.readAll().size();
        }
    }
    return timer.nsecsElapsed() / 1e9;
}

// Sorts a copy of the samples and returns the middle element. The callers pass 5, 21 or 11
// samples, all odd counts, so it is the true median.
double medianMs(QVector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The count comes from the first argument and is at least 1. Text that is not a number gives
    // 0, which is raised to 1.
    const int count = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 100000;
    const bool keepIndex = args.contains(QStringLiteral("--keep-index"));
    const bool rebuildOnly = args.contains(QStringLiteral("--rebuild-only"));
    // Each message count gets its own data root, so runs of different sizes keep separate Maildirs
    // and indexes.
    const QString dataRoot = QDir::tempPath() + QStringLiteral("/tesk-bench-index-%1").arg(count);
    if (!ensureMaildir(dataRoot, count)) {
        std::fprintf(stderr, "cannot generate the Maildir\n");
        return 1;
    }
#ifdef TESK_BENCH_MIME_SUMMARIZER
    const Summarizer summarizer = &Mail::summarizeMessage;
    const char *summarizerName = "MIME summarizer";
#else
    const Summarizer summarizer = &summarizeForTests;
    const char *summarizerName = "plain header reader (no MIME summarizer in the tree)";
#endif
    std::printf("messages: %d, summarizer: %s, threads: %d\n", count, summarizerName, QThread::idealThreadCount());

    qint64 bytes = 0;
    // This first pass only fills the page cache. Its time is discarded, and the second pass is the
    // one reported.
    plainReadSeconds(dataRoot, &bytes); // warm the page cache, as a second start would find it
    const double readSeconds = plainReadSeconds(dataRoot, &bytes);
    std::printf("plain read of the files:    %7.2f s  %8.0f msg/s  (%.0f MiB)\n", readSeconds, count / readSeconds,
                bytes / 1048576.0);

    double rebuildSeconds = 0;
    // Rebuilds unless --keep-index was given and an index file already exists.
    if (!keepIndex || !QFile::exists(dataRoot + QStringLiteral("/Mail/index.sqlite"))) {
        // With no index on disk, open starts from an empty index, so the sync has to summarize
        // every message.
        removeIndex(dataRoot);
        MailStore store(dataRoot, summarizer);
        QElapsedTimer timer;
        timer.start();
        // std::clock counts processor time of the whole process, so worker threads of the sync add
        // to it. That is why it can exceed the wall time.
        const std::clock_t cpuStart = std::clock();
        if (!store.open().ok())
            return 1;
        StoreJob *job = store.startSync();
        // The wall timer is read only after the job's wait returns, so the figure covers open plus
        // the whole sync.
        job->wait(-1);
        rebuildSeconds = timer.nsecsElapsed() / 1e9;
        const double cpuSeconds = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        // The rebuild counts as a failure unless the job reports no error and processed exactly
        // every generated message.
        if (!job->error().ok() || job->processed() != count) {
            std::fprintf(stderr, "rebuild failed: %s (%d)\n", qPrintable(job->error().message()), job->processed());
            return 1;
        }
        std::printf("index rebuild:              %7.2f s  %8.0f msg/s  (%.2fx the plain read's time)\n",
                    rebuildSeconds, count / rebuildSeconds, rebuildSeconds / readSeconds);
        // CPU time of all threads: the figure that holds when other work shares the machine.
        std::printf("rebuild CPU time:           %7.2f s  %8.0f msg per CPU-second\n", cpuSeconds,
                    count / cpuSeconds);
    }
    if (rebuildOnly)
        return 0;

    // Start-up with everything indexed: opening on the GUI thread, then what the start-up job
    // does off it: the full check of the file and a sync that finds nothing to do.
    QVector<double> openMs, checkMs, syncMs;
    // Five runs, each with a fresh MailStore, so no state carries over between timings. Medians
    // are printed afterwards.
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        MailStore store(dataRoot, summarizer);
        // An index that still needs a rebuild would time a rebuild rather than an open, so the run
        // stops instead.
        if (!store.open().ok() || store.needsRebuild())
            return 1;
        openMs << timer.nsecsElapsed() / 1e6;
        timer.restart();
        store.syncFolder(1, Folder::Inbox);
        syncMs << timer.nsecsElapsed() / 1e6;
        // A separate IndexDatabase on the same file. It is opened before the timer restarts, so
        // only check() is timed. The result of open is not examined.
        IndexDatabase bare(store.layout().indexPath());
        QString details;
        bare.open(false, &details);
        timer.restart();
        // Any text returned by check() is treated as a failed check, and the run stops.
        if (!bare.check().isEmpty())
            return 1;
        checkMs << timer.nsecsElapsed() / 1e6;
    }
    std::printf("open with %d indexed:   %7.1f ms (GUI thread)\n", count, medianMs(openMs));
    std::printf("quick_check of the index:   %7.1f ms (worker)\n", medianMs(checkMs));
    std::printf("sync of the inbox, no change: %5.1f ms (worker)\n", medianMs(syncMs));

    // What a list model does: its own read-only connection, the documented view.
    {
        // Registered under the name "reader" inside this block. When the block ends, db is
        // destroyed before removeDatabase is called, so no handle to the connection remains.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
        db.setDatabaseName(dataRoot + QStringLiteral("/Mail/index.sqlite"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        db.open();
        // The four sort orders timed for the first screen, each spliced into ORDER BY as %1.
        const char *orders[] = {"date DESC, id DESC", "sort_from, date", "sort_subject, date", "size DESC, date DESC"};
        for (const char *order : orders) {
            QVector<double> samples;
            for (int run = 0; run < 21; ++run) {
                QElapsedTimer timer;
                timer.start();
                QSqlQuery query(db);
                // Forward-only, so the driver does not keep rows that were already visited.
                query.setForwardOnly(true);
                query.exec(QStringLiteral("SELECT id, subject, from_name, from_addr, date, size, seen, attachments "
                                          "FROM messages WHERE mailbox = 1 AND folder = '' ORDER BY %1 LIMIT 50")
                               .arg(QLatin1String(order)));
                int rows = 0;
                while (query.next())
                    ++rows;
                samples << timer.nsecsElapsed() / 1e6;
                // A query returning other than min(50, count) rows ends the run with status 1.
                if (rows != std::min(50, count))
                    return 1;
            }
            std::printf("first 50 rows by %-20s %6.3f ms\n", order, medianMs(samples));
        }
        // The precomputed folder_counts row is timed against counting the messages table directly.
        const QStringList counts{
            QStringLiteral("SELECT total, unread FROM folder_counts WHERE mailbox = 1 AND folder = ''"),
            QStringLiteral("SELECT count(*) FROM messages WHERE mailbox = 1 AND folder = ''"),
            QStringLiteral("SELECT count(*) FROM messages WHERE mailbox = 1 AND folder = '' AND seen = 0")};
        for (const QString &sql : counts) {
            QVector<double> samples;
            qint64 value = 0;
            for (int run = 0; run < 11; ++run) {
                QElapsedTimer timer;
                timer.start();
                QSqlQuery query(sql, db);
                // Only the value from the last of the eleven runs is printed beside the median
                // time.
                query.next();
                value = query.value(0).toLongLong();
                samples << timer.nsecsElapsed() / 1e6;
            }
            std::printf("%-86s %7.3f ms (%lld)\n", qPrintable(sql), medianMs(samples), value);
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));
    return 0;
}
