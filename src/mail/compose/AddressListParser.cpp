/*
 * Turns a typed To/Cc/Bcc field into OutgoingAddress values, or into the first reason it cannot.
 * parse cuts the field with splitEntries, which tracks quotes, angle brackets and parenthesised
 * comments so that separators inside them do not split. Each entry then goes to parseEntry, which
 * separates the display name from the address. addressProblem checks the address's local part and
 * then its domain. Every check returns an empty string on success and a Russian reason otherwise,
 * and the first reason stops the whole parse.
 */
#include "AddressListParser.h"

#include <QUrl>

namespace Mail {

namespace {

// These limit the local part, the whole address and each domain label. They are counted in QChar
// units, and in bytes for the ACE labels.
const int kMaxLocalPart = 64;
const int kMaxAddress = 254;
const int kMaxLabel = 63;

// Only ASCII letters and digits pass, because the 0x80 test runs before the Unicode-wide
// isLetterOrNumber. The rest is the fixed set of symbols an unquoted local part may hold.
bool isAtext(QChar c)
{
    if (c.unicode() >= 0x80)
        return false;
    if (c.isLetterOrNumber())
        return true;
    return QStringLiteral("!#$%&'*+-/=?^_`{|}~").contains(c);
}

// A fully quoted name loses its quotes, and each backslash keeps only the character after it, so
// "A \"B\"" becomes A "B". A lone backslash at the very end is kept.
QString unquoteName(QString name)
{
    name = name.trimmed();
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"'))) {
        name = name.mid(1, name.size() - 2);
        QString plain;
        plain.reserve(name.size());
        for (int i = 0; i < name.size(); ++i) {
            if (name.at(i) == QLatin1Char('\\') && i + 1 < name.size())
                ++i;
            plain += name.at(i);
        }
        return plain;
    }
    return name;
}

// The order is empty, length, non-ASCII, then quoted form. A quoted local part with non-ASCII is
// therefore still refused, while any other quoted content is accepted without further checks.
QString localPartProblem(const QString &local)
{
    if (local.isEmpty())
        return QStringLiteral("нет имени ящика перед @");
    if (local.size() > kMaxLocalPart)
        return QStringLiteral("имя ящика перед @ длиннее %1 знаков").arg(kMaxLocalPart);
    for (const QChar c : local) {
        if (c.unicode() >= 0x80)
            return QStringLiteral("в имени ящика перед @ есть знаки не латиницей («%1»): "
                                  "такой адрес серверы не принимают").arg(c);
    }
    if (local.startsWith(QLatin1Char('"')) && local.endsWith(QLatin1Char('"')) && local.size() >= 2)
        return {};
    // ".ivan", "ivan." and "iv..an" are all refused here.
    if (local.startsWith(QLatin1Char('.')) || local.endsWith(QLatin1Char('.'))
        || local.contains(QStringLiteral("..")))
        return QStringLiteral("точка в начале или в конце имени ящика или две точки подряд");
    for (const QChar c : local) {
        if (c != QLatin1Char('.') && !isAtext(c))
            return QStringLiteral("недопустимый знак «%1» в имени ящика").arg(c);
    }
    return {};
}

QString domainProblem(const QString &domain)
{
    if (domain.isEmpty())
        return QStringLiteral("нет домена после @");
    // A bracketed literal is accepted without looking at what it holds.
    if (domain.startsWith(QLatin1Char('[')) && domain.endsWith(QLatin1Char(']')))
        return {};
    // toAce gives internationalised names their xn-- form for every top-level domain, so a
    // Cyrillic domain passes the ASCII checks below once converted. An empty result means the name
    // could not be converted.
    const QByteArray ace = QUrl::toAce(domain, QUrl::AceProcessingOption::IgnoreIDNWhitelist);
    if (ace.isEmpty() || ace.startsWith('.') || ace.endsWith('.') || ace.contains(".."))
        return QStringLiteral("неверный домен «%1»").arg(domain);
    // Each label may have at most 63 bytes, no hyphen at either end, and only ASCII letters,
    // digits and hyphens. An underscore, for instance, is refused.
    for (const QByteArray &label : ace.split('.')) {
        if (label.size() > kMaxLabel || label.startsWith('-') || label.endsWith('-'))
            return QStringLiteral("неверный домен «%1»").arg(domain);
        for (const char c : label) {
            const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                            || c == '-';
            if (!ok)
                return QStringLiteral("недопустимый знак «%1» в домене").arg(QLatin1Char(c));
        }
    }
    return {};
}

} // namespace

