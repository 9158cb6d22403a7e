// The settings file reader on any input: it must not crash, it must read the same keys and
// values, in the same order, as a second reader written here from the format's rules alone, and
// what it reads must survive a write and a second read unchanged (texts byte-exact, typed and
// unreadable values as they were, the order of values within each section kept).
#include "platform/core/RegistryFormat.h"

#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Every failed check ends in abort, which libFuzzer reports as a crash together with the input
// that caused it.
[[noreturn]] void Fail(const char *what)
{
    std::fprintf(stderr, "registry format: %s\n", what);
    std::abort();
}

// A value as the reference reader sees it: a text, or a registry type with its data, or the
// raw text of a value it could not read.
struct ReferenceValue
{
    // Text holds the unescaped string; Typed holds the type number and the value's bytes in data;
    // Unreadable keeps the raw text after "=" in data, with type left at 0.
    enum Kind
    {
        Text,
        Typed,
        Unreadable
    } kind = Text;
    QString text;
    std::uint32_t type = 0;
    std::string data;
};

struct ReferenceFile
{
    std::map<QString, ReferenceValue> values;
    // std::map sorts its keys, so file order is kept here; a repeated key keeps its first position
    // while its value is replaced by the last one read.
    std::vector<QString> order; // keys in the order they first appear
};

// A reader that walks the bytes one character at a time with std::string_view, independent of
// the one under test; it follows the rules in RegistryFormat.h.
class ReferenceReader
{
public:
    // Nothing when the file does not begin, after an optional UTF-8 byte-order mark, with the line
    // "Registry Settings 1"; otherwise every value line of a valid section, with other lines
    // skipped.
    static std::optional<ReferenceFile> Read(std::string_view bytes)
    {
        constexpr std::string_view bom = "\xEF\xBB\xBF";
        if (bytes.substr(0, bom.size()) == bom)
            bytes.remove_prefix(bom.size());
        std::vector<std::string_view> lines = SplitLines(bytes);
        // Empty input splits into no lines and is refused, as is any first line other than the
        // header, even one with trailing spaces.
        if (lines.empty() || lines.front() != "Registry Settings 1")
            return std::nullopt;
        ReferenceFile file;
        // Lines before any section header belong to the root, so their keys get no prefix.
        bool inValidSection = true;
        QString section;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const std::string_view line = lines[i];
            if (!line.empty() && line[0] == '[') {
                std::string_view rest = line.substr(1);
                const std::optional<QString> name = Unescape(rest, ']');
                // A header counts only when its name unescapes and "]" ends the line, so "[a]x" or
                // "[a" turn the section off: value lines are then ignored until the next valid
                // header.
                inValidSection = name.has_value() && rest.empty();
                section = inValidSection ? *name : QString();
            } else if (!line.empty() && line[0] == '"' && inValidSection) {
                std::string_view rest = line.substr(1);
                const std::optional<QString> name = Unescape(rest, '"');
                // The quoted name must be followed at once by "="; a line such as "\"k\" = 1" is
                // skipped without refusing the file.
                if (!name || rest.empty() || rest[0] != '=')
                    continue;
                // Keys are "section/name": "\"w\"=dword:1" under "[Option]" gives "Option/w"; a
                // header "[]" puts its keys at the root, as if there were no header.
                const QString key = section.isEmpty() ? *name : section + QLatin1Char('/') + *name;
                if (file.values.count(key) == 0)
                    file.order.push_back(key);
                // ValueOf never fails: text it cannot read becomes an Unreadable value, so a bad
                // value never refuses the file.
                file.values[key] = ValueOf(rest.substr(1));
            }
        }
        return file;
    }

