/*
 * Reads and builds Maildir message file names. parse splits a name into a base and flags, and
 * fileNameIn joins them back for new/ or cur/. uniqueBase makes new bases from the time, the pid,
 * a process-wide counter, the host and the size, while sizeFromBase and timeFromBase read numbers
 * back out of a base.
 */
#include "mail/store/MaildirName.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDateTime>
#include <QSysInfo>

#include <chrono>

namespace Mail {
namespace {

QString sanitizedHostName()
{
    // The Maildir spec replaces '/' and ':' in the host part by their octal escapes.
    QString host = QSysInfo::machineHostName();
    if (host.isEmpty())
        host = QStringLiteral("localhost");
    host.replace(QLatin1Char('/'), QLatin1String("\\057"));
    host.replace(QLatin1Char(':'), QLatin1String("\\072"));
    // The comma is escaped too, so the host cannot add a field before ",S=".
    host.replace(QLatin1Char(','), QLatin1String("\\054"));
    return host;
}

// Shared by all threads; the atomic add keeps two names made in the same microsecond distinct.
QAtomicInteger<quint64> deliveryCounter;

} // namespace

MaildirName MaildirName::parse(const QString &fileName)
{
    const int separator = fileName.indexOf(QLatin1Char(infoSeparator));
    if (separator < 0)
        return MaildirName(fileName, MaildirFlags());
    const QStringView info = QStringView(fileName).mid(separator + 1);
    // Info that is not "2,", such as "x:1,abc", stays part of the base.
    if (!info.startsWith(QLatin1String("2,")))
        return MaildirName(fileName, MaildirFlags());
    // "B:2,RS" gives base "B" and flags "RS".
    return MaildirName(fileName.left(separator), MaildirFlags(info.mid(2).toString()));
}

QString MaildirName::uniqueBase(qint64 size)
{
    static const QString host = sanitizedHostName();
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    // At 5000123 µs this gives "5.M123P…"; the microseconds are not zero-padded, and the counter
    // starts at 1.
    return QStringLiteral("%1.M%2P%3Q%4.%5,S=%6")
        .arg(micros / 1000000)
        .arg(micros % 1000000)
        .arg(QCoreApplication::applicationPid())
        .arg(deliveryCounter.fetchAndAddRelaxed(1) + 1)
        .arg(host)
        .arg(size);
}

qint64 MaildirName::sizeFromBase(const QString &base)
{
    // In "h,S=2048,W=2100" the digits after ",S=" give 2048; no digits make toLongLong fail and
    // return -1.
    const int at = base.lastIndexOf(QLatin1String(",S="));
    if (at < 0)
        return -1;
    int end = at + 3;
    while (end < base.size() && base.at(end).isDigit())
        ++end;
    bool ok = false;
    const qint64 size = QStringView(base).mid(at + 3, end - at - 3).toLongLong(&ok);
    return ok ? size : -1;
}

qint64 MaildirName::timeFromBase(const QString &base)
{
    bool ok = false;
    // The seconds come from the text before the first '.', so "5.M123…" gives 5 and a non-numeric
    // start gives 0.
    const qint64 seconds = QStringView(base).left(base.indexOf(QLatin1Char('.'))).toLongLong(&ok);
    return ok ? seconds : 0;
}

QString MaildirName::fileNameIn(const QString &subdir) const
{
    // Ours in new/ carry no info; another program's may carry flags (see Maildir::scan).
    if (subdir == QLatin1String("new") && m_flags.letters().isEmpty())
        return m_base;
    return m_base + QLatin1Char(infoSeparator) + QLatin1String("2,") + m_flags.letters();
}

} // namespace Mail