QString AddressListParser::addressProblem(const QString &address)
{
    if (address.isEmpty())
        return QStringLiteral("пустой адрес");
    if (address.size() > kMaxAddress)
        return QStringLiteral("адрес длиннее %1 знаков").arg(kMaxAddress);
    for (const QChar c : address) {
        if (c.isSpace())
            return QStringLiteral("пробел внутри адреса");
    }
    const int at = address.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return QStringLiteral("нет знака @");
    const QString local = localPartProblem(address.left(at));
    if (!local.isEmpty())
        return local;
    return domainProblem(address.mid(at + 1));
}

AddressListResult AddressListParser::parse(const QString &field)
{
    AddressListResult result;
    QString problem;
    const QStringList entries = splitEntries(field, &problem);
    if (!problem.isEmpty()) {
        result.error = {ComposeError::Code::BadAddress,
                        QStringLiteral("Не удалось разобрать список адресов: %1.").arg(problem)};
        return result;
    }
    for (int i = 0; i < entries.size(); ++i) {
        const OutgoingAddress address = parseEntry(entries.at(i), &problem);
        if (!problem.isEmpty()) {
            result.badEntry = i + 1;
            result.badText = entries.at(i);
            result.error = {ComposeError::Code::BadAddress,
                            QStringLiteral("Адрес №%1 «%2»: %3.").arg(i + 1).arg(entries.at(i), problem)};
            result.addresses.clear();
            return result;
        }
        result.addresses.append(address);
    }
    return result;
}

// Splits at commas and semicolons that stand outside quotes, angle brackets and comments.
QStringList AddressListParser::splitEntries(const QString &field, QString *problem)
{
    QStringList entries;
    QString current;
    bool inQuotes = false;
    bool inAngle = false;
    int commentDepth = 0;
    // Inside quotes, only a backslash escape or the closing quote matters. The escaped character
    // is copied together with its backslash, for unquoteName to remove later.
    for (int i = 0; i < field.size(); ++i) {
        const QChar c = field.at(i);
        if (inQuotes) {
            current += c;
            if (c == QLatin1Char('\\') && i + 1 < field.size())
                current += field.at(++i);
            else if (c == QLatin1Char('"'))
                inQuotes = false;
            continue;
        }
        if (c == QLatin1Char('"'))
            inQuotes = true;
        else if (c == QLatin1Char('('))
            ++commentDepth;
        else if (c == QLatin1Char(')') && commentDepth > 0)
            --commentDepth;
        else if (c == QLatin1Char('<') && commentDepth == 0)
            inAngle = true;
        else if (c == QLatin1Char('>') && commentDepth == 0)
            inAngle = false;
        else if ((c == QLatin1Char(',') || c == QLatin1Char(';')) && !inAngle && commentDepth == 0) {
            // Empty pieces, as from ",," or a trailing separator, are dropped.
            if (!current.trimmed().isEmpty())
                entries.append(current.trimmed());
            current.clear();
            continue;
        }
        current += c;
    }
    // Only an open quote is reported here; a missing ">" is left for parseEntry to find.
    if (inQuotes)
        *problem = QStringLiteral("не закрыта кавычка");
    if (!current.trimmed().isEmpty())
        entries.append(current.trimmed());
    return entries;
}

OutgoingAddress AddressListParser::parseEntry(const QString &entry, QString *problem)
{
    problem->clear();
    OutgoingAddress result;
    // The last < is used, so everything before it becomes the name, and nothing but blanks may
    // follow the matching >.
    const int open = entry.lastIndexOf(QLatin1Char('<'));
    if (open >= 0) {
        const int close = entry.indexOf(QLatin1Char('>'), open);
        if (close < 0) {
            *problem = QStringLiteral("нет закрывающей угловой скобки «>»");
            return {};
        }
        if (!entry.mid(close + 1).trimmed().isEmpty()) {
            *problem = QStringLiteral("лишний текст после «>»");
            return {};
        }
        result.name = unquoteName(entry.left(open));
        result.address = entry.mid(open + 1, close - open - 1).trimmed();
    } else if (entry.contains(QLatin1Char('>'))) {
        *problem = QStringLiteral("нет открывающей угловой скобки «<»");
        return {};
    } else {
        // "Иван ivan@example.ru": the last word is the address when only it holds an @.
        const int space = entry.lastIndexOf(QLatin1Char(' '));
        const QString head = space < 0 ? QString() : entry.left(space);
        // When the text before the last blank holds an @ or a quote, the whole entry is taken as
        // the address. "a@x b@y" is then refused for its blank instead of silently losing one
        // address.
        if (space > 0 && !head.contains(QLatin1Char('@')) && !head.contains(QLatin1Char('"'))) {
            result.name = head.trimmed();
            result.address = entry.mid(space + 1);
        } else {
            result.address = entry;
        }
    }
    *problem = addressProblem(result.address);
    // Every failure returns an empty OutgoingAddress, so callers must test problem, not the
    // result.
    return problem->isEmpty() ? result : OutgoingAddress{};
}

} // namespace Mail
