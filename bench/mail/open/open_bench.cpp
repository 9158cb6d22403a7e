// The main window opening a folder of 100,000 messages (offscreen): the time from selecting the
// folder to its first painted rows and the memory that adds, against the same window opening a
// folder of 40 in the same run; then the time from selecting a 100 KB message to its painted
// text, against a 2 KB one.
// The messages are hard links to the Maildir the index bench keeps in $TMPDIR
// (tesk-bench-index-<n>); one is generated when it is missing. Renames (a message marked read)
// touch only the links.
//   bench_mail_open [messages]
#include "mail/accounts/MailboxStore.h"
#include "mail/mime/MessageParser.h"
#include "mail/models/FolderTreeModel.h"
#include "mail/models/MessageListModel.h"
#include "mail/session/MailSession.h"
#include "platform/kernel/TApplication.h"
#include "ui/MailReader.h"
#include "ui/MainUnit.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

// Builds one raw message whose body repeats a numbered line until it holds at least bodyBytes, so
// it overshoots by up to one line. The date steps 317 s per index (i=2 gives 1600000634 s), so
// dates rise with i. The sender cycles through 97 addresses by i % 97 (i=100 gives ivan3). Subject
// and Message-ID carry i, so each index gives a distinct message.
QByteArray smallMessage(int i, int bodyBytes = 1500)
{
    QByteArray body;
    while (body.size() < bodyBytes)
        body += "Строка письма номер " + QByteArray::number(body.size()) + " для проверки.\n";
    const QByteArray date =
        QDateTime::fromSecsSinceEpoch(1600000000 + qint64(i) * 317, Qt::UTC)
            .toString(Qt::RFC2822Date)
            .toLatin1();
    return "From: \"Иван Петров\" <ivan" + QByteArray::number(i % 97) +
           "@example.org>\nTo: me@example.org\nSubject: Письмо " + QByteArray::number(i) +
           "\nDate: " + date + "\nMessage-ID: <" + QByteArray::number(i) +
           ".open@example.org>\nMIME-Version: 1.0\nContent-Type: text/plain; charset=utf-8\n"
           "Content-Transfer-Encoding: 8bit\n\n" + body;
}

// The index bench's Maildir, or one of our own with the same shape.
QString sourceMaildir(int count)
{
    // The index bench's tree is reused only when its .generated marker holds exactly this count. A
    // missing marker, or one for another count, falls through to this bench's own tree.
    const QString shared = QDir::tempPath() + QStringLiteral("/tesk-bench-index-%1/Mail/1").arg(count);
    QFile marker(shared + QStringLiteral("/.generated"));
    if (marker.open(QIODevice::ReadOnly) && marker.readAll().toInt() == count)
        return shared;
    const QString own = QDir::tempPath() + QStringLiteral("/tesk-bench-open-%1").arg(count);
    QFile ownMarker(own + QStringLiteral("/.generated"));
    if (ownMarker.open(QIODevice::ReadOnly) && ownMarker.readAll().toInt() == count)
        return own;
    // The file is closed so that it can be reopened for writing at the end. Removing the directory
    // clears a partial or mismatched tree before regenerating.
    ownMarker.close();
    QDir(own).removeRecursively();
    for (const char *sub : {"cur", "new", "tmp"})
        QDir().mkpath(own + QLatin1Char('/') + QLatin1String(sub));
    std::printf("generating %d messages in %s ...\n", count, qPrintable(own));
    std::fflush(stdout);
    for (int i = 0; i < count; ++i) {
        const QByteArray raw = smallMessage(i);
        // The file goes straight into cur/ with the info suffix ":2,S" (Maildir flag S, seen), and
        // S=<raw size> in the name. Each index gets its own name.
        QFile file(own + QStringLiteral("/cur/%1.M%2P1Q%3.bench,S=%4:2,S")
                             .arg(1600000000 + i)
                             .arg(i)
                             .arg(i)
                             .arg(raw.size()));
        // A failed open or a short write returns an empty path, which main reports as failure. The
        // marker is not written, so the next run starts over.
        if (!file.open(QIODevice::WriteOnly) || file.write(raw) != raw.size())
            return QString();
    }
    // The marker is written last, so only a complete tree is ever reused.
    if (ownMarker.open(QIODevice::WriteOnly))
        ownMarker.write(QByteArray::number(count));
    return own;
}

// Hard-links every file of from's cur/, new/ and tmp/ under the same name in to. link() needs both
// paths on one filesystem and fails if the name already exists, so the target must start empty.
// Returns false at the first failed link.
bool linkMaildir(const QString &from, const QString &to)
{
    for (const char *sub : {"cur", "new", "tmp"}) {
        const QString target = to + QLatin1Char('/') + QLatin1String(sub);
        QDir().mkpath(target);
        QDirIterator it(from + QLatin1Char('/') + QLatin1String(sub), QDir::Files);
        while (it.hasNext()) {
            it.next();
            const QByteArray source = QFile::encodeName(it.filePath());
            const QByteArray link = QFile::encodeName(target + QLatin1Char('/') + it.fileName());
            if (::link(source.constData(), link.constData()) != 0)
                return false;
        }
    }
    return true;
}

