/*
 * Starts and stops the test mail servers through start.sh and stop.sh and exposes what the scripts
 * report. start() creates a temporary directory, hands the options to start.sh as MAILTEST_*
 * environment variables and, on success, parses the env.sh the script writes into m_env. Every
 * port and path accessor reads from that map, so they give 0 or empty before start() and after
 * stop(). The POP3 helpers work directly on the Maildir and on /proc. sentMessages() reads the
 * sink's .json and .eml pairs from the outbox.
 */
#include "MailServers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QCoreApplication>

#include <algorithm>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Upper bounds for start.sh and stop.sh; a script still running then is killed and given one more
// second to exit.
constexpr int StartTimeoutMs = 30'000;
constexpr int StopTimeoutMs = 15'000;

// Maps the certificate option to the MAILTEST_CERT value; SignedByTestCa, and any value outside
// the switch, gives "ca".
QString certificateName(MailServers::Certificate certificate)
{
    switch (certificate) {
    case MailServers::Certificate::SelfSigned: return QStringLiteral("self-signed");
    case MailServers::Certificate::WrongHost: return QStringLiteral("wrong-host");
    case MailServers::Certificate::SignedByTestCa: break;
    }
    return QStringLiteral("ca");
}

// A missing or unreadable file reads as empty, so callers treat absent files like empty ones.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

MailServers::MailServers() : MailServers(Options()) {}

MailServers::MailServers(const Options &options) : m_options(options) {}

// stop() only resets fields when no run got as far as writing dovecot.conf, so destroying an
// unstarted object is harmless.
MailServers::~MailServers() { stop(); }

QString MailServers::scriptsDirectory() const { return QStringLiteral(TESK_MAILSERVERS_DIR); }

bool MailServers::start()
{
    // Tears down any previous run first, so a second start() leaves one set of servers in a fresh
    // directory.
    stop();
    m_temporary = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tesk-mail-XXXXXX"));
    if (!m_temporary->isValid()) {
        m_error = QStringLiteral("cannot create a temporary directory");
        return false;
    }
    m_temporary->setAutoRemove(true);
    // As root, dovecot's auth and mail processes run as other users: they must reach the state
    // directory inside, which QTemporaryDir creates as 0700.
    QFile::setPermissions(m_temporary->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                   | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                                   | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                   | QFileDevice::ExeOther);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("MAILTEST_PORT_BASE"));  // free ports: tests run in parallel
    environment.insert(QStringLiteral("MAILTEST_USER"), m_options.user);
    environment.insert(QStringLiteral("MAILTEST_PASS"), m_options.password);
    environment.insert(QStringLiteral("MAILTEST_CERT"), certificateName(m_options.certificate));
    if (m_options.noTls)
        environment.insert(QStringLiteral("MAILTEST_NO_TLS"), QStringLiteral("1"));
    if (m_options.smtpPlainAuth)
        environment.insert(QStringLiteral("MAILTEST_SMTP_PLAIN_AUTH"), QStringLiteral("1"));
    if (!m_options.smtpRejectRecipients.isEmpty())
        environment.insert(QStringLiteral("MAILTEST_SMTP_REJECT"),
                           m_options.smtpRejectRecipients.join(QLatin1Char(',')));
    if (m_options.smtpSizeLimit > 0)
        environment.insert(QStringLiteral("MAILTEST_SMTP_SIZE"), QString::number(m_options.smtpSizeLimit));

    // Free ports are picked just before the servers bind them: another suite may win the race,
    // so try again with new ports a few times.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Each attempt gets its own state directory (servers-0, servers-1, servers-2), so what a
        // failed try left does not mix with the next.
        const QString state = m_temporary->filePath(QStringLiteral("servers-%1").arg(attempt));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(scriptsDirectory() + QStringLiteral("/start.sh"), {state});
        const bool done = process.waitForFinished(StartTimeoutMs);
        if (!done)
            process.kill(), process.waitForFinished(1000);
        // Recorded before the result is known, so that stop() can still clean up whatever this
        // attempt started.
        m_stateDirectory = state;
        // Success needs a normal exit with code 0 and an env.sh that names at least the Maildir
        // and a POP3 port.
        if (done && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0
            && readEnvironment(state + QStringLiteral("/env.sh"))) {
            m_running = true;
            m_error.clear();
            return true;
        }
        // Each failed attempt overwrites the message, so only the last attempt's stderr is
        // reported.
        m_error = QStringLiteral("start.sh failed: %1")
                      .arg(QString::fromLocal8Bit(process.readAllStandardError()));
        QProcess::execute(scriptsDirectory() + QStringLiteral("/stop.sh"), {state, QStringLiteral("--keep")});
    }
    return false;
}

void MailServers::stop()
{
    // dovecot.conf in the state directory marks a run that got far enough to need stop.sh; without
    // it only the fields are reset.
    if (!m_stateDirectory.isEmpty() && QFile::exists(m_stateDirectory + QStringLiteral("/dovecot.conf"))) {
        QProcess process;
        process.start(scriptsDirectory() + QStringLiteral("/stop.sh"), {m_stateDirectory});
        if (!process.waitForFinished(StopTimeoutMs))
            process.kill(), process.waitForFinished(1000);
    }
    m_running = false;
    m_stateDirectory.clear();
    // Clearing m_env makes every port read 0 and every path read empty again.
    m_env.clear();
    // Dropping the QTemporaryDir deletes it with its contents, since start() turned auto-removal
    // on.
    m_temporary.reset();
}

