/*
 * Formats the message list's dates and sizes, with Russian unit names and a decimal comma.
 */
#include "mail/models/ListFormat.h"

#include <QLocale>

namespace Mail {

namespace {

QString oneDecimal(double value, const QString &unit)
{
    QString number = QLocale(QLocale::Russian).toString(value, 'f', 1);
    // "2,0" becomes "2"; "1,5" stays.
    if (number.endsWith(QLatin1String(",0")))
        number.chop(2);
    return number + QChar(u' ') + unit;
}

} // namespace

QString ListFormat::date(qint64 unixSeconds, const QDate &today)
{
    // Zero or negative seconds mean an unknown date and give an empty cell.
    if (unixSeconds <= 0)
        return QString();
    const QDateTime local = QDateTime::fromSecsSinceEpoch(unixSeconds).toLocalTime();
    if (local.date() == today)
        return local.toString(QStringLiteral("hh:mm"));
    return local.toString(QStringLiteral("dd.MM.yyyy hh:mm"));
}

QString ListFormat::size(qint64 bytes)
{
    constexpr qint64 KiB = 1024;
    constexpr qint64 MiB = KiB * 1024;
    constexpr qint64 GiB = MiB * 1024;
    if (bytes <= 0)
        return QStringLiteral("0 КБ");
    // Rounded up below a mebibyte, so that a 100-byte note reads "1 КБ", not "0 КБ".
    if (bytes < MiB) {
        // Rounds up: 100 bytes give 1 КБ, 1025 bytes give 2 КБ.
        const qint64 kib = (bytes + KiB - 1) / KiB;
        if (kib < KiB)
            return QStringLiteral("%1 КБ").arg(kib);
        // Just under a mebibyte rounding reaches 1024: 1048000 bytes give kib 1024, shown as "1
        // МБ".
        return QStringLiteral("1 МБ");
    }
    if (bytes < GiB)
        return oneDecimal(double(bytes) / MiB, QStringLiteral("МБ"));
    return oneDecimal(double(bytes) / GiB, QStringLiteral("ГБ"));
}

} // namespace Mail
