#pragma once

#include <QByteArrayView>
#include <QString>

namespace Mail {

// The Cyrillic single-byte sets as tables of their upper halves, built once from QStringDecoder:
// converting through a table is many times faster than a decoder per header, and the guess needs
// to know which bytes are Russian letters in each set anyway.
class SingleByteTables
{
public:
    static constexpr int kNotLetter = -1;
    static constexpr int kPunctuation = -2; // dashes, quotes, No. sign: at home in text

    struct Table
    {
        const char *name;
        char16_t chars[128];
        // For each byte 0x80..0xFF: the index of the lower-case Russian letter it is
        // (0 = а .. 32 = я with ё at 6), or kNotLetter / kPunctuation.
        signed char letter[128];
        bool upper[128];
    };

    // The table for a canonical name, or nullptr.
    static const Table *find(QByteArrayView canonical);
    static QString decode(const Table &table, QByteArrayView bytes);
};

} // namespace Mail