// Takes only lines of the form export NAME=VALUE, dropping a trailing " #" comment and surrounding
// blanks. For example "export MAILTEST_POP3_PORT=40110 # pop3" gives the key MAILTEST_POP3_PORT
// and the value 40110. Quotes are not removed.
bool MailServers::readEnvironment(const QString &path)
{
    m_env.clear();
    const QList<QByteArray> lines = readFile(path).split('\n');
    for (QByteArray line : lines) {
        line = line.trimmed();
        if (!line.startsWith("export "))
            continue;
        // Skips the seven characters of "export ".
        line = line.mid(7);
        const int equals = line.indexOf('=');
        // equals <= 0 rejects both a line without '=' and one whose name is empty.
        if (equals <= 0)
            continue;
        QByteArray text = line.mid(equals + 1);
        const int comment = text.indexOf(" #");
        if (comment >= 0)
            text.truncate(comment);
        m_env.insert(QString::fromLocal8Bit(line.left(equals)), QString::fromLocal8Bit(text.trimmed()));
    }
    return !value("MAILTEST_MAILDIR").isEmpty() && pop3Port() != 0;
}

QList<QSslCertificate> MailServers::caCertificates() const
{
    return QSslCertificate::fromPath(value("MAILTEST_CA"));
}

QSslCertificate MailServers::serverCertificate() const
{
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(value("MAILTEST_SERVER_CERT"));
    return certificates.isEmpty() ? QSslCertificate() : certificates.first();
}

// The file name joins the current seconds, a per-object serial and the process id, so two messages
// added in the same second, or by parallel test processes, get distinct names.
bool MailServers::addPop3Message(const QByteArray &raw)
{
    // Maildir delivery: write into tmp/, then rename into new/, so dovecot never sees half a file.
    const QString name = QStringLiteral("%1.M%2P%3.tesk-test")
                             .arg(QDateTime::currentSecsSinceEpoch())
                             .arg(++m_messageSerial)
                             .arg(QCoreApplication::applicationPid());
    const QString temporary = maildir() + QStringLiteral("/tmp/") + name;
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly) || file.write(raw) != raw.size() || !file.flush()) {
        m_error = QStringLiteral("cannot write %1: %2").arg(temporary, file.errorString());
        return false;
    }
    file.close();
    const uid_t uid = uid_t(value("MAILTEST_MAIL_UID").toUInt());
    const gid_t gid = gid_t(value("MAILTEST_MAIL_GID").toUInt());
    // A failed chown counts as an error only when running as root; otherwise the file keeps the
    // test user's ownership.
    if (::chown(QFile::encodeName(temporary).constData(), uid, gid) != 0 && ::geteuid() == 0) {
        m_error = QStringLiteral("cannot chown %1").arg(temporary);
        return false;
    }
    if (!QFile::rename(temporary, maildir() + QStringLiteral("/new/") + name)) {
        m_error = QStringLiteral("cannot move %1 into new/").arg(temporary);
        return false;
    }
    return true;
}

QList<QByteArray> MailServers::pop3Messages() const
{
    QList<QByteArray> messages;
    for (const char *sub : {"/new", "/cur"}) {
        const QDir dir(maildir() + QLatin1String(sub));
        for (const QString &name : dir.entryList(QDir::Files))
            messages.append(readFile(dir.filePath(name)));
    }
    // Sorting by content makes the result independent of file names and of which of new/ or cur/ a
    // message sits in.
    std::sort(messages.begin(), messages.end());
    return messages;
}

// Collects processes named pop3 whose parent is the dovecot master in run/master.pid; without that
// pid file the list is empty.
QList<qint64> MailServers::pop3SessionPids() const
{
    QList<qint64> pids;
    const QByteArray master = readFile(directory() + QStringLiteral("/run/master.pid")).trimmed();
    if (master.isEmpty())
        return pids;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &entry : proc.entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        // /proc/PID/stat: "pid (comm) state ppid ..."
        const QByteArray stat = readFile(proc.filePath(entry + QStringLiteral("/stat")));
        // The command name may hold spaces or parentheses, so its end is the last ')'. For "812
        // (pop3) S 800 ..." with master 800, close + 2 points at "S", rest[0] is the state and
        // rest[1] is 800, which matches.
        const int open = stat.indexOf('('), close = stat.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QByteArray command = stat.mid(open + 1, close - open - 1);
        const QList<QByteArray> rest = stat.mid(close + 2).split(' ');
        if (command == "pop3" && rest.size() > 1 && rest.at(1) == master)
            pids.append(pid);
    }
    return pids;
}

int MailServers::killPop3Sessions()
{
    int killed = 0;
    for (const qint64 pid : pop3SessionPids()) {
        // A process that ended between listing and kill() makes kill() fail and is not counted.
        if (::kill(pid_t(pid), SIGKILL) == 0)
            ++killed;
    }
    return killed;
}

// Files are read in name order, each X.json with its X.eml, where chopped(5) strips ".json". A
// missing key reads as an empty string or false; a missing .eml gives empty raw bytes.
QList<MailServers::SentMessage> MailServers::sentMessages() const
{
    QList<SentMessage> messages;
    const QDir dir(outbox());
    for (const QString &name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        const QJsonObject meta = QJsonDocument::fromJson(readFile(dir.filePath(name))).object();
        SentMessage message;
        message.raw = readFile(dir.filePath(name.chopped(5) + QStringLiteral(".eml")));
        message.mailFrom = meta.value(QStringLiteral("mail_from")).toString();
        for (const QJsonValue &recipient : meta.value(QStringLiteral("rcpt_tos")).toArray())
            message.recipients.append(recipient.toString());
        message.authUser = meta.value(QStringLiteral("auth")).toString();
        message.tls = meta.value(QStringLiteral("tls")).toBool();
        messages.append(message);
    }
    return messages;
}
