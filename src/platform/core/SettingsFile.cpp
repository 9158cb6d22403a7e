#include "platform/core/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QString SettingsFilePath(const QString &fileName, const QString &exeDir, const QString &userDataDir)
{
    if (fileName.isEmpty())
        return QString();
    const QFileInfo file(QDir(exeDir), fileName);
    const QFileInfo directory(file.absolutePath());
    if (directory.isDir() && directory.isWritable())
        return file.absoluteFilePath();
    return QDir(userDataDir).absoluteFilePath(file.fileName());
}

std::optional<QByteArray> ReadSettingsFile(const QString &path, qint64 maxSize)
{
    // Only a plain file is read: a pipe or a device under that name could block or never end.
    if (!QFileInfo(path).isFile())
        return QByteArray();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.read(maxSize + 1);
}

bool SaveSettingsFile(const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A write that fails (a full disk) must keep the old file: each step is checked, and
    // commit() renames only when no write failed.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