private:
    // Lines end at "\n"; carriage returns at a line's end are dropped. Nothing follows a final
    // line break.
    static std::vector<std::string_view> SplitLines(std::string_view bytes)
    {
        // The last piece needs no "\n": "a\nb" gives "a" and "b", while "a\n" gives only "a"; an
        // empty line in the middle is kept as an empty view.
        std::vector<std::string_view> lines;
        while (!bytes.empty()) {
            // With no "\n" left, find returns npos and min turns it into the remaining length, so
            // the last line takes the rest.
            const std::size_t end = std::min(bytes.find('\n'), bytes.size());
            std::string_view line = bytes.substr(0, end);
            // Every trailing "\r" goes, so "a\r\r\n" reads as "a"; a "\r" inside the line stays.
            while (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            lines.push_back(line);
            // end + 1 skips the "\n"; min keeps the removal in bounds on the last line, where end
            // equals the size.
            bytes.remove_prefix(std::min(end + 1, bytes.size()));
        }
        return lines;
    }

    static int Hex(char c)
    {
        const std::string_view digits = "0123456789abcdef";
        // Only ASCII digits and the letters a to f in either case give a value; any other byte
        // gives -1.
        const char lower = (c >= 'A' && c <= 'F') ? char(c - 'A' + 'a') : c;
        const std::size_t at = digits.find(lower);
        return at == std::string_view::npos ? -1 : int(at);
    }

    static std::optional<std::uint32_t> HexNumber(std::string_view text)
    {
        // One to eight digits, so the number always fits in 32 bits; nine digits are refused even
        // when the leading ones are zeros.
        if (text.empty() || text.size() > 8)
            return std::nullopt;
        std::uint32_t number = 0;
        for (const char c : text) {
            if (Hex(c) < 0)
                return std::nullopt;
            // Each digit shifts the number left by four bits: "1F" gives 1 << 4 | 15 = 31.
            number = number << 4 | std::uint32_t(Hex(c));
        }
        return number;
    }

    // Text up to the first unescaped terminator; text is left after it. Raw bytes between
    // escapes are UTF-8.
    static std::optional<QString> Unescape(std::string_view &text, char terminator)
    {
        // raw gathers plain bytes and flush decodes them as one UTF-8 run before anything else is
        // appended, so escaped characters land in order and a multi-byte character is decoded
        // whole.
        QString result;
        std::string raw;
        const auto flush = [&] {
            result += QString::fromUtf8(raw.data(), qsizetype(raw.size()));
            raw.clear();
        };
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (c == terminator) {
                flush();
                // The view is left just past the terminator, which Read then checks: "]" must end
                // the line and "=" must follow a name's closing quote.
                text.remove_prefix(i + 1);
                return result;
            }
            if (c != '\\') {
                raw += c;
                continue;
            }
            flush();
            // A backslash as the last byte leaves nothing to escape and fails the whole string.
            if (++i == text.size())
                return std::nullopt;
            const char kind = text[i];
            if (kind == 'u') {
                const std::optional<std::uint32_t> unit =
                    i + 4 < text.size() ? HexNumber(text.substr(i + 1, 4)) : std::nullopt;
                if (!unit)
                    return std::nullopt;
                result += QChar(char16_t(*unit));
                i += 4;
                continue;
            }
            const std::string_view from = "\\\"nrt";
            const std::string_view to = "\\\"\n\r\t";
            const std::size_t at = from.find(kind);
            if (at == std::string_view::npos)
                return std::nullopt;
            result += QLatin1Char(to[at]);
        }
        // Running out of text before the terminator fails, so an unclosed quote or bracket is
        // unreadable.
        return std::nullopt;
    }

    static std::optional<std::string> HexBytes(std::string_view text)
    {
        std::string bytes;
        // Two hex digits per byte with single commas between and none trailing: "0a,ff" gives two
        // bytes and "" none, while "0a," and "0aff" fail.
        for (std::size_t i = 0; i < text.size(); i += 3) {
            if (i + 1 >= text.size() || Hex(text[i]) < 0 || Hex(text[i + 1]) < 0)
                return std::nullopt;
            if (i + 2 < text.size() && (text[i + 2] != ',' || i + 3 == text.size()))
                return std::nullopt;
            bytes += char(Hex(text[i]) * 16 + Hex(text[i + 1]));
        }
        return bytes;
    }

    static ReferenceValue ValueOf(std::string_view raw)
    {
        // Every value that breaks the rules below falls back to this, with the text after "="
        // unchanged.
        ReferenceValue unreadable{ReferenceValue::Unreadable, {}, 0, std::string(raw)};
        const auto startsWith = [raw](std::string_view prefix) {
            return raw.substr(0, prefix.size()) == prefix;
        };
        if (startsWith("\"")) {
            std::string_view rest = raw.substr(1);
            const std::optional<QString> text = Unescape(rest, '"');
            if (!text || !rest.empty())
                return unreadable;
            return {ReferenceValue::Text, *text, 0, {}};
        }
        // dword takes one to eight hex digits and stores the number as four little-endian bytes:
        // "dword:1234" gives 34 12 00 00.
        if (startsWith("dword:")) {
            const std::optional<std::uint32_t> number = HexNumber(raw.substr(6));
            if (!number)
                return unreadable;
            std::string data;
            for (int shift = 0; shift < 32; shift += 8)
                data += char((*number >> shift) & 0xFF);
            return {ReferenceValue::Typed, {}, RegistryFormat::RegDword, data};
        }
        std::optional<std::uint32_t> type;
        std::string_view hex;
        if (startsWith("hex:")) {
            type = RegistryFormat::RegBinary;
            hex = raw.substr(4);
        } else if (startsWith("hex(")) {
            // The type lies between "hex(" and the first "):": "hex(7):61,00" has type 7 and data
            // "61,00"; if those digits fail, type stays empty and the value is unreadable.
            const std::size_t close = raw.find("):");
            if (close == std::string_view::npos)
                return unreadable;
            type = HexNumber(raw.substr(4, close - 4));
            hex = raw.substr(close + 2);
        }
        // A text with no recognised prefix leaves type empty and is unreadable.
        const std::optional<std::string> data = type ? HexBytes(hex) : std::nullopt;
        if (!data)
            return unreadable;
        return {ReferenceValue::Typed, {}, *type, *data};
    }
};

