#pragma once

#include <QByteArrayView>
#include <QDateTime>

namespace Mail {

// The Date: field as mailers write it (RFC 5322 and its obsolete forms: two-digit years, zone
// names, missing seconds or weekday, extra comments).
class MailDate
{
public:
    struct Value
    {
        qint64 unixSeconds = 0;
        int offsetSeconds = 0; // the sender's zone
    };

    // False when no date can be read.
    static bool parse(QByteArrayView raw, Value *value);
    // An invalid QDateTime when no date can be read; otherwise in the sender's offset.
    static QDateTime toDateTime(QByteArrayView raw);
};

} // namespace Mail
