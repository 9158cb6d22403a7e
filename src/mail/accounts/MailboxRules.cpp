/*
 * Decides whether a typed e-mail address or mail-server text is acceptable and, when it is not,
 * explains why in Russian. IsValidEmailAddress and IsValidServer apply the rules.
 * EmailAddressProblem and ServerProblem run a Diagnose function only after those rules have
 * refused the text, and each diagnosis falls back to a generic Malformed problem when none of its
 * specific tests fits. Host names are judged in their ASCII form from QUrl::toAce, while problem
 * positions index the typed text in UTF-16 units. The *FieldProblem functions trim the typed field
 * first and add the empty and duplicate-name cases; SuggestedServers maps a whole known domain to
 * two server names.
 */
#include "mail/accounts/MailboxRules.h"

#include <QStringView>
#include <QUrl>
#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// The length limits of the Internet mail and DNS standards, in octets.
constexpr qsizetype kMaxLocalPartLength = 64;
// IsValidEmailAddress compares this against the local part's UTF-8 bytes, plus one for the '@',
// plus the domain's wire length. For example, 64 + 1 + 189 = 254 passes, and one byte more fails.
constexpr qsizetype kMaxAddressLength = 254;
constexpr qsizetype kMaxHostNameLength = 253;
constexpr qsizetype kMaxLabelLength = 63;
constexpr int kMaxPort = 65535;
// Five digits are enough for 65535. DecimalNumber refuses a sixth digit before it sums, so a long
// run of digits cannot overflow int.
constexpr int kMaxPortDigits = 5;

// Providers' servers; one row per domain that a provider hands out, in its ASCII form.
struct ProviderServers
{
    const char *domain;
    const char *smtpServer;
    const char *pop3Server;
};

// SuggestedServers compares the domain's whole ASCII form with each row in order, and the first
// equal row wins. A subdomain of a listed domain matches no row.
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

// Returns true for empty text, so callers that need at least one character test for emptiness
// themselves, as DecimalNumber and LooksLikeIPv4 do.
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
    // The length is checked before summing, so with the callers' limits of 3 or 5 digits the
    // result is at most 99999.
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
    // split keeps empty parts, so "1..2.3" yields four parts, one of them empty, and DecimalNumber
    // refuses the empty one.
    const QList<QStringView> octets = text.split(u'.');
    if (octets.size() != 4)
        return false;
    for (const QStringView octet : octets) {
        const std::optional<int> value = DecimalNumber(octet, 3);
        // "0" alone passes. "01" fails the leading-zero test, and "256" parses but fails the bound
        // of 255.
        if (!value || *value > 255 || (octet.size() > 1 && octet.front() == u'0'))
            return false;
    }
    return true;
}

// Colon-separated groups of one to four hexadecimal digits; the last may be an IPv4 address
// when allowed. Counts the 16-bit pieces into pieces. Empty text is no groups.
bool ParseIPv6Groups(QStringView text, bool mayEndWithIPv4, int &pieces)
{
    // pieces is reset first, so an empty text reports 0 pieces and success.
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
    // For example, "1:2::3" has its gap at 3: the head "1:2" gives 2 pieces and the tail "3" gives
    // 1. The sum must be at most 7 because "::" stands for at least one piece, so 3 is accepted.
    // "::" alone gives 0 + 0 and is accepted.
    const qsizetype gap = text.indexOf(u"::");
    int pieces = 0;
    if (gap < 0)
        return ParseIPv6Groups(text, true, pieces) && pieces == 8;
    // Searching from gap + 1 also finds an overlapping pair, so ":::" is refused as well as two
    // separate "::".
    if (text.indexOf(u"::", gap + 1) >= 0)
        return false;
    int tailPieces = 0;
    // The head lies before the gap, so it may not end with an IPv4 address; only the tail may.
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

// Any Unicode format character (category Cf) counts. The table adds ranges whose characters need
// not belong to that category.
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
    // The check runs on code points, so a character above U+FFFF, stored as a surrogate pair, is
    // tested as one value against the ranges.
    const QList<uint> codePoints = text.toUcs4();
    return std::any_of(codePoints.cbegin(), codePoints.cend(),
                       [](uint c) { return IsInvisible(char32_t(c)); });
}

