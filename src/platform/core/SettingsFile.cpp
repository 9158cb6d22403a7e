#include "platform/core/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDateTime>
#include <QLockFile>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

// The name QSaveFile gives its temporary file: the final name, a dot and six letters or digits.
bool IsTemporaryNameOf(const QString &name, const QString &finalName)
{
    static const QRegularExpression suffix(QStringLiteral("^\\.[A-Za-z0-9]{6}$"));
    return name.startsWith(finalName) && suffix.match(QStringView(name).mid(finalName.size())).hasMatch();
}

} // namespace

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

QStringList RemoveStaleSaveLeftovers(const QString &path, std::chrono::seconds staleAfter)
{
    QStringList removed;
    const QFileInfo file(path);
    const QDir directory = file.absoluteDir();
    const QString lockPath = path + QStringLiteral(".lock");
    if (QFileInfo::exists(lockPath)) {
        // A lock whose holder is gone is taken over (and so removed); a live holder keeps it.
        QLockFile lock(lockPath);
        lock.setStaleLockTime(std::chrono::duration_cast<std::chrono::milliseconds>(staleAfter));
        if (lock.tryLock(0)) {
            lock.unlock();
            removed << QFileInfo(lockPath).fileName();
        }
    }
    const QDateTime staleBefore = QDateTime::currentDateTime().addSecs(-staleAfter.count());
    const QFileInfoList candidates = directory.entryInfoList(
        {file.fileName() + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &candidate : candidates) {
        if (!IsTemporaryNameOf(candidate.fileName(), file.fileName()) ||
            candidate.lastModified() > staleBefore)
            continue;
        if (QFile::remove(candidate.absoluteFilePath()))
            removed << candidate.fileName();
    }
    return removed;
}
