/*
 * Turns an arrangement of bars into bytes and back. Write has PayloadWriter encode the arrangement
 * as nested CBOR arrays, then puts the magic, version, payload length and CRC in front. Read
 * checks that header first and only then lets PayloadReader walk the payload field by field in the
 * same fixed order. Both sides keep one running entry count across all bars, with the same depth
 * and text caps, so what Write accepts Read accepts too. Every reading failure throws through
 * Fail, so a caller gets a whole arrangement or an exception.
 */
#include "platform/actions/TActionBarsFile.h"

#include "platform/core/Exception.h"

#include <QCborStreamReader>
#include <QCborStreamWriter>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <climits>

namespace {

const char Magic[8] = {'\x89', 'T', 'K', 'B', '\r', '\n', '\x1a', '\n'};
// The three header numbers follow the 8-byte magic at 8, 12 and 16, four bytes each, ending at
// HeaderSize 20.
constexpr int VersionOffset = 8;
constexpr int LengthOffset = 12;
constexpr int CrcOffset = 16;

// Format version 1 ends the arrangement after the bars; version 2 adds the design version.
constexpr int ArrangementFieldsV1 = 5;
constexpr int ArrangementFields = 6;
constexpr int BarFields = 8;
constexpr int EntryFields = 9;
// The fewest bytes an entry takes: its array head and one byte for each field.
constexpr qsizetype SmallestEntryBytes = 1 + EntryFields;

// Builds the lookup table of the reflected CRC-32: entry n is n shifted right eight times, with
// the polynomial XORed in whenever the bit shifted out is 1.
std::array<quint32, 256> MakeCrcTable()
{
    std::array<quint32, 256> table{};
    for (quint32 n = 0; n < 256; ++n) {
        quint32 c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

// Every reading fault goes through here, so each one leaves as an EReadError carrying the reason.
[[noreturn]] void Fail(const QString &what)
{
    throw EReadError(QStringLiteral("Damaged arrangement file: %1").arg(what));
}

// Walks the payload, checking each item before it is used. Counts come from the data, so
// every one is checked against a cap before anything is allocated for it.
class PayloadReader
{
public:
    // Holds a reference to the caller's lookup, which must stay alive while the reader is used;
    // size_ is the payload length the final offset check compares against.
    PayloadReader(const QByteArray &payload, quint32 version,
                  const TActionBarsFile::FindCommand &findCommand)
        : reader_(payload), size_(payload.size()), version_(version), findCommand_(findCommand)
    {
    }

    TActionBars ReadArrangement()
    {
        TActionBars arrangement;
        // A version 1 file has five top-level fields; the design version is then not read, so the
        // arrangement keeps whatever designVersion it starts with.
        const int fields = version_ == 1 ? ArrangementFieldsV1 : ArrangementFields;
        EnterArray(fields, fields);
        arrangement.sessionCount = ReadInt(0, INT_MAX);
        arrangement.showHints = ReadBool();
        arrangement.hintShortCuts = ReadBool();
        arrangement.menuAnimation = ReadBool();
        const qsizetype bars = EnterArray(-1, TActionBarsFile::MaxBars);
        for (qsizetype i = 0; i < bars; ++i) {
            TActionBarItem bar = ReadBar();
            // A bar's name is what matches it to its control, so a second bar of the same name
            // fails the read; the check is quadratic, but MaxBars keeps it small.
            for (const TActionBarItem &earlier : arrangement.bars) {
                if (earlier.barName == bar.barName)
                    Fail(QStringLiteral("bar %1 twice").arg(bar.barName));
            }
            arrangement.bars.push_back(std::move(bar));
        }
        LeaveArray();
        if (fields > ArrangementFieldsV1)
            arrangement.designVersion = ReadInt(1, INT_MAX);
        LeaveArray();
        // Trailing bytes after the top array, or a decoder error, fail here even when every field
        // was read, because the header's length must be exactly the payload.
        if (reader_.lastError() != QCborError::NoError || reader_.currentOffset() != size_)
            Fail(QStringLiteral("payload does not end where its length says"));
        return arrangement;
    }

private:
    TActionBarItem ReadBar()
    {
        TActionBarItem bar;
        EnterArray(BarFields, BarFields);
        bar.barName = ReadText();
        if (bar.barName.isEmpty())
            Fail(QStringLiteral("bar without a name"));
        bar.caption = ReadText();
        bar.visible = ReadBool();
        // The range check runs before the cast, so only values from coNone to coAll become caption
        // options.
        bar.captionOptions = static_cast<TCaptionOptions>(ReadInt(coNone, coAll));
        bar.hideUnused = ReadBool();
        bar.autoHotKeys = ReadBool();
        bar.smallIcons = ReadBool();
        bar.items = ReadEntries(1);
        LeaveArray();
        return bar;
    }

    std::vector<TActionClientItem> ReadEntries(int depth)
    {
        // The cap shrinks with every list read, since entries_ counts all bars together: after
        // 249,990 entries a list may claim at most 10.
        const qsizetype count = EnterArray(-1, TActionBarsFile::MaxEntries - entries_);
        // Depth counts drop-down levels, 1 for a bar's own entries; an empty list one level too
        // deep is allowed, as the writer allows it too.
        if (count > 0 && depth > TActionBarsFile::MaxDepth)
            Fail(QStringLiteral("drop-downs nested too deep"));
        entries_ += static_cast<int>(count);
        std::vector<TActionClientItem> items;
        // A count that claims more entries than the rest of the payload can hold reserves
        // no more than fits; reading then fails on the missing entries.
        const qsizetype left = size_ - reader_.currentOffset();
        // Example: a count of 200,000 with 50 bytes left reserves 5 entries.
        items.reserve(static_cast<std::size_t>(std::min(count, left / SmallestEntryBytes)));
        for (qsizetype i = 0; i < count; ++i)
            items.push_back(ReadEntry(depth));
        LeaveArray();
        return items;
    }

    TActionClientItem ReadEntry(int depth)
    {
        TActionClientItem item;
        EnterArray(EntryFields, EntryFields);
        // A null first field means an entry with no command; an empty name is passed on as null
        // and so fails as an unknown command.
        if (reader_.isNull()) {
            reader_.next();
        } else {
            const QString name = ReadText();
            item.action = name.isEmpty() ? nullptr : findCommand_(name);
            if (!item.action)
                Fail(QStringLiteral("unknown command \"%1\"").arg(name));
        }
        item.caption = ReadText();
        if (!item.action && item.caption.isEmpty())
            Fail(QStringLiteral("entry with neither command nor caption"));
        item.imageIndex = ReadInt(-1, TActionBarsFile::MaxImageIndex);
        item.shortCut = static_cast<quint16>(ReadInt(0, 0xFFFF));
        item.visible = ReadBool();
        item.showCaption = ReadBool();
        item.usageCount = ReadInt(UsageCountNeverHide, INT_MAX);
        item.lastSession = ReadInt(0, INT_MAX);
        item.items = ReadEntries(depth + 1);
        // Checked after the nested entries are read, since only then is it known whether the entry
        // has any.
        if (item.IsSeparator() && item.HasItems())
            Fail(QStringLiteral("separator with entries"));
        LeaveArray();
        return item;
    }

    // Enters an array of `expected` items (any count when negative, up to `cap`); returns
    // the count.
    qsizetype EnterArray(qsizetype expected, qsizetype cap)
    {
        // Indefinite-length arrays are refused, because the length is needed for the cap check
        // before anything is entered.
        if (!reader_.isArray() || !reader_.isLengthKnown())
            Fail(QStringLiteral("array expected at offset %1").arg(reader_.currentOffset()));
        const quint64 length = reader_.length();
        if (length > static_cast<quint64>(cap) ||
            (expected >= 0 && length != static_cast<quint64>(expected)))
            Fail(QStringLiteral("array of %1 items at offset %2")
                     .arg(length)
                     .arg(reader_.currentOffset()));
        if (!reader_.enterContainer())
            Fail(QStringLiteral("unreadable array"));
        return static_cast<qsizetype>(length);
    }

    void LeaveArray()
    {
        // Every array's items have all been read, so anything left is surplus.
        if (reader_.hasNext() || !reader_.leaveContainer())
            Fail(QStringLiteral("surplus items in an array"));
    }

    bool ReadBool()
    {
        if (!reader_.isBool())
            Fail(
                QStringLiteral("true or false expected at offset %1").arg(reader_.currentOffset()));
        const bool value = reader_.toBool();
        reader_.next();
        return value;
    }

    int ReadInt(qint64 min, qint64 max)
    {
        qint64 value = 0;
        if (reader_.isUnsignedInteger()) {
            const quint64 raw = reader_.toUnsignedInteger();
            // A value above max becomes max + 1 instead of being cast, so a huge unsigned number
            // cannot wrap into range and still fails the check below.
            value = raw > static_cast<quint64>(max) ? max + 1 : static_cast<qint64>(raw);
        } else if (reader_.isNegativeInteger()) {
            // Qt gives the magnitude, with 0 standing for -2^64.
            const quint64 magnitude = quint64(reader_.toNegativeInteger());
            // Example with min -1: magnitude 1 gives -1 and is kept; magnitude 2 exceeds 1 and
            // gives -2, which fails. With min 0 every negative number fails.
            value = magnitude == 0 || magnitude > static_cast<quint64>(-min)
                        ? min - 1
                        : -static_cast<qint64>(magnitude);
        } else {
            Fail(QStringLiteral("integer expected at offset %1").arg(reader_.currentOffset()));
        }
        if (value < min || value > max)
            Fail(QStringLiteral("number out of range at offset %1").arg(reader_.currentOffset()));
        reader_.next();
        return static_cast<int>(value);
    }

    QString ReadText()
    {
        // The length is checked before any chunk is read, so at most MaxTextBytes bytes are
        // decoded.
        if (!reader_.isString() || !reader_.isLengthKnown() ||
            reader_.length() > static_cast<quint64>(TActionBarsFile::MaxTextBytes))
            Fail(QStringLiteral("text expected at offset %1").arg(reader_.currentOffset()));
        QString text;
        auto chunk = reader_.readString();
        // Text may come in several chunks; reading stops at the first status other than Ok, and
        // only EndOfString counts as success.
        while (chunk.status == QCborStreamReader::Ok) {
            text += chunk.data;
            chunk = reader_.readString();
        }
        if (chunk.status != QCborStreamReader::EndOfString)
            Fail(QStringLiteral("unreadable text"));
        return text;
    }

    QCborStreamReader reader_;
    qint64 size_;
    quint32 version_;
    const TActionBarsFile::FindCommand &findCommand_;
    int entries_ = 0;
};

class PayloadWriter
{
public:
    // Keeps a pointer to the output array and a reference to the name lookup; both must outlive
    // the writer.
    PayloadWriter(QByteArray *payload, const TActionBarsFile::CommandName &commandName)
        : writer_(payload), commandName_(commandName)
    {
    }

    void WriteArrangement(const TActionBars &arrangement)
    {
        // Checked before anything is written, mirroring the reader's cap on the bars array.
        if (arrangement.bars.size() > static_cast<std::size_t>(TActionBarsFile::MaxBars))
            throw Exception(QStringLiteral("Too many bars to save"));
        writer_.startArray(ArrangementFields);
        writer_.append(static_cast<qint64>(arrangement.sessionCount));
        writer_.append(arrangement.showHints);
        writer_.append(arrangement.hintShortCuts);
        writer_.append(arrangement.menuAnimation);
        writer_.startArray(static_cast<quint64>(arrangement.bars.size()));
        for (const TActionBarItem &bar : arrangement.bars)
            WriteBar(bar);
        writer_.endArray();
        // The reader wants a design version of at least 1, so anything lower is written as 1.
        writer_.append(static_cast<qint64>(std::max(arrangement.designVersion, 1)));
        writer_.endArray();
    }

private:
    void WriteBar(const TActionBarItem &bar)
    {
        writer_.startArray(BarFields);
        WriteText(bar.barName);
        WriteText(bar.caption);
        writer_.append(bar.visible);
        writer_.append(static_cast<qint64>(bar.captionOptions));
        writer_.append(bar.hideUnused);
        writer_.append(bar.autoHotKeys);
        writer_.append(bar.smallIcons);
        WriteEntries(bar.items, 1);
        writer_.endArray();
    }

    void WriteEntries(const std::vector<TActionClientItem> &items, int depth)
    {
        // entries_ adds up over every bar and drop-down, like the reader's count, and the same
        // depth rule holds: only a non-empty list deeper than MaxDepth throws.
        entries_ += static_cast<qint64>(items.size());
        if ((!items.empty() && depth > TActionBarsFile::MaxDepth) ||
            entries_ > TActionBarsFile::MaxEntries)
            throw Exception(QStringLiteral("Too many bar entries to save"));
        writer_.startArray(static_cast<quint64>(items.size()));
        for (const TActionClientItem &item : items)
            WriteEntry(item, depth);
        writer_.endArray();
    }

    void WriteEntry(const TActionClientItem &item, int depth)
    {
        writer_.startArray(EntryFields);
        if (item.action)
            WriteText(commandName_(item.action));
        else
            writer_.append(nullptr);
        WriteText(item.caption);
        writer_.append(static_cast<qint64>(item.imageIndex));
        writer_.append(static_cast<qint64>(item.shortCut));
        writer_.append(item.visible);
        writer_.append(item.showCaption);
        writer_.append(static_cast<qint64>(item.usageCount));
        writer_.append(static_cast<qint64>(item.lastSession));
        WriteEntries(item.items, depth + 1);
        writer_.endArray();
    }

    void WriteText(const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        // The cap is on UTF-8 bytes, as the reader measures it; the message shows at most the
        // first 40 characters.
        if (utf8.size() > TActionBarsFile::MaxTextBytes)
            throw Exception(QStringLiteral("Text too long to save: %1").arg(text.left(40)));
        writer_.appendTextString(utf8.constData(), utf8.size());
    }

    QCborStreamWriter writer_;
    const TActionBarsFile::CommandName &commandName_;
    qint64 entries_ = 0;
};

quint32 ReadLittleEndian(const QByteArray &bytes, int offset)
{
    // Callers check that the array holds HeaderSize bytes before reading any of the three header
    // numbers.
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

void AppendLittleEndian(QByteArray &bytes, quint32 value)
{
    char buffer[4];
    qToLittleEndian(value, buffer);
    bytes.append(buffer, sizeof buffer);
}

} // namespace

quint32 TActionBarsFile::Crc32(const char *data, qsizetype size)
{
    // The table is built on the first call and kept afterwards. The well-known check input
    // "123456789" gives 0xCBF43926.
    static const std::array<quint32, 256> table = MakeCrcTable();
    quint32 crc = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < size; ++i)
        crc = table[(crc ^ static_cast<quint8>(data[i])) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

QByteArray TActionBarsFile::Write(const TActionBars &arrangement, const CommandName &commandName)
{
    QByteArray payload;
    PayloadWriter(&payload, commandName).WriteArrangement(arrangement);
    // The size cap can only be checked after encoding, when the payload length is known; it is the
    // same limit the reader applies.
    if (payload.size() > MaxPayloadSize)
        throw Exception(QStringLiteral("Arrangement too large to save"));
    QByteArray bytes;
    bytes.reserve(HeaderSize + payload.size());
    bytes.append(Magic, sizeof Magic);
    AppendLittleEndian(bytes, FormatVersion);
    AppendLittleEndian(bytes, static_cast<quint32>(payload.size()));
    AppendLittleEndian(bytes, Crc32(payload.constData(), payload.size()));
    bytes.append(payload);
    return bytes;
}

TActionBars TActionBarsFile::Read(const QByteArray &bytes, const FindCommand &findCommand)
{
    // The header size is checked first, so the three 32-bit reads below stay within the array.
    if (bytes.size() < HeaderSize || !bytes.startsWith(QByteArray::fromRawData(Magic, 8)))
        Fail(QStringLiteral("not an arrangement file"));
    const quint32 version = ReadLittleEndian(bytes, VersionOffset);
    if (version < OldestFormatVersion || version > FormatVersion)
        Fail(QStringLiteral("format version %1").arg(version));
    const quint32 length = ReadLittleEndian(bytes, LengthOffset);
    // The length must match the file exactly; checking it before the CRC means Crc32 reads only
    // bytes that exist.
    if (length > MaxPayloadSize || bytes.size() - HeaderSize != static_cast<qsizetype>(length))
        Fail(QStringLiteral("payload length %1 in a file of %2 bytes")
                 .arg(length)
                 .arg(bytes.size()));
    const char *payload = bytes.constData() + HeaderSize;
    if (Crc32(payload, length) != ReadLittleEndian(bytes, CrcOffset))
        Fail(QStringLiteral("checksum mismatch"));
    // The reader only looks at the bytes; no copy of the payload is made.
    return PayloadReader(QByteArray::fromRawData(payload, length), version, findCommand).ReadArrangement();
}