// The ASCII (IDNA) form of a host name; empty when the name cannot have one.
QByteArray AsciiForm(const QString &host)
{
    // An empty result is the failure signal every caller tests for. An empty host also gives an
    // empty result.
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
    // Only one final dot is dropped. "a.b." is then checked as "a.b", while "a.b.." keeps a dot at
    // the end and is refused on the next line.
    if (allowTrailingDot && host.endsWith(u'.'))
        host.chop(1);
    if (host.isEmpty() || host.endsWith(u'.'))
        return false;
    // The ACE form is ASCII, so fromLatin1 keeps it intact. The length limit applies after
    // encoding, so a short non-ASCII name can still exceed 253.
    const QString ascii = QString::fromLatin1(AsciiForm(host));
    if (ascii.isEmpty() || ascii.size() > kMaxHostNameLength)
        return false;
    const QList<QStringView> labels = QStringView(ascii).split(u'.');
    // Mail domains pass 2 here, which requires a dot; servers pass 1, so a single label is enough
    // for them.
    if (labels.size() < minLabels)
        return false;
    for (const QStringView label : labels) {
        if (!IsValidLabel(label))
            return false;
    }
    // Every label is valid by this point. "a.123" is still refused, while "a.1b" passes.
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
    // Non-ASCII whitespace, such as U+00A0, is refused here even when Qt counts it as printable.
    return c >= 0x80 && QChar::isPrint(c) && !QChar::isSpace(c);
}

bool IsDotAtom(const QString &text)
{
    // "a..b", ".a" and "a." are refused before any character is tested.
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
    // At least three characters are required, so a bare pair of quotes with nothing inside is
    // refused, as is a lone quote.
    if (text.size() < 3 || !text.startsWith(u'"') || !text.endsWith(u'"'))
        return false;
    const QList<uint> inner = text.mid(1, text.size() - 2).toUcs4();
    for (auto it = inner.cbegin(); it != inner.cend(); ++it) {
        const char32_t c = *it;
        if (c == u'\\') {
            // The escape consumes the next code point. An escaped quote therefore does not end the
            // string, and a backslash as the last inner character has nothing to escape, which
            // refuses the text.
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
    // The limit counts UTF-8 bytes. 32 two-byte Cyrillic letters make exactly 64 bytes and pass,
    // while 33 letters fail.
    return local.toUtf8().size() <= kMaxLocalPartLength &&
           (IsDotAtom(local) || IsQuotedString(local));
}

// An address literal: [192.0.2.1] or [IPv6:2001:db8::1].
bool IsAddressLiteral(QStringView domain)
{
    // "[]" passes this test, but its empty inner text then fails the IPv4 check.
    if (domain.size() < 2 || domain.front() != u'[' || domain.back() != u']')
        return false;
    const QStringView inner = domain.mid(1, domain.size() - 2);
    static constexpr QStringView kIPv6Tag = u"IPv6:";
    // The tag is matched without regard to case, so "ipv6:" works too.
    if (inner.startsWith(kIPv6Tag, Qt::CaseInsensitive))
        return IsIPv6Address(inner.mid(kIPv6Tag.size()));
    return IsIPv4Address(inner);
}

// The domain's length as it goes over the wire: address literals as typed, names in ASCII.
qsizetype WireLength(const QString &domain)
{
    // IsValidEmailAddress reaches this only after the domain has passed as an address literal or
    // as a host name, so a name here has an ASCII form.
    return domain.startsWith(u'[') ? domain.size() : AsciiForm(domain).size();
}

} // namespace

bool IsValidEmailAddress(const QString &address)
{
    // Splitting at the last '@' lets a quoted local part contain '@'. A result of at <= 0 covers
    // no '@' at all (-1) and an empty local part (0).
    const qsizetype at = address.lastIndexOf(u'@');
    // Invisible characters are searched for in the whole address, before it is split.
    if (at <= 0 || HasInvisibleCharacter(address))
        return false;
    const QString local = address.left(at);
    const QString domain = address.mid(at + 1);
    // A mail domain is a name with a dot: single labels do not resolve on the Internet.
    if (!IsValidLocalPart(local) ||
        !(IsAddressLiteral(domain) || IsValidHostName(domain, false, 2)))
        return false;
    // For example, a 10-byte local part with a 20-character ASCII domain measures 10 + 1 + 20 =
    // 31.
    return local.toUtf8().size() + 1 + WireLength(domain) <= kMaxAddressLength;
}

bool IsValidServer(const QString &server)
{
    if (HasInvisibleCharacter(server))
        return false;
    QStringView host = server;
    QStringView port;
    // With brackets: "[::1]:995" has close at 4, rest ":995" and port "995". "[::1]" has no port
    // at all, and "[::1]:" is refused because its rest is not empty while its port is.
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
        // Without brackets the first colon starts the port. A bare "::1" therefore leaves an empty
        // host, which is neither an IPv4 address nor a name.
        const qsizetype colon = host.indexOf(u':');
        if (colon >= 0) {
            port = host.mid(colon + 1);
            host = host.left(colon);
            if (port.isEmpty())
                return false;
        }
        // A name here may end in one dot and may be a single label.
        if (!IsIPv4Address(host) && !IsValidHostName(host.toString(), true, 1))
            return false;
    }
    if (port.isEmpty())
        return true;
    // "0" and "65536" are refused. "00995" has five digits, parses to 995 and is accepted.
    const std::optional<int> number = DecimalNumber(port, kMaxPortDigits);
    return number && *number >= 1 && *number <= kMaxPort;
}

