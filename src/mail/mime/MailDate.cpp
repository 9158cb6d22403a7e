/*
 * Reads a Date: value into UTC seconds plus the sender's offset. tokens() splits the first 200
 * bytes on blanks and commas and drops parenthesised comments. parse() then offers each token to
 * the readers in a fixed order (dashed date, time, month, number, zone), and each reader fills
 * only a field that is still empty. daysFromCivil turns the fields into seconds, and toDateTime()
 * wraps parse() for callers that want a QDateTime.
 */
#include "mail/mime/MailDate.h"

#include <QByteArray>
#include <QList>

namespace Mail {

namespace {

struct Zone
{
    const char *name;
    int hours;
};

constexpr Zone kZones[] = {{"ut", 0},   {"utc", 0},  {"gmt", 0},  {"z", 0},    {"est", -5},
                           {"edt", -4}, {"cst", -6}, {"cdt", -5}, {"mst", -7}, {"mdt", -6},
                           {"pst", -8}, {"pdt", -7}, {"msk", 3},  {"msd", 4},  {"cet", 1},
                           {"cest", 2}, {"eet", 2},  {"eest", 3}};

constexpr const char *kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                   "jul", "aug", "sep", "oct", "nov", "dec"};

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
qint64 daysFromCivil(qint64 year, unsigned month, unsigned day)
{
    // Counting the year from March puts the leap day last, so February's length never enters
    // dayOfYear. For 1970-01-01: era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080, and
    // 4*146097+135080-719468 = 0.
    year -= month <= 2;
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<qint64>(dayOfEra) - 719468;
}

bool isDigits(const QByteArray &token)
{
    // At most nine digits keeps toInt() inside the int range.
    if (token.isEmpty() || token.size() > 9)
        return false;
    for (const char c : token) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

int monthOf(const QByteArray &token)
{
    if (token.size() < 3)
        return 0;
    // Only the first three letters count, in any case, so "March" and "MAR" both give 3; 0 means
    // no month.
    const QByteArray start = token.left(3).toLower();
    for (int i = 0; i < 12; ++i) {
        if (start == kMonths[i])
            return i + 1;
    }
    return 0;
}

// "+0300", "-0500", "GMT", "MSK"; false when token is no zone.
bool zoneOf(const QByteArray &token, int *offset)
{
    if ((token.startsWith('+') || token.startsWith('-')) && token.size() == 5
        && isDigits(token.mid(1))) {
        // "+0530": hhmm 530 gives 5*3600 + 30*60 = 19800 seconds. The offset is written before the
        // range check, so callers use it only on true.
        const int hhmm = token.mid(1).toInt();
        const int seconds = (hhmm / 100) * 3600 + (hhmm % 100) * 60;
        *offset = token.startsWith('-') ? -seconds : seconds;
        return hhmm / 100 < 24 && hhmm % 100 < 60;
    }
    const QByteArray lower = token.toLower();
    for (const Zone &zone : kZones) {
        if (lower == zone.name) {
            *offset = zone.hours * 3600;
            return true;
        }
    }
    return false;
}

bool readTime(const QByteArray &token, int *seconds)
{
    const QList<QByteArray> parts = token.split(':');
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    int values[3] = {0, 0, 0};
    for (int i = 0; i < parts.size(); ++i) {
        if (!isDigits(parts[i]) || parts[i].size() > 2)
            return false;
        values[i] = parts[i].toInt();
    }
    // A leap second of 60 is accepted and counted as 59, so "09:05:60" gives 32759.
    if (values[0] > 23 || values[1] > 59 || values[2] > 60)
        return false;
    *seconds = values[0] * 3600 + values[1] * 60 + qMin(values[2], 59);
    return true;
}

QList<QByteArray> tokens(QByteArrayView raw)
{
    QList<QByteArray> result;
    QByteArray current;
    int commentDepth = 0;
    for (const char c : raw.first(qMin<qsizetype>(raw.size(), 200))) {
        // Parentheses nest, and everything inside them is dropped; only the first 200 bytes are
        // read at all.
        if (c == '(') {
            ++commentDepth;
        } else if (c == ')' && commentDepth > 0) {
            --commentDepth;
        } else if (commentDepth > 0) {
            continue;
        } else if (c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n') {
            if (!current.isEmpty())
                result.append(current);
            current.clear();
        } else {
            current.append(c);
        }
        // A parenthesis also ends the token being built, so "2024(comment)" still yields "2024".
        if ((c == '(' || c == ')') && !current.isEmpty()) {
            result.append(current);
            current.clear();
        }
    }
    if (!current.isEmpty())
        result.append(current);
    return result;
}

} // namespace

bool MailDate::parse(QByteArrayView raw, Value *value)
{
    int day = 0;
    int month = 0;
    int year = -1;
    int seconds = -1;
    int offset = 0;
    for (const QByteArray &token : tokens(raw)) {
        // "12-Mar-2024" as some old mailers write it.
        if (token.count('-') == 2 && !token.startsWith('-')) {
            // Checked first; it sets day, month and year together, and a dashed token that doesn't
            // fit goes on to the other readers.
            const QList<QByteArray> parts = token.split('-');
            if (isDigits(parts[0]) && monthOf(parts[1]) && isDigits(parts[2])) {
                day = parts[0].toInt();
                month = monthOf(parts[1]);
                year = parts[2].toInt();
                continue;
            }
        }
        // Zones are looked for only after a time was read, so a zone-like word before the time is
        // ignored.
        int zone = 0;
        // The first token that reads as a time wins; later ones fall through to the other readers.
        if (seconds < 0 && readTime(token, &seconds))
            continue;
        if (!month && monthOf(token)) {
            month = monthOf(token);
        } else if (isDigits(token)) {
            // A number of one or two digits seen before any year is the day, and any other number
            // fills an empty year: "5 Mar 2024" gives day 5, year 2024.
            if (!day && token.size() <= 2 && year < 0)
                day = token.toInt();
            else if (year < 0)
                year = token.toInt();
        } else if (seconds >= 0 && zoneOf(token, &zone)) {
            offset = zone;
        }
    }
    // 0–49 become 2000–2049 and 50–99 become 1950–1999; three-digit years count from 1900, so 124
    // gives 2024.
    if (year >= 0 && year < 50)
        year += 2000;
    else if (year >= 50 && year < 1000)
        year += 1900;
    // The day is checked only against 31, not against its month; years before 1970 are refused.
    if (!day || day > 31 || !month || year < 1970 || year > 9999)
        return false;
    if (seconds < 0)
        seconds = 0;
    value->offsetSeconds = offset;
    // Subtracting the offset gives UTC: "5 Mar 2024 09:30 +0100" adds 34200 seconds to the day,
    // less 3600.
    value->unixSeconds = daysFromCivil(year, static_cast<unsigned>(month),
                                       static_cast<unsigned>(day)) * 86400 + seconds - offset;
    return true;
}

QDateTime MailDate::toDateTime(QByteArrayView raw)
{
    Value value;
    if (!parse(raw, &value))
        return {};
    // The instant is fixed in UTC first and only then shown at the sender's offset, so the point
    // in time is unchanged.
    QDateTime utc = QDateTime::fromSecsSinceEpoch(value.unixSeconds, Qt::UTC);
    return utc.toOffsetFromUtc(value.offsetSeconds);
}

} // namespace Mail
