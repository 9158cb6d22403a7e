/*
 * Builds once, from QStringDecoder, a table for each of six Cyrillic single-byte charsets covering
 * bytes 0x80..0xFF, and decodes bytes through a table looked up by canonical name. Each table also
 * records, per high byte, its Russian letter index, whether it is upper case, and whether it is
 * punctuation.
 */
#include "mail/mime/SingleByteTables.h"

#include <QStringDecoder>

#include <vector>

namespace Mail {

namespace {

constexpr char16_t kLetters[] = u"абвгдеёжзийклмнопрстуфхцчшщъыьэюя";

int letterIndex(char16_t lower)
{
    for (int i = 0; kLetters[i]; ++i) {
        if (kLetters[i] == lower)
            return i;
    }
    return SingleByteTables::kNotLetter;
}

SingleByteTables::Table makeTable(const char *name)
{
    SingleByteTables::Table table{};
    table.name = name;
    QByteArray high(128, '\0');
    for (int i = 0; i < 128; ++i)
        high[i] = static_cast<char>(0x80 + i);
    QStringDecoder decoder(name);
    const QString chars = decoder.decode(high);
    for (int i = 0; i < 128; ++i) {
        // Positions the decoder did not produce become U+FFFD, so every entry is set.
        const QChar c = i < chars.size() ? chars.at(i) : QChar(QChar::ReplacementCharacter);
        table.chars[i] = c.unicode();
        table.letter[i] = static_cast<signed char>(letterIndex(c.toLower().unicode()));
        table.upper[i] = c.isUpper();
        // Punctuation is marked only on bytes that are not letters.
        if (table.letter[i] == SingleByteTables::kNotLetter && c.isPunct())
            table.letter[i] = SingleByteTables::kPunctuation;
    }
    return table;
}

const std::vector<SingleByteTables::Table> &tables()
{
    // A function-local static: built on first use, in this order, which is also the order find()
    // tries.
    static const std::vector<SingleByteTables::Table> all{
        makeTable("windows-1251"), makeTable("KOI8-R"),     makeTable("IBM866"),
        makeTable("ISO-8859-5"),   makeTable("KOI8-U"),     makeTable("x-mac-cyrillic"),
    };
    return all;
}

} // namespace

const SingleByteTables::Table *SingleByteTables::find(QByteArrayView canonical)
{
    for (const Table &table : tables()) {
        // An exact, case-sensitive match on the name.
        if (canonical == table.name)
            return &table;
    }
    return nullptr;
}

QString SingleByteTables::decode(const Table &table, QByteArrayView bytes)
{
    // The output has one code unit per byte: bytes below 0x80 pass through, higher ones go through
    // chars.
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = b < 0x80 ? char16_t(b) : table.chars[b - 0x80];
    }
    return text;
}

} // namespace Mail