QString DomainOf(const QString &address)
{
    const qsizetype at = address.lastIndexOf(u'@');
    // An address with no '@' gives an empty domain, and so does one ending in '@'.
    return at < 0 ? QString() : address.mid(at + 1);
}

bool IsNameTaken(const QString &name, const QStringList &names)
{
    // Both sides are trimmed and compared without regard to case, so " Work" and "work " count as
    // the same name.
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
    // A domain with no ASCII form gives an empty array, which no row equals.
    const QByteArray ascii = AsciiForm(domain);
    for (const ProviderServers &provider : kProviders) {
        if (ascii == provider.domain)
            return ServerSuggestion{QString::fromLatin1(provider.smtpServer),
                                    QString::fromLatin1(provider.pop3Server)};
    }
    return std::nullopt;
}

// Why a text is refused. The rules above decide; the diagnosis below only runs on a text they
// refused, and looks for the first cause from left to right that the user can act on.
namespace {

using Kind = FieldProblem::Kind;

// For example, a position of 20 shows "…" followed by the 15 characters just before it.
constexpr qsizetype kShownContext = 15;

// "после «…ru.mail»" or "в самом начале": where a character the user may not see stands.
QString PlaceOf(const QString &text, qsizetype position)
{
    if (position <= 0)
        return QStringLiteral("в самом начале");
    QString before = text.left(position);
    if (before.size() > kShownContext)
        before = QStringLiteral("…") + before.right(kShownContext);
    return QStringLiteral("после «%1»").arg(before);
}

QString CodeOf(char32_t c)
{
    // 0x200B gives "U+200B" and 0xAD gives "U+00AD". rightJustified only pads, so 0xE0001 stays as
    // "U+E0001".
    return QStringLiteral("U+") + QString::number(uint(c), 16).toUpper().rightJustified(4, u'0');
}

// The name a user can look up for an invisible character.
QString InvisibleName(char32_t c)
{
    struct Named
    {
        char32_t first;
        char32_t last;
        const char16_t *name;
    };
    static constexpr Named kNames[] = {
        {0x00AD, 0x00AD, u"мягкий перенос"},
        {0x200B, 0x200B, u"пробел нулевой ширины"},
        {0x200C, 0x200C, u"разделитель нулевой ширины"},
        {0x200D, 0x200D, u"соединитель нулевой ширины"},
        {0x200E, 0x200F, u"знак направления письма"},
        {0x202A, 0x202E, u"знак направления письма"},
        {0x2066, 0x2069, u"знак направления письма"},
        {0x061C, 0x061C, u"знак направления письма"},
        {0x2060, 0x2060, u"соединитель слов"},
        {0xFEFF, 0xFEFF, u"неразрывный пробел нулевой ширины"},
        {0xFE00, 0xFE0F, u"селектор варианта"},
        {0xE0100, 0xE01EF, u"селектор варианта"},
    };
    // The first row that contains c wins. Code points that IsInvisible accepts but this table
    // lacks get the generic name on the last line.
    for (const Named &named : kNames) {
        if (c >= named.first && c <= named.last)
            return QString::fromUtf16(named.name);
    }
    return QStringLiteral("невидимый знак");
}

// A character as the message shows it: itself in quotes, or its code when it prints nothing.
QString Shown(char32_t c)
{
    if (QChar::isPrint(c) && !QChar::isSpace(c))
        return QStringLiteral("«%1»").arg(QString::fromUcs4(&c, 1));
    return CodeOf(c);
}

char32_t CodePointAt(const QString &text, qsizetype i)
{
    // An unpaired surrogate is returned as its own 16-bit value.
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[i], text[i + 1]);
    return text[i].unicode();
}

