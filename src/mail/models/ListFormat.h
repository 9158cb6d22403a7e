#pragma once

#include <QDateTime>
#include <QString>

namespace Mail {

// How the message list writes dates and sizes.
class ListFormat
{
public:
    // "hh:mm" for today, else "dd.MM.yyyy hh:mm", in local time; empty for an unknown date (0).
    static QString date(qint64 unixSeconds, const QDate &today = QDate::currentDate());
    // "5 КБ", "1,2 МБ", "2 ГБ": never "0 КБ" for a message that has bytes.
    static QString size(qint64 bytes);
};

} // namespace Mail
