/*
 * Builds the settings folder and file paths under the user's generic config location.
 */
#include "support/StoreFiles.h"

#include <QStandardPaths>

QString SettingsDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Ombrelix");
}

QString SettingsFile()
{
    return SettingsDir() + QStringLiteral("/Mailer.reg");
}