// The first index from `from` whose character satisfies the test; -1 when none does.
template <class Test> qsizetype FirstWhere(const QString &text, Test test, qsizetype from = 0,
                                           qsizetype to = -1)
{
    // from and to are UTF-16 indexes, and a negative to means the end of the text.
    const qsizetype end = to < 0 ? text.size() : to;
    for (qsizetype i = from; i < end; ++i) {
        const char32_t c = CodePointAt(text, i);
        if (test(c))
            return i;
        // Skipping the low surrogate means a returned index always points at the first unit of a
        // character.
        if (c > 0xFFFF)
            ++i;
    }
    return -1;
}

FieldProblem Problem(Kind kind, qsizetype position, const QString &text)
{
    return FieldProblem{kind, position, text};
}

std::optional<FieldProblem> InvisibleOrBlank(const QString &text, const QString &where,
                                             qsizetype quotedEnd = 0)
{
    // Invisible characters are reported before blanks, so text that has both gets the
    // invisible-character message.
    const qsizetype invisible = FirstWhere(text, [](char32_t c) { return IsInvisible(c); });
    if (invisible >= 0) {
        const char32_t c = CodePointAt(text, invisible);
        return Problem(Kind::Invisible, invisible,
                       QStringLiteral("%1 невидимый знак «%2» (%3) %4. Удалите его.")
                           .arg(where, InvisibleName(c), CodeOf(c), PlaceOf(text, invisible)));
    }
    // Blanks inside a quoted local part belong to it.
    const qsizetype blank =
        FirstWhere(text, [](char32_t c) { return QChar::isSpace(c); }, quotedEnd);
    if (blank >= 0)
        return Problem(Kind::Blank, blank,
                       QStringLiteral("%1 пробел %2; пробелов в нём быть не должно.")
                           .arg(where, PlaceOf(text, blank)));
    return std::nullopt;
}

// Where a leading quoted string ends (just after its closing quote); 0 when there is none.
qsizetype QuotedEnd(const QString &text)
{
    // For `"a b"@x` this returns 5, just past the closing quote. A backslash skips the next
    // character, and an unclosed quote returns 0, so the blanks in it are then reported.
    if (!text.startsWith(u'"'))
        return 0;
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text[i] == u'\\')
            ++i;
        else if (text[i] == u'"')
            return i + 1;
    }
    return 0;
}

// Dots at the start or the end of a part, or two in a row; offset places the part in the text.
std::optional<FieldProblem> DotProblem(const QString &whole, const QString &part, qsizetype offset,
                                       bool endCounts)
{
    // The tests run in order: a leading dot, then a double dot, then a final dot. ".a" gives 0;
    // "a..b" gives 2, the second dot; "a." gives 1, but only when endCounts is set.
    qsizetype at = -1;
    if (part.startsWith(u'.'))
        at = 0;
    else if (const qsizetype twice = part.indexOf(QStringLiteral("..")); twice >= 0)
        at = twice + 1;
    else if (endCounts && part.endsWith(u'.'))
        at = part.size() - 1;
    if (at < 0)
        return std::nullopt;
    return Problem(Kind::ExtraDot, offset + at,
                   QStringLiteral("Лишняя точка %1.").arg(PlaceOf(whole, offset + at)));
}

std::optional<FieldProblem> BadCharacterIn(const QString &whole, qsizetype from, qsizetype to,
                                           bool (*allowed)(char32_t), const QString &where)
{
    // The search covers only [from, to) of the whole text, so the reported index is a position in
    // the whole field.
    const qsizetype bad = FirstWhere(whole, [allowed](char32_t c) { return !allowed(c); }, from, to);
    if (bad < 0)
        return std::nullopt;
    return Problem(Kind::BadCharacter, bad,
                   QStringLiteral("Знак %1 %2 не может стоять %3.")
                       .arg(Shown(CodePointAt(whole, bad)), PlaceOf(whole, bad), where));
}

bool IsHostCharacter(char32_t c)
{
    // Underscores and other ASCII symbols are refused, while dots and printable non-ASCII
    // characters pass.
    return c == u'.' || (c < 0x80 ? IsLetterDigitHyphen(QChar(char16_t(c))) : IsPrintableNonAscii(c));
}

bool IsLocalPartCharacter(char32_t c)
{
    return c == u'.' || (c < 0x80 ? IsAsciiAtext(char16_t(c)) : IsPrintableNonAscii(c));
}

