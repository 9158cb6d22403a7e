// Receiving N messages from a local dovecot into a durable Maildir: the program's receive (a
// ReceiveJob into the mail store, the folder tree's and the inbox list's models following it as
// in the window) against mpop (--delivery=maildir), plain, over TLS and through a proxy adding
// 20 ms each way. Also the longest event-loop stall during our receive, and how much of it the
// thread spent waiting for a CPU that other processes held (a busy machine, not our loop).
// Usage: bench_mail_receive [N] [KiB]
#include "MailServers.h"
#include "mail/accounts/MailboxSettings.h"
#include "mail/mime/MessageSummary.h"
#include "mail/models/FolderTreeModel.h"
#include "mail/models/MessageListModel.h"
#include "mail/net/CertificateInfo.h"
#include "mail/session/ReceiveJob.h"
#include "mail/store/MailStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace Mail;

namespace {

struct Mode {
    const char *name;
    Security security;
    bool delayed;
    bool again = false;   // into the previous mode's stores: every message is known already
};

struct Result {
    double seconds = 0;
    int received = 0;
    double maxStallMs = 0;
    double maxStallOwnMs = 0;   // the same, less the time the thread waited for a CPU
    QString error;
};

// Time this thread has waited on a run queue (runnable, but the CPUs busy elsewhere), in ms.
double runQueueWaitMs()
{
    QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = stat.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() / 1e6 : 0;
}

// A 1 ms timer on the loop: the largest gap between its ticks is the longest the loop did not run.
class StallMeter {
public:
    StallMeter()
    {
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(1);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        m_sinceTick.start();
        m_waitAtTick = runQueueWaitMs();
        m_ticker.start();
    }
    void stop() { m_ticker.stop(); }
    double maxMs() const { return m_max; }
    double maxOwnMs() const { return m_maxOwn; }

private:
    void tick()
    {
        const double gap = m_sinceTick.nsecsElapsed() / 1e6;
        const double wait = runQueueWaitMs();
        m_max = qMax(m_max, gap);
        m_maxOwn = qMax(m_maxOwn, gap - (wait - m_waitAtTick));
        m_sinceTick.restart();
        m_waitAtTick = wait;
    }

    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
    double m_waitAtTick = 0;
    double m_max = 0;
    double m_maxOwn = 0;
};

QByteArray benchMessage(int n, int bytes)
{
    QByteArray body;
    const QByteArray line = "Съешь же ещё этих мягких французских булок, да выпей чаю. 0123456789\r\n";
    while (body.size() < bytes)
        body += line;
    return "From: =?UTF-8?B?0JjQstCw0L0=?= <ivan@example.ru>\r\nTo: test@localhost\r\n"
           "Subject: =?UTF-8?B?0J/RgNC40LLQtdGC?= " + QByteArray::number(n) + "\r\n"
           "Message-ID: <bench-" + QByteArray::number(n) + "@example.ru>\r\nMIME-Version: 1.0\r\n"
           "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + body;
}

int countFiles(const QString &directory)
{
    return int(QDir(directory).entryList(QDir::Files).size());
}

Result runOurs(const MailServers &servers, quint16 port, Security security, const QString &target)
{
    MailStore store(target, &summarizeMessage);
    if (const StoreError opened = store.open(); !opened.ok())
        return {0, 0, 0, 0, opened.message()};
    Mailbox mailbox{QStringLiteral("Bench"), QString(), servers.user() + QStringLiteral("@localhost"),
                    QStringLiteral("localhost:25"), QStringLiteral("localhost:%1").arg(port)};
    mailbox.number = 1;
    store.ensureMailbox(1);
    // The window's views of the store: the folder counts and the inbox list, read again after
    // every stored batch.
    FolderTreeModel folders(store.layout().indexPath());
    folders.setMailboxes({FolderTreeModel::Mailbox{1, mailbox.postBoxName}});
    MessageListModel inbox(store.layout().indexPath());
    inbox.setFolder(1, QString());
    QObject::connect(&store, &MailStore::folderChanged, &folders, &FolderTreeModel::folderChanged);
    QObject::connect(&store, &MailStore::folderChanged, &inbox, &MessageListModel::folderChanged);

    MailboxSettings settings;
    settings.login = servers.user();
    settings.popSecurity = security;
    // Trusting the server certificate by fingerprint, as a user would, checks the same
    // certificate as mpop's trust file without loading the system CA store (0.8 s here) that an
    // extra CA list needs.
    settings.trustedCertificate = CertificateInfo::fingerprintOf(servers.serverCertificate());
    ReceiveJob job(store, 1);

    Result result;
    StallMeter stalls;
    QEventLoop loop;
    QObject::connect(&job, &ReceiveJob::finished, [&](const MailError &error) {
        if (!error.isOk())
            result.error = QString::fromLatin1(errorCodeName(error.code)) + QLatin1Char(' ') + error.text;
        loop.quit();
    });
    QElapsedTimer clock;
    clock.start();
    stalls.start();
    job.start(mailbox, settings, servers.password());
    loop.exec();
    stalls.stop();
    result.seconds = clock.nsecsElapsed() / 1e9;
    result.received = countFiles(store.layout().mailboxPath(1) + QStringLiteral("/new"));
    result.maxStallMs = stalls.maxMs();
    result.maxStallOwnMs = stalls.maxOwnMs();
    if (inbox.rowCount() != result.received)
        result.error = QStringLiteral("the inbox list shows %1 rows").arg(inbox.rowCount());
    return result;
}

Result runMpop(const MailServers &servers, quint16 port, bool tls, const QString &target)
{
    for (const char *sub : {"tmp", "new", "cur"})
        QDir().mkpath(target + QLatin1Char('/') + QLatin1String(sub));
    QStringList arguments{QStringLiteral("--host=localhost"),
                          QStringLiteral("--port=%1").arg(port),
                          QStringLiteral("--tls=%1").arg(tls ? "on" : "off"),
                          QStringLiteral("--tls-starttls=off"),
                          QStringLiteral("--tls-trust-file=%1").arg(servers.value("MAILTEST_CA")),
                          QStringLiteral("--auth=plain"),
                          QStringLiteral("--user=%1").arg(servers.user()),
                          QStringLiteral("--passwordeval=echo %1").arg(servers.password()),
                          QStringLiteral("--keep=on"),
                          QStringLiteral("--only-new=on"),
                          QStringLiteral("--pipelining=auto"),
                          QStringLiteral("--delivery=maildir,%1").arg(target),
                          QStringLiteral("--uidls-file=%1/uidls").arg(target),
                          QStringLiteral("-q")};
    Result result;
    QProcess mpop;
    QElapsedTimer clock;
    clock.start();
    mpop.start(QStringLiteral("mpop"), arguments);
    if (!mpop.waitForFinished(30 * 60 * 1000) || mpop.exitCode() != 0)
        result.error = QString::fromLocal8Bit(mpop.readAllStandardError()).trimmed();
    result.seconds = clock.nsecsElapsed() / 1e9;
    result.received = countFiles(target + QStringLiteral("/new"));
    return result;
}

// The delay proxy runs as its own process so that it never competes with our event loop.
class DelayProxy {
public:
    bool start(quint16 targetPort)
    {
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral(TESK_BENCH_DIR "/delay_proxy.py"), QString::number(targetPort),
                         QStringLiteral("0.020")});
        if (!m_process.waitForReadyRead(10'000))
            return false;
        m_port = quint16(m_process.readLine().trimmed().toUInt());
        return m_port != 0;
    }
    quint16 port() const { return m_port; }
    ~DelayProxy()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

private:
    QProcess m_process;
    quint16 m_port = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 10'000;
    const int kib = argc > 2 ? QByteArray(argv[2]).toInt() : 5;

    MailServers servers;
    if (!servers.start()) {
        std::fprintf(stderr, "servers: %s\n", qPrintable(servers.errorString()));
        return 1;
    }
    for (int n = 1; n <= count; ++n) {
        if (!servers.addPop3Message(benchMessage(n, kib * 1024 - 400))) {
            std::fprintf(stderr, "%s\n", qPrintable(servers.errorString()));
            return 1;
        }
    }
    // Dovecot indexes the folder on first access; keep that out of every measured run.
    QProcess::execute(QStringLiteral("doveadm"), {QStringLiteral("-c"), servers.dovecotConfig(),
                                                  QStringLiteral("mailbox"), QStringLiteral("status"),
                                                  QStringLiteral("-u"), servers.user(),
                                                  QStringLiteral("messages"), QStringLiteral("INBOX")});

    DelayProxy proxy;
    if (!proxy.start(servers.pop3Port())) {
        std::fprintf(stderr, "delay proxy did not start\n");
        return 1;
    }

    std::printf("Receiving %d messages of ~%d KiB into a durable Maildir (tesk: the mail store, syncfs "
                "and one index commit per batch of 50; mpop: fsync per message)\n\n", count, kib);
    std::printf("%-22s %12s %12s %8s %16s %14s\n", "mode", "tesk msg/s", "mpop msg/s", "ratio",
                "tesk max stall", "less CPU wait");
    // The last row receives again into the stores the one before filled: nothing is new, and
    // what it costs is reading what is known (its times are shown instead of rates).
    const Mode modes[] = {{"plain", Security::None, false},
                          {"TLS (POP3S)", Security::Ssl, false},
                          {"plain, +20 ms each way", Security::None, true},
                          {"again, nothing new", Security::None, true, true}};
    bool allOk = true;
    std::unique_ptr<QTemporaryDir> work;
    for (const Mode &mode : modes) {
        const quint16 port = mode.delayed ? proxy.port()
                             : mode.security == Security::Ssl ? servers.pop3sPort() : servers.pop3Port();
        if (!mode.again)
            work = std::make_unique<QTemporaryDir>();
        const Result ours = runOurs(servers, port, mode.security, work->filePath(QStringLiteral("tesk")));
        const Result peer = runMpop(servers, port, mode.security == Security::Ssl, work->filePath(QStringLiteral("mpop")));
        for (const Result *r : {&ours, &peer}) {
            if (!r->error.isEmpty() || r->received != count) {
                std::fprintf(stderr, "%s: %s (received %d of %d)\n", mode.name, qPrintable(r->error),
                             r->received, count);
                allOk = false;
            }
        }
        if (mode.again) {
            std::printf("%-22s %9.0f ms %9.0f ms %8.2f %13.1f ms %11.1f ms\n", mode.name, ours.seconds * 1000,
                        peer.seconds * 1000, peer.seconds / ours.seconds, ours.maxStallMs, ours.maxStallOwnMs);
        } else {
            const double oursRate = ours.received / ours.seconds, peerRate = peer.received / peer.seconds;
            std::printf("%-22s %12.0f %12.0f %8.2f %13.1f ms %11.1f ms\n", mode.name, oursRate, peerRate,
                        oursRate / peerRate, ours.maxStallMs, ours.maxStallOwnMs);
        }
        std::fflush(stdout);
    }
    std::printf("\nratio = tesk / mpop (above 1: tesk is faster); less CPU wait = the stall without the "
                "time the loop's thread was ready but other processes held the CPUs\n");
    return allOk ? 0 : 1;
}
