#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace Mail {

// The charset the user picked for the shown message; Auto trusts labels and the guess.
enum class CharsetOverride { Auto, Utf8, Koi8r, Windows1251, Cp866, Iso88595 };

// The canonical charset name for a choice (empty for Auto).
QByteArray charsetOverrideName(CharsetOverride choice);
// The choices as the user reads them, in the order of the enum: "Авто", "UTF-8", ...
QStringList charsetOverrideTitles();

} // namespace Mail