// The problems a host name can have, in the order the user reads it; host starts at offset.
std::optional<FieldProblem> HostNameProblem(const QString &whole, const QString &host,
                                            qsizetype offset, const QString &what,
                                            bool allowTrailingDot)
{
    // One dot at the end of a server's name is the root of the DNS tree; a second is too many.
    if (allowTrailingDot && host.endsWith(QStringLiteral("..")))
        return Problem(Kind::ExtraDot, offset + host.size() - 1,
                       QStringLiteral("Лишняя точка %1.")
                           .arg(PlaceOf(whole, offset + host.size() - 1)));
    // A permitted final dot is removed first, and endCounts is false, so the only dots reported
    // are ones at the start or doubled.
    if (auto dots = DotProblem(whole, allowTrailingDot && host.endsWith(u'.') ? host.chopped(1) : host,
                               offset, false))
        return dots;
    // The bad-character scan spans the whole host, including a final dot, which IsHostCharacter
    // allows.
    if (auto bad = BadCharacterIn(whole, offset, offset + host.size(), IsHostCharacter, what))
        return bad;
    QString name = host;
    if (allowTrailingDot && name.endsWith(u'.'))
        name.chop(1);
    QString ascii = QString::fromLatin1(AsciiForm(name));
    // The ASCII form is refused for the very faults told below (a long part, a hyphen at an
    // edge); an ASCII name shows them as typed.
    if (ascii.isEmpty() && AllOf(name, [](QChar c) { return c.unicode() < 0x80; }))
        ascii = name.toLower();
    // Only a non-ASCII name without an ASCII form reaches this point.
    if (ascii.isEmpty())
        return Problem(Kind::Malformed, offset,
                       QStringLiteral("Имя «%1» нельзя записать как имя в Интернете.").arg(name));
    const QStringList labels = ascii.split(u'.');
    const QStringList typedLabels = name.split(u'.');
    for (qsizetype i = 0; i < labels.size(); ++i) {
        // The message shows the typed label when both splits have the same number of parts, and
        // otherwise the ASCII label; at most its first 10 characters appear.
        const QString shown = typedLabels.size() == labels.size() ? typedLabels[i] : labels[i];
        if (labels[i].size() > kMaxLabelLength)
            return Problem(Kind::LabelTooLong, offset,
                           QStringLiteral("Часть «%1…» слишком длинная: %2 знаков, а между "
                                          "точками можно не больше %3.")
                               .arg(shown.left(10)).arg(labels[i].size()).arg(kMaxLabelLength));
    }
    // Label lengths are reported before the total length, and both before hyphens.
    if (ascii.size() > kMaxHostNameLength)
        return Problem(Kind::NameTooLong, offset,
                       QStringLiteral("Имя слишком длинное: %1 знаков, можно не больше %2.")
                           .arg(ascii.size())
                           .arg(kMaxHostNameLength));
    for (qsizetype i = 0; i < labels.size(); ++i) {
        if (labels[i].startsWith(u'-') || labels[i].endsWith(u'-'))
            return Problem(Kind::HyphenAtEdge, offset,
                           QStringLiteral("Часть «%1» начинается или кончается дефисом, так "
                                          "нельзя.")
                               .arg(typedLabels.size() == labels.size() ? typedLabels[i]
                                                                         : labels[i]));
    }
    return std::nullopt;
}

std::optional<FieldProblem> PortProblem(const QString &port, qsizetype offset,
                                        const QString &example)
{
    // Problems are found in order: an empty port, then a non-digit, then the range. "99999" parses
    // but exceeds 65535, and "123456" has six digits and fails to parse; both get the out-of-range
    // message.
    if (port.isEmpty())
        return Problem(Kind::NoPort, offset,
                       QStringLiteral("После «:» нет номера порта. Пример: %1").arg(example));
    if (!AllOf(port, IsAsciiDigit))
        return Problem(Kind::BadPort, offset,
                       QStringLiteral("Порт «%1» не число: порт пишется цифрами, от 1 до %2.")
                           .arg(port)
                           .arg(kMaxPort));
    const std::optional<int> number = DecimalNumber(port, kMaxPortDigits);
    if (!number || *number < 1 || *number > kMaxPort)
        return Problem(Kind::PortOutOfRange, offset,
                       QStringLiteral("Порт %1 вне пределов 1–%2.").arg(port).arg(kMaxPort));
    return std::nullopt;
}

