#pragma once

#include <QString>

// Where the per-user store lives in the test's temporary home: the folder and the file.
QString SettingsDir();
QString SettingsFile();
