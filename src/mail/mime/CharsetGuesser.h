#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace Mail {

// Tells which Cyrillic single-byte set 8-bit text was written in, by how Russian its letter
// pairs and letter case read in each of KOI8-R, windows-1251 and IBM866.
class CharsetGuesser
{
public:
    // The likeliest of "KOI8-R", "windows-1251" and "IBM866" (windows-1251 when nothing tells).
    static QByteArray guess(QByteArrayView bytes);

    // How Russian the bytes read in one of those sets (or ISO-8859-5, KOI8-U, x-mac-cyrillic):
    // the sum of letter-pair scores; higher is more Russian. letters receives the number of
    // Cyrillic letters that reading has.
    static int russianScore(QByteArrayView bytes, QByteArrayView canonical, int *letters = nullptr);

    // For text labelled with a Cyrillic set: another set whose reading is clearly more Russian,
    // or the label itself.
    static QByteArray betterReading(QByteArrayView bytes, QByteArrayView labelled);

private:
    // Bytes looked at: enough for a firm answer, few enough to stay fast on large bodies.
    static constexpr qsizetype kSampleLimit = 8192;
};

} // namespace Mail