bool LooksLikeIPv4(QStringView host)
{
    // For example, "1.2.3" looks like an IPv4 address but is not one.
    return !host.isEmpty() && AllOf(host, [](QChar c) { return IsAsciiDigit(c) || c == u'.'; });
}

bool LooksLikeIPv6(QStringView text)
{
    // At least two colons are needed, with only hexadecimal digits, colons and dots, as in
    // "fe80::1".
    return text.count(u':') >= 2 &&
           AllOf(text, [](QChar c) { return IsHexDigit(c) || c == u':' || c == u'.'; });
}

FieldProblem DiagnoseAddress(const QString &address)
{
    // Each check runs only when all earlier ones found nothing, so the message names the leftmost
    // cause the user can act on.
    if (address.isEmpty())
        return Problem(Kind::Empty, -1, QStringLiteral("Введите адрес электронной почты."));
    const qsizetype quotedEnd = QuotedEnd(address);
    if (auto p = InvisibleOrBlank(address, QStringLiteral("В адресе"), quotedEnd))
        return *p;
    // The search starts after a leading quoted string, so an '@' inside the quotes is not taken as
    // the separator, and a second '@' after the first is reported.
    const qsizetype firstAt = address.indexOf(u'@', quotedEnd);
    if (firstAt < 0)
        return Problem(Kind::NoAt, -1,
                       QStringLiteral("В адресе нет знака «@». Пример: ivan@mail.ru"));
    if (const qsizetype secondAt = address.indexOf(u'@', firstAt + 1); secondAt >= 0)
        return Problem(Kind::TwoAts, secondAt,
                       QStringLiteral("В адресе второй знак «@» %1, а он должен быть один.")
                           .arg(PlaceOf(address, secondAt)));
    if (firstAt == 0)
        return Problem(Kind::NothingBeforeAt, 0,
                       QStringLiteral("Перед «@» нет имени ящика. Пример: ivan@mail.ru"));
    if (firstAt + 1 == address.size())
        return Problem(Kind::NothingAfterAt, firstAt,
                       QStringLiteral("После «@» нет имени домена. Пример: ivan@mail.ru"));

    const QString local = address.left(firstAt);
    if (local.toUtf8().size() > kMaxLocalPartLength)
        return Problem(Kind::LocalPartTooLong, 0,
                       QStringLiteral("Имя перед «@» слишком длинное: %1 байт, можно не больше "
                                      "%2.")
                           .arg(local.toUtf8().size())
                           .arg(kMaxLocalPartLength));
    // This catches text after the closing quote, as in `"a"b@x`, and a malformed quoted string.
    if (quotedEnd > 0 && !IsQuotedString(local))
        return Problem(Kind::Malformed, 0,
                       QStringLiteral("Имя перед «@» в кавычках записано неверно."));
    // The dot and character checks apply only to an unquoted local part; quoted text is judged as
    // a whole above.
    if (quotedEnd == 0) {
        if (auto dots = DotProblem(address, local, 0, true))
            return *dots;
        if (auto bad = BadCharacterIn(address, 0, firstAt, IsLocalPartCharacter,
                                      QStringLiteral("в имени перед «@»")))
            return *bad;
    }

    const qsizetype offset = firstAt + 1;
    const QString domain = address.mid(offset);
    if (domain.startsWith(u'[')) {
        // A bracketed domain gets a literal message chosen by its tag: "[IPv6:" picks the IPv6
        // text, and anything else picks the IPv4 text.
        const bool ipv6 = domain.mid(1).startsWith(QStringLiteral("IPv6:"), Qt::CaseInsensitive);
        return Problem(ipv6 ? Kind::BadIPv6 : Kind::BadIPv4, offset,
                       ipv6 ? QStringLiteral("IPv6-адрес в скобках записан неверно. Пример: "
                                             "ivan@[IPv6:2001:db8::1]")
                            : QStringLiteral("IPv4-адрес в скобках записан неверно. Пример: "
                                             "ivan@[192.0.2.1]"));
    }
    if (LooksLikeIPv6(domain))
        return Problem(Kind::IPv6WithoutBrackets, offset,
                       QStringLiteral("IPv6-адрес после «@» пишется в скобках: %1@[IPv6:%2]")
                           .arg(local, domain));
    // A single final dot gets its own message. ".." is left to the dot checks in HostNameProblem,
    // and a domain of just "." goes on.
    if (domain.endsWith(u'.') && !domain.endsWith(QStringLiteral("..")) && domain.size() > 1)
        return Problem(Kind::DotAtEnd, address.size() - 1,
                       QStringLiteral("Адрес кончается точкой. Уберите точку в конце."));
    // Digits and dots only: a valid IPv4 address is shown again in brackets; anything else is
    // called neither a name nor an address.
    if (LooksLikeIPv4(domain))
        return Problem(Kind::BadIPv4, offset,
                       IsIPv4Address(domain)
                           ? QStringLiteral("IPv4-адрес после «@» пишется в скобках: %1@[%2]")
                                 .arg(local, domain)
                           : QStringLiteral("«%1» не имя домена и не IPv4-адрес.").arg(domain));
    if (auto p = HostNameProblem(address, domain, offset, QStringLiteral("в имени домена"), false))
        return *p;
    const QString ascii = QString::fromLatin1(AsciiForm(domain));
    // A single label is refused for a mail domain, matching minLabels 2 in the rules.
    if (!ascii.contains(u'.'))
        return Problem(Kind::SingleLabelDomain, offset,
                       QStringLiteral("После «@» нужно полное имя домена, с точкой: например, "
                                      "mail.ru."));
    // The part after the last dot must not be all digits, as in IsValidHostName.
    if (AllOf(QStringView(ascii).mid(ascii.lastIndexOf(u'.') + 1), IsAsciiDigit))
        return Problem(Kind::BadIPv4, offset,
                       QStringLiteral("Последняя часть имени домена не может быть числом."));
    // The same sum as in IsValidEmailAddress; -1 marks no single position.
    if (local.toUtf8().size() + 1 + WireLength(domain) > kMaxAddressLength)
        return Problem(Kind::AddressTooLong, -1,
                       QStringLiteral("Адрес слишком длинный: можно не больше %1 байт.")
                           .arg(kMaxAddressLength));
    return Problem(Kind::Malformed, -1,
                   QStringLiteral("Адрес электронной почты указан неверно. Пример: ivan@mail.ru"));
}

