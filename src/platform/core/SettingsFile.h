#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

// Where a program keeps a file of its own settings, and reading and replacing it safely.

// The place of the file `fileName`: a relative name is taken in `exeDir`, the executable's
// directory, not the current one; where that file's directory is not writable (an installed
// copy), the same file name in `userDataDir` is used instead, for reading and writing alike.
QString SettingsFilePath(const QString &fileName, const QString &exeDir,
                         const QString &userDataDir);

// The file's bytes (none for something other than a plain file), at most `maxSize` + 1 of them (so
// that a file too large shows as such without being read whole); nothing when the file cannot be
// opened.
std::optional<QByteArray> ReadSettingsFile(const QString &path, qint64 maxSize);

// Replaces the file with `bytes` as one step: the new content goes to a temporary file that
// is renamed over the old one only when every write succeeded, so a failed or interrupted
// write leaves the previous file whole. Creates the directory when needed; false on failure.
bool SaveSettingsFile(const QString &path, const QByteArray &bytes);

// How long a temporary file of a replacement may go untouched before it counts as left behind by
// a writer that was killed: a live replacement writes its few kilobytes within milliseconds.
inline constexpr std::chrono::seconds StaleSaveLeftoverAge{30};

// Clears what interrupted replacements of the file left behind: temporary files "<name>.XXXXXX"
// untouched for `staleAfter`, and a lock "<name>.lock" whose holder has gone (QLockFile's rule).
// A replacement still running elsewhere keeps its files. Returns the names removed.
QStringList RemoveStaleSaveLeftovers(const QString &path,
                                     std::chrono::seconds staleAfter = StaleSaveLeftoverAge);