// Field 1 of /proc/self/statm is resident pages. Multiplying by the page size gives bytes: 25600
// pages of 4096 B is 100 MiB. Returns 0 if the file cannot be read.
double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Takes a copy, so sorting leaves the caller's samples in order. For even sizes it returns the
// upper middle value. The samples must be non-empty, and callers pass 7 or 9.
double median(QVector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// Selects a folder and paints the list: milliseconds until the rows are on the (offscreen)
// screen.
double openFolderMs(int mailbox, const QString &folder)
{
    // Uses the global form, so it is valid only after main's CreateForm.
    TTeskMailerForm &form = *TeskMailerForm;
    const QModelIndex index = form.Reader().folderModel().indexOf(mailbox, folder);
    QElapsedTimer clock;
    clock.start();
    // Selecting the folder switches the message list. repaint() paints at once, so the painting
    // falls inside the timed span without running the event loop.
    form.twFolders->setCurrentIndex(index);
    form.lwMails->viewport()->repaint();
    return clock.nsecsElapsed() / 1e6;
}

double showMessageMs(qint64 id)
{
    TTeskMailerForm &form = *TeskMailerForm;
    Mail::MessageListModel &list = form.Reader().messageModel();
    // Maps the store's message id to its row in the folder shown now.
    const int row = list.rowOfMessage(id);
    if (row < 0)
        std::fprintf(stderr, "message %lld is not in the list\n", id);
    QElapsedTimer clock;
    clock.start();
    // ClearAndSelect with Rows makes this the single selected row, which drives the reader. The
    // two repaints below force the header panel and text to paint inside the timed span.
    form.lwMails->selectionModel()->setCurrentIndex(
        list.index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    form.plMailInfo->repaint();
    form.mmMail->viewport()->repaint();
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    // Falls back to offscreen only when the caller has not chosen a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Each variable gets its own subdirectory of the temporary home, named after it (home/HOME,
    // home/XDG_DATA_HOME and so on). It is removed at exit.
    QTemporaryDir home;
    // The window's settings, mailboxes and mail all live in the bench's own home.
    for (const char *variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(variable, home.filePath(QLatin1String(variable)).toUtf8());
    Q_INIT_RESOURCE(resources);
    TApplication application(argc, argv);
    // At least 1 message. A non-numeric argument reads as 0 and becomes 1.
    const int count = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 100000;
    Application->SetExeName(home.filePath(QStringLiteral("teskmail")));
    Application->SetTitle(QStringLiteral("Tesk - Vadederar"));

    // The source tree is found or generated before the window exists and outside any timer. Only
    // the linking below is timed.
    const QString source = sourceMaildir(count);
    const QString mailRoot = Mail::MailStore::defaultDataRoot() + QStringLiteral("/Mail");
    QElapsedTimer clock;
    clock.start();
    // The links go under Mail/1, the directory behind mailbox 1 that openFolderMs(1, ...) opens
    // later.
    if (source.isEmpty() || !linkMaildir(source, mailRoot + QStringLiteral("/1"))) {
        std::fprintf(stderr, "cannot prepare the Maildir\n");
        return 1;
    }
    std::printf("messages: %d (links to %s, %.1f s)\n", count, qPrintable(source),
                clock.nsecsElapsed() / 1e9);
    StoreMailbox({QStringLiteral("Большой"), QStringLiteral("Я"), QStringLiteral("me@example.org"),
                  QStringLiteral("smtp.example.org"), QStringLiteral("pop.example.org")});
    StoreMailbox({QStringLiteral("Малый"), QStringLiteral("Я"), QStringLiteral("me@example.org"),
                  QStringLiteral("smtp.example.org"), QStringLiteral("pop.example.org")});

    // The window is created after the mail is in place, so its start-up indexing covers all of it.
    // The loop below waits in 100 ms slices until indexing ends, and the last processEvents drains
    // what that left queued.
    Application->CreateForm(TeskMailerForm);
    TTeskMailerForm &form = *TeskMailerForm;
    form.Show();
    form.SetWindowState(wsNormal);
    form.SetWidth(1000);
    form.SetHeight(700);
    clock.restart();
    while (form.Session().isIndexing())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    QCoreApplication::processEvents();
    std::printf("index brought in line with the Maildir at start: %.1f s\n",
                clock.nsecsElapsed() / 1e9);

    Mail::MailStore &store = form.Session().store();
    // Forty messages, flagged S, go into mailbox 2's inbox: the small folder the large one is
    // compared with.
    for (int i = 0; i < 40; ++i)
        store.deliver(2, Mail::Folder::Inbox, smallMessage(i), Mail::MaildirFlags("S"));
    // Two messages to show, newest of the big folder: 100 KB and 2 KB of text.
    const Mail::StoreResult<qint64> largeResult =
        store.deliver(1, Mail::Folder::Inbox, smallMessage(count + 1, 100 * 1024));
    const Mail::StoreResult<qint64> smallResult =
        store.deliver(1, Mail::Folder::Inbox, smallMessage(count + 2, 2048));
    if (!largeResult.ok() || !smallResult.ok()) {
        std::fprintf(stderr, "cannot deliver: %s\n",
                     qPrintable((largeResult.ok() ? smallResult : largeResult).error.message()));
        return 1;
    }
    const qint64 large = largeResult.value;
    const qint64 small = smallResult.value;
    QCoreApplication::processEvents();

    // The first opening, with the memory it adds.
    openFolderMs(2, QStringLiteral(".Sent"));
    // Memory is measured around the first large opening only. Later openings can reuse what it
    // already read.
    const double before = residentMiB();
    const double firstLarge = openFolderMs(1, QString());
    const double added = residentMiB() - before;
    const int rows = form.Reader().messageModel().rowCount();
    // The count of cached pages shows how much of the list the opening read.
    const int pages = form.Reader().messageModel().cachedPageCount();
    openFolderMs(2, QStringLiteral(".Sent"));
    const double firstSmall = openFolderMs(2, QString());

    QVector<double> largeOpens, smallOpens;
    // Seven rounds alternate large and small, each after switching to .Sent, so slow drift during
    // the run affects both medians alike.
    for (int round = 0; round < 7; ++round) {
        openFolderMs(2, QStringLiteral(".Sent"));
        largeOpens << openFolderMs(1, QString());
        openFolderMs(2, QStringLiteral(".Sent"));
        smallOpens << openFolderMs(2, QString());
    }
    std::printf("open folder, select to first painted rows:\n");
    std::printf("  %d messages: first %.1f ms, median %.1f ms (%d rows, %d pages read)\n", rows,
                firstLarge, median(largeOpens), rows, pages);
    std::printf("  40 messages: first %.1f ms, median %.1f ms\n", firstSmall, median(smallOpens));
    std::printf("  ratio %d/40: %.2f (aim: under 100 ms)\n", rows,
                median(largeOpens) / std::max(0.001, median(smallOpens)));
    std::printf("memory added by the first opening: %.1f MiB (aim: under 30 MiB)\n", added);

    // Makes the large folder current, so both messages to show are in the list.
    openFolderMs(1, QString());
    // Already read, and unread: the read mark (a file rename, an index write) follows the
    // painted text in the next turn of the loop, outside the measured time.
    for (const bool unread : {false, true}) {
        QVector<double> largeShows, smallShows;
        for (int round = 0; round < 9; ++round) {
            // Resets the read state before every round, so each round shows the messages in the
            // state under test. In the unread pass, showing marks them read and this undoes it.
            store.setSeen(large, !unread);
            store.setSeen(small, !unread);
            largeShows << showMessageMs(large);
            // Drains the deferred read-mark work, so it does not fall into the next message's
            // measurement.
            QCoreApplication::processEvents();
            smallShows << showMessageMs(small);
            QCoreApplication::processEvents();
        }
        std::printf("show a%s message, select to painted text:\n",
                    unread ? "n unread" : " read");
        std::printf("  100 KB: median %.1f ms (aim: under 20 ms)\n", median(largeShows));
        std::printf("  2 KB:   median %.1f ms, ratio %.2f\n", median(smallShows),
                    median(largeShows) / std::max(0.001, median(smallShows)));
    }
    // Where the time goes: reading the file, parsing it, putting the text in.
    QVector<double> reads, parses, texts;
    // Repeats the large message's path piece by piece, apart from the selection path: store read,
    // parse, then setting and painting the text, each timed on its own.
    for (int round = 0; round < 9; ++round) {
        QElapsedTimer part;
        part.start();
        const QByteArray raw = store.readMessage(large).value;
        reads << part.nsecsElapsed() / 1e6;
        part.restart();
        const Mail::ParsedMessage parsed = Mail::parseMessage(raw);
        parses << part.nsecsElapsed() / 1e6;
        part.restart();
        form.mmMail->setPlainText(parsed.text);
        form.mmMail->viewport()->repaint();
        texts << part.nsecsElapsed() / 1e6;
    }
    std::printf("100 KB message parts: read %.1f ms, parse %.1f ms, text shown %.1f ms\n",
                median(reads), median(parses), median(texts));
    std::fflush(stdout);
    // Closes the window before returning.
    form.close();
    return 0;
}
