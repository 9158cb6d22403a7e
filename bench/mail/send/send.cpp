// Sends N messages (default 500) to the local SMTP sink over STARTTLS with AUTH, three ways, in
// one run against the same server: our SmtpSession (one session for all), msmtp started once per
// message as a mail user agent uses it, and msmtp's queue (enqueue all, then run the queue).
// Prints messages per second and the ratios. Usage: bench_mail_send [N]
#include "mail/compose/MessageBuilder.h"
#include "mail/smtp/SmtpSession.h"

#include "MailServers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

using namespace Mail;

namespace {

// Every message has the same sender and recipients, numbered subject and text, and a text of one
// paragraph repeated 20 times. Envelope and data come from the built message, so all three senders
// transmit identical bytes.
QList<SmtpMessage> buildMessages(int count)
{
    BuildOptions options;
    options.programName = QStringLiteral("Tesk - Vadederar");
    options.programVersion = QStringLiteral("bench");
    const MessageBuilder builder(options);
    QList<SmtpMessage> messages;
    for (int i = 0; i < count; ++i) {
        OutgoingMessage message;
        message.from = {QStringLiteral("Иван Петров"), QStringLiteral("ivan@example.ru")};
        message.to = {{QStringLiteral("Ольга"), QStringLiteral("olga@example.ru")}};
        message.cc = {{QString(), QStringLiteral("boss@example.ru")}};
        message.subject = QStringLiteral("Письмо номер %1 из пакета").arg(i + 1);
        message.text = QStringLiteral("Добрый день!\n\nЭто письмо %1 для измерения скорости отправки.\n").arg(i + 1)
                           .repeated(20);
        // build() is called on a const builder, once per message, with the same options.
        const BuiltMessage built = builder.build(message);
        messages.append({built.envelope, built.data});
    }
    return messages;
}

// Sends the whole list through one SmtpSession, counting messageAccepted signals into *accepted.
// It polls the event loop until finished fires. The time covers connecting, STARTTLS, AUTH and
// every message. On error it still returns the elapsed time.
double sendWithSession(const MailServers &servers, const QList<SmtpMessage> &messages, int *accepted)
{
    SmtpSettings settings;
    settings.endpoint = {servers.host(), servers.smtpPort(), Security::StartTls};
    settings.user = servers.user();
    settings.password = servers.password();
    // The test servers' CA certificates are added, so the server certificate can be verified.
    settings.extraCaCertificates = servers.caCertificates();
    SmtpSession session;
    session.setSettings(settings);
    bool done = false;
    MailError result;
    QObject::connect(&session, &SmtpSession::messageAccepted, [&] { ++*accepted; });
    QObject::connect(&session, &SmtpSession::finished, [&](const MailError &error) {
        result = error;
        done = true;
    });
    QElapsedTimer timer;
    timer.start();
    session.send(messages);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (result)
        std::fprintf(stderr, "session error: %s\n", qPrintable(result.text));
    return seconds;
}

// Writes an msmtp configuration for STARTTLS with AUTH, trusting the same CA file, with "bench" as
// the default account. Returns an empty path if the file cannot be created.
QString writeMsmtpConfig(const QTemporaryDir &dir, const MailServers &servers)
{
    const QString path = dir.filePath(QStringLiteral("msmtprc"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    QTextStream out(&file);
    out << "defaults\ntls on\ntls_starttls on\ntls_trust_file " << servers.value(QStringLiteral("MAILTEST_CA"))
        << "\nauth on\naccount bench\nhost " << servers.host() << "\nport " << servers.smtpPort()
        << "\nfrom ivan@example.ru\nuser " << servers.user() << "\npassword " << servers.password()
        << "\naccount default : bench\n";
    out.flush();
    // Limited to the owner, because the file holds the password.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

// The envelope recipients go on msmtp's command line after "--", so an address can never be read
// as an option.
QStringList recipientsOf(const SmtpMessage &message)
{
    QStringList list;
    for (const QByteArray &r : message.envelope.recipients)
        list.append(QString::fromUtf8(r));
    return list;
}

// Writes input to the child's stdin and closes it, so the child sees end of input. Returns false
// if the child does not start within 10 s or finish within timeoutMs, if it crashes, or if its
// exit code is nonzero. stderr is printed only for a nonzero exit code.
bool runProcess(const QString &program, const QStringList &arguments, const QByteArray &input,
                const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                int timeoutMs = 60000)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return false;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs))
        return false;
    if (process.exitCode() != 0)
        std::fprintf(stderr, "%s: %s\n", qPrintable(program), process.readAllStandardError().constData());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Starts one msmtp per message, so each send pays for a process start and a full TLS handshake.
// Only messages whose process exits with 0 are counted.
double sendWithMsmtpPerMessage(const QString &config, const QList<SmtpMessage> &messages, int *accepted)
{
    QElapsedTimer timer;
    timer.start();
    for (const SmtpMessage &message : messages) {
        if (runProcess(QStringLiteral("msmtp"), QStringList{QStringLiteral("-C"), config, QStringLiteral("--")}
                                                    + recipientsOf(message), message.data))
            ++*accepted;
    }
    return timer.nsecsElapsed() / 1e9;
}

// msmtp's own queue scripts: enqueue everything first (not timed), then time the queue run.
double sendWithMsmtpQueue(const QTemporaryDir &dir, const QString &config, const QList<SmtpMessage> &messages,
                          bool *available)
{
    // If the run script is missing, the queue mode is skipped and main prints neither its rate nor
    // its ratio.
    const QString scripts = QStringLiteral("/usr/libexec/msmtp/msmtpqueue");
    *available = QFile::exists(scripts + QStringLiteral("/msmtp-runqueue.sh"));
    if (!*available)
        return 0;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The scripts run with the temporary directory as HOME, not the user's.
    environment.insert(QStringLiteral("HOME"), dir.path());
    for (const SmtpMessage &message : messages)
        runProcess(QStringLiteral("/bin/sh"), QStringList{scripts + QStringLiteral("/msmtp-enqueue.sh"),
                                                          QStringLiteral("--")} + recipientsOf(message),
                   message.data, environment);
    QElapsedTimer timer;
    timer.start();
    // A single run sends the whole queue, so it gets 30 minutes instead of the default 60 s.
    runProcess(QStringLiteral("/bin/sh"), {scripts + QStringLiteral("/msmtp-runqueue.sh"), QStringLiteral("-C"), config},
               QByteArray(), environment, 30 * 60 * 1000);
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // At least 1 message. A non-numeric argument becomes 1.
    const int count = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 500;
    // msmtp is checked before any server is started.
    if (QStandardPaths::findExecutable(QStringLiteral("msmtp")).isEmpty()) {
        std::fprintf(stderr, "msmtp is not installed (apt package msmtp)\n");
        return 1;
    }
    MailServers servers;
    if (!servers.start()) {
        std::fprintf(stderr, "servers: %s\n", qPrintable(servers.errorString()));
        return 1;
    }
    QTemporaryDir dir;
    const QString config = writeMsmtpConfig(dir, servers);

    QElapsedTimer buildTimer;
    buildTimer.start();
    // Building is timed on its own, and the same list feeds all three senders, so building is in
    // none of their times.
    const QList<SmtpMessage> messages = buildMessages(count);
    const double buildSeconds = buildTimer.nsecsElapsed() / 1e9;

    int oursAccepted = 0;
    const double ours = sendWithSession(servers, messages, &oursAccepted);
    int msmtpAccepted = 0;
    const double msmtp = sendWithMsmtpPerMessage(config, messages, &msmtpAccepted);
    // The run script exits once for the whole queue. Queue acceptances are therefore counted as
    // the growth of the server's received list across the queue run.
    const int beforeQueue = int(servers.sentMessages().size());
    bool queueAvailable = false;
    const double queue = sendWithMsmtpQueue(dir, config, messages, &queueAvailable);
    const int queueAccepted = int(servers.sentMessages().size()) - beforeQueue;

    std::printf("messages: %d (%.1f KiB each), sink: aiosmtpd with fsync, STARTTLS + AUTH PLAIN on 127.0.0.1\n",
                count, messages.first().data.size() / 1024.0);
    std::printf("building with MessageBuilder:     %8.0f msg/s\n", count / buildSeconds);
    std::printf("Tesk SmtpSession, one session:    %8.1f msg/s  (%d accepted, %.2f s)\n", oursAccepted / ours,
                oursAccepted, ours);
    std::printf("msmtp, one process per message:   %8.1f msg/s  (%d accepted, %.2f s)\n", msmtpAccepted / msmtp,
                msmtpAccepted, msmtp);
    if (queueAvailable)
        std::printf("msmtp queue (msmtp-runqueue.sh):  %8.1f msg/s  (%d accepted, %.2f s)\n", queueAccepted / queue,
                    queueAccepted, queue);
    std::printf("ratio Tesk / msmtp per message:   %8.2f\n", (oursAccepted / ours) / (msmtpAccepted / msmtp));
    if (queueAvailable && queueAccepted > 0)
        std::printf("ratio Tesk / msmtp queue:         %8.2f\n", (oursAccepted / ours) / (queueAccepted / queue));
    // The exit code covers only the session and per-message msmtp. It is 2 if either fell short of
    // count.
    const bool allDelivered = oursAccepted == count && msmtpAccepted == count;
    return allDelivered ? 0 : 2;
}
