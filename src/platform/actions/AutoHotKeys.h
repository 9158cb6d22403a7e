#pragma once

#include <QString>
#include <QStringList>

// The accelerator a caption marks with "&" (the character after a single "&"), lower case;
// a null character when it marks none.
QChar HotKeyOf(const QString &caption);

// Whether the automatic choice of accelerators may take this character: digits and the
// Latin letters A to Z only.
bool IsAutoHotKeyCandidate(QChar character);

// The caption with an accelerator: one it marks already is kept, otherwise "&" goes before
// its first candidate character not yet in `used`. The chosen key is added to `used`
// (lower case). A caption without candidates (Cyrillic text, say) stays as it is.
QString WithAutoHotKey(const QString &caption, QString &used);

// The caption as shown without accelerator marks: "&x" becomes "x", "&&" becomes "&".
QString StripHotKey(const QString &caption);

// The captions of one menu or bar with accelerators: those the captions mark themselves are
// kept and claimed first, then each other caption gets the first free candidate.
QStringList WithAutoHotKeys(const QStringList &captions);
