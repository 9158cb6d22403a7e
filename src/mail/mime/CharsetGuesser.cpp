/*
 * Scores how Russian a byte sequence reads under one Cyrillic single-byte table. It sums
 * letter-pair scores from kPairScore and subtracts penalties for a capital letter inside a word,
 * for symbols or controls where letters should be, and for Latin letters glued to Cyrillic ones.
 * guess runs the scorer over the three candidate sets and keeps the highest score. betterReading
 * compares the labelled reading with guess and switches only on a clear margin. Only the first
 * kSampleLimit bytes are looked at.
 */
#include "mail/mime/CharsetGuesser.h"

#include "mail/mime/SingleByteTables.h"

namespace Mail {

namespace {

#include "mail/mime/RussianPairTable.inc"

// Row and column of kPairScore for a non-letter. It stands for text start and end and any byte
// that is not a Cyrillic letter, so word starts and ends are scored as pairs too.
constexpr int kEdge = 33;
constexpr int kUpperAfterLower = -12;  // "слОво": a reading that mixes case inside words
constexpr int kStrangeSymbol = -16;    // box drawing or a control where a letter should be
constexpr int kPunctuationCost = -2;
constexpr const char *kCandidates[] = {"windows-1251", "KOI8-R", "IBM866"};

bool isAsciiLetter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

int CharsetGuesser::russianScore(QByteArrayView bytes, QByteArrayView canonical, int *letters)
{
    const SingleByteTables::Table *table = SingleByteTables::find(canonical);
    if (letters)
        *letters = 0;
    // A name without a single-byte table (UTF-8 or a Latin set, say) scores 0 with 0 letters.
    if (!table)
        return 0;
    int score = 0;
    int count = 0;
    int previous = kEdge;
    bool previousLower = false;
    const qsizetype size = qMin(bytes.size(), kSampleLimit);
    for (qsizetype i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        int letter = kEdge;
        // Bytes below 0x80 are not looked up in the table; only the upper half is, at index 0 to
        // 127.
        if (b >= 0x80) {
            const int index = b - 0x80;
            const int found = table->letter[index];
            if (found >= 0) {
                letter = found;
                ++count;
                // previousLower is reset at every non-letter, so a capital that starts a word
                // costs nothing, and only upper-after-lower inside one word does.
                if (table->upper[index] && previousLower)
                    score += kUpperAfterLower;
                previousLower = !table->upper[index];
            } else {
                score += found == SingleByteTables::kPunctuation ? kPunctuationCost
                                                                 : kStrangeSymbol;
            }
        } else if (isAsciiLetter(b) && previous != kEdge) {
            // A Latin letter glued to a Cyrillic one happens only in a wrong reading.
            score += kStrangeSymbol / 2;
        }
        // A run of non-letters collapses to one edge: the first one scores previous-to-edge and
        // sets previous to kEdge, and the rest are skipped. In "а, б" the comma scores а-edge and
        // the blank adds nothing.
        if (letter == kEdge) {
            previousLower = false;
            if (previous == kEdge)
                continue;
        }
        score += kPairScore[previous][letter];
        previous = letter;
    }
    // Text that ends inside a word still gets the word-end pair.
    if (previous != kEdge)
        score += kPairScore[previous][kEdge];
    if (letters)
        *letters = count;
    return score;
}

QByteArray CharsetGuesser::guess(QByteArrayView bytes)
{
    // Seeding with the first candidate and comparing with a strict > keep windows-1251 on ties, as
    // with empty or all-ASCII input, where every score is 0.
    const char *best = kCandidates[0];
    int bestScore = russianScore(bytes, best);
    for (const char *candidate : kCandidates) {
        const int score = russianScore(bytes, candidate);
        if (score > bestScore) {
            best = candidate;
            bestScore = score;
        }
    }
    return best;
}

QByteArray CharsetGuesser::betterReading(QByteArrayView bytes, QByteArrayView labelled)
{
    int letters = 0;
    const int labelledScore = russianScore(bytes, labelled, &letters);
    const QByteArray guessed = guess(bytes);
    if (guessed == labelled)
        return labelled.toByteArray();
    int guessedLetters = 0;
    const int guessedScore = russianScore(bytes, guessed, &guessedLetters);
    // Only a clear win counts: a label is evidence, and short texts read well many ways.
    const int margin = 40 + 2 * qMax(letters, guessedLetters);
    if (guessedLetters >= 6 && guessedScore > labelledScore + margin)
        return guessed;
    return labelled.toByteArray();
}

} // namespace Mail