FieldProblem DiagnoseServer(const QString &server, const QString &example)
{
    const QString where = QStringLiteral("в имени сервера");
    if (server.isEmpty())
        return Problem(Kind::Empty, -1, QStringLiteral("Укажите сервер. Пример: %1").arg(example));
    if (auto p = InvisibleOrBlank(server, QStringLiteral("В имени сервера")))
        return *p;
    // Checks run in order: the closing bracket, then the IPv6 text inside (reported at position 1,
    // just past '['), then what follows ']'.
    if (server.startsWith(u'[')) {
        const qsizetype close = server.indexOf(u']');
        if (close < 0)
            return Problem(Kind::BadIPv6, 0,
                           QStringLiteral("Нет закрывающей скобки «]» после IPv6-адреса."));
        if (!IsIPv6Address(QStringView(server).mid(1, close - 1)))
            return Problem(Kind::BadIPv6, 1,
                           QStringLiteral("В скобках должен быть IPv6-адрес, например "
                                          "[2001:db8::1]."));
        const QString rest = server.mid(close + 1);
        // A predicate that refuses everything makes BadCharacterIn report the character right
        // after ']'.
        if (!rest.startsWith(u':'))
            return *BadCharacterIn(server, close + 1, close + 2, [](char32_t) { return false; },
                                   QStringLiteral("после скобки: там может быть только «:» и "
                                                  "порт"));
        if (auto p = PortProblem(rest.mid(1), close + 2, example))
            return *p;
        return Problem(Kind::Malformed, -1,
                       QStringLiteral("Сервер указан неверно. Пример: %1").arg(example));
    }
    if (const qsizetype scheme = server.indexOf(QStringLiteral("://")); scheme >= 0)
        return Problem(Kind::BadCharacter, scheme,
                       QStringLiteral("Уберите «%1»: нужно только имя сервера. Пример: %2")
                           .arg(server.left(scheme + 3), example));
    // When the whole text is a valid IPv6 address, the message suggests it in brackets with port
    // 995. Otherwise the text is split at its last colon, and the part after that colon is shown
    // as the port.
    if (LooksLikeIPv6(server) || LooksLikeIPv6(server.left(server.lastIndexOf(u':')))) {
        const bool whole = IsIPv6Address(server);
        const qsizetype colon = server.lastIndexOf(u':');
        const QString address = whole ? server : server.left(colon);
        const QString port = whole ? QStringLiteral("995") : server.mid(colon + 1);
        return Problem(Kind::IPv6WithoutBrackets, 0,
                       QStringLiteral("IPv6-адрес пишется в квадратных скобках: [%1]:%2")
                           .arg(address, port));
    }
    const qsizetype colon = server.indexOf(u':');
    // A second colon outside brackets is reported where it stands, through the refuse-everything
    // predicate.
    if (colon >= 0 && server.indexOf(u':', colon + 1) >= 0)
        return *BadCharacterIn(server, server.indexOf(u':', colon + 1), server.size(),
                               [](char32_t) { return false; }, where);
    const QString host = colon < 0 ? server : server.left(colon);
    if (host.isEmpty())
        return Problem(Kind::NoHost, 0,
                       QStringLiteral("Перед «:» нет имени сервера. Пример: %1").arg(example));
    if (LooksLikeIPv4(host) && !IsIPv4Address(host) &&
        (host.count(u'.') == 3 || AllOf(host.mid(host.lastIndexOf(u'.') + 1), IsAsciiDigit)))
        return Problem(Kind::BadIPv4, 0,
                       QStringLiteral("«%1» не IPv4-адрес: нужны четыре числа от 0 до 255 через "
                                      "точку, без нулей впереди.")
                           .arg(host));
    // A valid IPv4 host skips the name checks and goes straight to the port.
    if (!IsIPv4Address(host)) {
        if (auto p = HostNameProblem(server, host, 0, where, true))
            return *p;
        QString name = host;
        if (name.endsWith(u'.'))
            name.chop(1);
        const QString ascii = QString::fromLatin1(AsciiForm(name));
        if (AllOf(QStringView(ascii).mid(ascii.lastIndexOf(u'.') + 1), IsAsciiDigit))
            return Problem(Kind::BadIPv4, 0,
                           QStringLiteral("Последняя часть имени сервера не может быть числом."));
    }
    // The port is checked only after the host has passed.
    if (colon >= 0) {
        if (auto p = PortProblem(server.mid(colon + 1), colon + 1, example))
            return *p;
    }
    return Problem(Kind::Malformed, -1,
                   QStringLiteral("Сервер указан неверно. Пример: %1").arg(example));
}

} // namespace

