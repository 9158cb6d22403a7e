#include "mail/accounts/MailboxRules.h"

#include <QStringView>
#include <QUrl>
#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// The length limits of the Internet mail and DNS standards, in octets.
constexpr qsizetype kMaxLocalPartLength = 64;
constexpr qsizetype kMaxAddressLength = 254;
constexpr qsizetype kMaxHostNameLength = 253;
constexpr qsizetype kMaxLabelLength = 63;
constexpr int kMaxPort = 65535;
constexpr int kMaxPortDigits = 5;

// Providers' servers; one row per domain that a provider hands out, in its ASCII form.
struct ProviderServers
{
    const char *domain;
    const char *smtpServer;
    const char *pop3Server;
};

constexpr ProviderServers kProviders[] = {
    {"mail.ru", "smtp.mail.ru", "pop.mail.ru"},
    {"bk.ru", "smtp.mail.ru", "pop.mail.ru"},
    {"inbox.ru", "smtp.mail.ru", "pop.mail.ru"},
    {"list.ru", "smtp.mail.ru", "pop.mail.ru"},
    {"internet.ru", "smtp.mail.ru", "pop.mail.ru"},
    {"yandex.ru", "smtp.yandex.ru", "pop.yandex.ru"},
    {"ya.ru", "smtp.yandex.ru", "pop.yandex.ru"},
    {"yandex.com", "smtp.yandex.com", "pop.yandex.com"},
    {"narod.ru", "smtp.yandex.ru", "pop.yandex.ru"},
    {"rambler.ru", "smtp.rambler.ru", "pop.rambler.ru"},
    {"lenta.ru", "smtp.rambler.ru", "pop.rambler.ru"},
    {"ro.ru", "smtp.rambler.ru", "pop.rambler.ru"},
    {"gmail.com", "smtp.gmail.com", "pop.gmail.com"},
    {"googlemail.com", "smtp.gmail.com", "pop.gmail.com"},
    {"outlook.com", "smtp-mail.outlook.com", "outlook.office365.com"},
    {"hotmail.com", "smtp-mail.outlook.com", "outlook.office365.com"},
    {"live.com", "smtp-mail.outlook.com", "outlook.office365.com"},
    {"yahoo.com", "smtp.mail.yahoo.com", "pop.mail.yahoo.com"},
};

bool IsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool IsAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsHexDigit(QChar c)
{
    return IsAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool AllOf(QStringView text, bool (*predicate)(QChar))
{
    for (const QChar c : text) {
        if (!predicate(c))
            return false;
    }
    return true;
}

// A decimal number of at most maxDigits ASCII digits, without a sign.
std::optional<int> DecimalNumber(QStringView text, int maxDigits)
{
    if (text.isEmpty() || text.size() > maxDigits || !AllOf(text, IsAsciiDigit))
        return std::nullopt;
    int value = 0;
    for (const QChar c : text)
        value = value * 10 + (c.unicode() - u'0');
    return value;
}

// Four decimal octets; a leading zero is refused, since some readers take it as octal.
bool IsIPv4Address(QStringView text)
{
    const QList<QStringView> octets = text.split(u'.');
    if (octets.size() != 4)
        return false;
    for (const QStringView octet : octets) {
        const std::optional<int> value = DecimalNumber(octet, 3);
        if (!value || *value > 255 || (octet.size() > 1 && octet.front() == u'0'))
            return false;
    }
    return true;
}

// Colon-separated groups of one to four hexadecimal digits; the last may be an IPv4 address
// when allowed. Counts the 16-bit pieces into pieces. Empty text is no groups.
bool ParseIPv6Groups(QStringView text, bool mayEndWithIPv4, int &pieces)
{
    pieces = 0;
    if (text.isEmpty())
        return true;
    const QList<QStringView> groups = text.split(u':');
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const QStringView group = groups[i];
        if (mayEndWithIPv4 && i + 1 == groups.size() && group.contains(u'.')) {
            if (!IsIPv4Address(group))
                return false;
            pieces += 2;
        } else if (group.isEmpty() || group.size() > 4 || !AllOf(group, IsHexDigit)) {
            return false;
        } else {
            ++pieces;
        }
    }
    return true;
}