bool SameValue(const QVariant &actual, const ReferenceValue &expected)
{
    // A text must come back as a QString; every other kind as a RegistryFormat::TypedValue whose
    // readable flag matches.
    if (expected.kind == ReferenceValue::Text)
        return actual.typeId() == QMetaType::QString && actual.toString() == expected.text;
    if (actual.typeId() != qMetaTypeId<RegistryFormat::TypedValue>())
        return false;
    const auto typed = actual.value<RegistryFormat::TypedValue>();
    const bool readable = expected.kind == ReferenceValue::Typed;
    // The type is compared only for readable values; an unreadable one must carry its original
    // text in data byte for byte.
    return typed.readable == readable && (!readable || typed.type == expected.type) &&
           typed.data.toStdString() == expected.data;
}

void CheckAgainstReference(const QByteArray &bytes)
{
    QSettings::SettingsMap map;
    QStringList order;
    const bool accepted = RegistryFormat::Parse(bytes, map, order);
    const std::optional<ReferenceFile> reference =
        ReferenceReader::Read(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    // Acceptance must agree first; on refusal the map, empty before the call, must still be empty.
    if (accepted != reference.has_value())
        Fail("the reader and the reference disagree on accepting the file");
    if (!accepted) {
        if (!map.isEmpty())
            Fail("a refused file left values behind");
        return;
    }
    // Equal counts plus every reference key found with an equal value means both read exactly the
    // same keys.
    if (std::size_t(map.size()) != reference->values.size())
        Fail("the reader and the reference read a different number of values");
    for (const auto &[key, value] : reference->values) {
        const auto it = map.constFind(key);
        if (it == map.cend())
            Fail("the reference reads a key that the reader does not");
        if (!SameValue(it.value(), value))
            Fail("the reader and the reference read a different value");
    }
    // Parse's order must list the keys as the reference does: by first appearance, each once.
    if (order != QStringList(reference->order.begin(), reference->order.end()))
        Fail("the reader and the reference read the keys in a different order");
}

// The section of a key is what comes before its last "/", none when that "/" comes first.
QString SectionOf(const QString &key)
{
    const qsizetype slash = key.lastIndexOf(QLatin1Char('/'));
    // "a/b/c" gives the section "a/b"; "/x" and "x" give none.
    return slash <= 0 ? QString() : key.left(slash);
}

// The keys of order grouped by section, each group in the order of order.
std::map<QString, QStringList> KeysBySection(const QStringList &order)
{
    std::map<QString, QStringList> sections;
    for (const QString &key : order)
        sections[SectionOf(key)] << key;
    return sections;
}

void CheckRoundTrip(const QSettings::SettingsMap &map, const QStringList &order)
{
    QByteArray written;
    if (!RegistryFormat::Serialize(map, written, order))
        Fail("a map the reader made cannot be written");
    QSettings::SettingsMap reread;
    QStringList rereadOrder;
    if (!RegistryFormat::Parse(written, reread, rereadOrder))
        Fail("a written file is refused");
    // Values must come back equal; key order is compared only within each section, so sections
    // themselves may come out in another order.
    if (reread != map)
        Fail("values changed on a write and a read");
    // With an empty order nothing about order is required.
    if (!order.isEmpty() && KeysBySection(rereadOrder) != KeysBySection(order))
        Fail("a write changed the order of the values in a section");
    QByteArray rewritten;
    // Writing the reread map with its reread order must reproduce the first file byte for byte.
    if (!RegistryFormat::Serialize(reread, rewritten, rereadOrder) || rewritten != written)
        Fail("writing the same values twice gives different files");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    // The reference check and the round trips each work on their own parse of the same bytes.
    CheckAgainstReference(bytes);
    QSettings::SettingsMap map;
    QStringList order;
    if (RegistryFormat::Parse(bytes, map, order)) {
        CheckRoundTrip(map, order);
        // Repeated with no order, so Serialize must also handle a map whose key order it picks
        // itself.
        CheckRoundTrip(map, {});
    }

    // The same bytes as a text value and as names: any UTF-16, lone surrogates included.
    const QString text(reinterpret_cast<const QChar *>(data), static_cast<qsizetype>(size / 2));
    // text goes into a value, into a section name and into a key name; size / 2 drops an odd final
    // byte, and each byte pair is read in the machine's byte order.
    CheckRoundTrip({{QStringLiteral("Option/Width"), text},
                    {text + QStringLiteral("/Name"), QStringLiteral("x")},
                    {QStringLiteral("Option/") + text, QStringLiteral("y")}},
                   {});
    return 0;
}