std::optional<FieldProblem> EmailAddressProblem(const QString &address)
{
    // The rules decide first, so a diagnosis runs only on refused text.
    if (IsValidEmailAddress(address))
        return std::nullopt;
    return DiagnoseAddress(address);
}

std::optional<FieldProblem> ServerProblem(const QString &server, const QString &example)
{
    if (IsValidServer(server))
        return std::nullopt;
    return DiagnoseServer(server, example);
}

namespace {

std::optional<FieldProblem> ServerFieldProblem(const QString &typed, const QString &emptyText,
                                               const QString &example)
{
    // Surrounding blanks are dropped before the check. An empty field gets the field's own wording
    // instead of the general server text.
    const QString server = typed.trimmed();
    if (server.isEmpty())
        return Problem(Kind::Empty, -1, emptyText);
    return ServerProblem(server, example);
}

} // namespace

std::optional<FieldProblem> MailboxNameFieldProblem(const QString &typed, const QStringList &otherNames)
{
    const QString name = typed.trimmed();
    // The name is trimmed here, and IsNameTaken trims both sides again, so only inner blanks and
    // letters decide whether two names clash.
    if (name.isEmpty())
        return Problem(Kind::Empty, -1, QStringLiteral("Введите имя ящика."));
    if (IsNameTaken(name, otherNames))
        return Problem(Kind::NameTaken, -1, QStringLiteral("Ящик с таким именем уже есть. Введите другое имя."));
    return std::nullopt;
}

std::optional<FieldProblem> EmailFieldProblem(const QString &typed)
{
    // An empty address has its own words in the address's diagnosis already.
    return EmailAddressProblem(typed.trimmed());
}

std::optional<FieldProblem> PopServerFieldProblem(const QString &typed)
{
    // The example appears in messages that need one, such as a missing port or host.
    return ServerFieldProblem(typed, QStringLiteral("Укажите POP3 сервер."), QStringLiteral("pop.mail.ru:995"));
}

std::optional<FieldProblem> SmtpServerFieldProblem(const QString &typed)
{
    // Same path as the POP3 field; only the empty-field text and the example differ.
    return ServerFieldProblem(typed, QStringLiteral("Укажите SMTP сервер."), QStringLiteral("smtp.mail.ru:465"));
}