// Eight 16-bit pieces, or fewer with one "::" standing for the missing ones; no zone index.
bool IsIPv6Address(QStringView text)
{
    const qsizetype gap = text.indexOf(u"::");
    int pieces = 0;
    if (gap < 0)
        return ParseIPv6Groups(text, true, pieces) && pieces == 8;
    if (text.indexOf(u"::", gap + 1) >= 0)
        return false;
    int tailPieces = 0;
    return ParseIPv6Groups(text.left(gap), false, pieces) &&
           ParseIPv6Groups(text.mid(gap + 2), true, tailPieces) && pieces + tailPieces <= 7;
}

// The code points Unicode marks as default-ignorable: they draw nothing, and the IDNA mapping
// drops most of them.
constexpr std::pair<char32_t, char32_t> kIgnorableRanges[] = {
    {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C}, {0x115F, 0x1160}, {0x17B4, 0x17B5},
    {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E}, {0x2060, 0x206F}, {0x3164, 0x3164},
    {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

bool IsInvisible(char32_t c)
{
    if (QChar::category(c) == QChar::Other_Format)
        return true;
    return std::any_of(std::begin(kIgnorableRanges), std::end(kIgnorableRanges),
                       [c](const auto &range) { return c >= range.first && c <= range.second; });
}

// A character the user cannot see would be checked in one form and stored in another: the
// ASCII form leaves it out, the typed text keeps it.
bool HasInvisibleCharacter(const QString &text)
{
    const QList<uint> codePoints = text.toUcs4();
    return std::any_of(codePoints.cbegin(), codePoints.cend(),
                       [](uint c) { return IsInvisible(char32_t(c)); });
}

// The ASCII (IDNA) form of a host name; empty when the name cannot have one.
QByteArray AsciiForm(const QString &host)
{
    return QUrl::toAce(host);
}

bool IsLetterDigitHyphen(QChar c)
{
    return IsAsciiLetter(c) || IsAsciiDigit(c) || c == u'-';
}

bool IsValidLabel(QStringView label)
{
    return !label.isEmpty() && label.size() <= kMaxLabelLength &&
           AllOf(label, IsLetterDigitHyphen) && label.front() != u'-' && label.back() != u'-';
}

// Letters, digits and hyphens in labels of 1 to 63 characters, at most 253 in all, checked in
// the ASCII form. The last label is not all digits: such a name is a mistyped IPv4 address.
bool IsValidHostName(QString host, bool allowTrailingDot, int minLabels)
{
    if (allowTrailingDot && host.endsWith(u'.'))
        host.chop(1);
    if (host.isEmpty() || host.endsWith(u'.'))
        return false;
    const QString ascii = QString::fromLatin1(AsciiForm(host));
    if (ascii.isEmpty() || ascii.size() > kMaxHostNameLength)
        return false;
    const QList<QStringView> labels = QStringView(ascii).split(u'.');
    if (labels.size() < minLabels)
        return false;
    for (const QStringView label : labels) {
        if (!IsValidLabel(label))
            return false;
    }
    return !AllOf(labels.back(), IsAsciiDigit);
}

bool IsAsciiAtext(char16_t c)
{
    static constexpr QStringView kSymbols = u"!#$%&'*+-/=?^_`{|}~";
    return IsAsciiLetter(QChar(c)) || IsAsciiDigit(QChar(c)) || kSymbols.contains(QChar(c));
}

// Internationalised addresses may use any printable non-ASCII character where ASCII allows a
// letter.
bool IsPrintableNonAscii(char32_t c)
{
    return c >= 0x80 && QChar::isPrint(c) && !QChar::isSpace(c);
}

bool IsDotAtom(const QString &text)
{
    if (text.isEmpty() || text.startsWith(u'.') || text.endsWith(u'.') || text.contains(u".."))
        return false;
    for (const char32_t c : text.toUcs4()) {
        if (c != u'.' && !(c < 0x80 ? IsAsciiAtext(char16_t(c)) : IsPrintableNonAscii(c)))
            return false;
    }
    return true;
}

// "..." with printable characters inside; a backslash makes the next printable ASCII character
// literal, the only way to write a quote or a backslash.
bool IsQuotedString(const QString &text)
{
    if (text.size() < 3 || !text.startsWith(u'"') || !text.endsWith(u'"'))
        return false;
    const QList<uint> inner = text.mid(1, text.size() - 2).toUcs4();
    for (auto it = inner.cbegin(); it != inner.cend(); ++it) {
        const char32_t c = *it;
        if (c == u'\\') {
            ++it;
            if (it == inner.cend() || *it < 0x20 || *it > 0x7E)
                return false;
        } else if (c == u'"' || (c < 0x80 ? (c < 0x20 || c == 0x7F) : !IsPrintableNonAscii(c))) {
            return false;
        }
    }
    return true;
}

bool IsValidLocalPart(const QString &local)
{
    return local.toUtf8().size() <= kMaxLocalPartLength &&
           (IsDotAtom(local) || IsQuotedString(local));
}

// An address literal: [192.0.2.1] or [IPv6:2001:db8::1].
bool IsAddressLiteral(QStringView domain)
{
    if (domain.size() < 2 || domain.front() != u'[' || domain.back() != u']')
        return false;
    const QStringView inner = domain.mid(1, domain.size() - 2);
    static constexpr QStringView kIPv6Tag = u"IPv6:";
    if (inner.startsWith(kIPv6Tag, Qt::CaseInsensitive))
        return IsIPv6Address(inner.mid(kIPv6Tag.size()));
    return IsIPv4Address(inner);
}

// The domain's length as it goes over the wire: address literals as typed, names in ASCII.
qsizetype WireLength(const QString &domain)
{
    return domain.startsWith(u'[') ? domain.size() : AsciiForm(domain).size();
}

} // namespace

bool IsValidEmailAddress(const QString &address)
{
    const qsizetype at = address.lastIndexOf(u'@');
    if (at <= 0 || HasInvisibleCharacter(address))
        return false;
    const QString local = address.left(at);
    const QString domain = address.mid(at + 1);
    // A mail domain is a name with a dot: single labels do not resolve on the Internet.
    if (!IsValidLocalPart(local) ||
        !(IsAddressLiteral(domain) || IsValidHostName(domain, false, 2)))
        return false;
    return local.toUtf8().size() + 1 + WireLength(domain) <= kMaxAddressLength;
}

bool IsValidServer(const QString &server)
{
    if (HasInvisibleCharacter(server))
        return false;
    QStringView host = server;
    QStringView port;
    if (host.startsWith(u'[')) {
        const qsizetype close = host.indexOf(u']');
        if (close < 0)
            return false;
        const QStringView rest = host.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(u':'))
            return false;
        port = rest.mid(1);
        if (!rest.isEmpty() && port.isEmpty())
            return false;
        if (!IsIPv6Address(host.mid(1, close - 1)))
            return false;
    } else {
        const qsizetype colon = host.indexOf(u':');
        if (colon >= 0) {
            port = host.mid(colon + 1);
            host = host.left(colon);
            if (port.isEmpty())
                return false;
        }
        if (!IsIPv4Address(host) && !IsValidHostName(host.toString(), true, 1))
            return false;
    }
    if (port.isEmpty())
        return true;
    const std::optional<int> number = DecimalNumber(port, kMaxPortDigits);
    return number && *number >= 1 && *number <= kMaxPort;
}

QString DomainOf(const QString &address)
{
    const qsizetype at = address.lastIndexOf(u'@');
    return at < 0 ? QString() : address.mid(at + 1);
}

bool IsNameTaken(const QString &name, const QStringList &names)
{
    const QString wanted = name.trimmed();
    for (const QString &existing : names) {
        if (existing.trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

std::optional<ServerSuggestion> SuggestedServers(const QString &address)
{
    const QString domain = DomainOf(address);
    if (domain.isEmpty())
        return std::nullopt;
    const QByteArray ascii = AsciiForm(domain);
    for (const ProviderServers &provider : kProviders) {
        if (ascii == provider.domain)
            return ServerSuggestion{QString::fromLatin1(provider.smtpServer),
                                    QString::fromLatin1(provider.pop3Server)};
    }
    return std::nullopt;
}
