/*
 * Maps the user's charset choice to the canonical name Charsets works with, and gives the titles
 * shown for the choices. The list is in the enum's order, so a title's index equals its
 * enumerator's value.
 */
#include "mail/mime/CharsetOverride.h"

namespace Mail {

QByteArray charsetOverrideName(CharsetOverride choice)
{
    switch (choice) {
    case CharsetOverride::Auto:
        // Auto yields an empty name, which HeaderDecoder treats as no forced charset.
        return {};
    case CharsetOverride::Utf8:
        return "UTF-8";
    case CharsetOverride::Koi8r:
        return "KOI8-R";
    case CharsetOverride::Windows1251:
        return "windows-1251";
    case CharsetOverride::Cp866:
        return "IBM866";
    case CharsetOverride::Iso88595:
        return "ISO-8859-5";
    }
    // Reached only for a value outside the enumerators, such as a cast integer.
    return {};
}

QStringList charsetOverrideTitles()
{
    // The order must follow the enum: Auto, Utf8, Koi8r, Windows1251, Cp866, Iso88595.
    return {QStringLiteral("Авто"),         QStringLiteral("UTF-8"),
            QStringLiteral("KOI8-R"),       QStringLiteral("Windows-1251"),
            QStringLiteral("CP866"),        QStringLiteral("ISO-8859-5")};
}

} // namespace Mail
