/*
 * Turns one mailbox's Maildir++ tree into paths and keeps its folders on disk. folderPath and
 * filePath build every path from the root, with the empty folder name standing for the inbox.
 * ensureStandardFolders creates the standard folders through ensureFolder, and folders() lists the
 * root plus each dot-subfolder that has a cur/. scan reads new/ and cur/ into entries whose names
 * MaildirName parses, and removeStaleTemporaries clears old files out of tmp/.
 */
#include "mail/store/Maildir.h"

#include "mail/store/Folder.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace Mail {

QString Maildir::folderPath(const QString &folder) const
{
    // The empty name is the root itself; ".Sent" gives `<root>/.Sent`.
    return folder.isEmpty() ? m_root : m_root + QLatin1Char('/') + folder;
}

QString Maildir::filePath(const QString &folder, const QString &subdir, const QString &fileName) const
{
    return folderPath(folder) + QLatin1Char('/') + subdir + QLatin1Char('/') + fileName;
}

StoreError Maildir::ensureStandardFolders() const
{
    for (Folder folder : standardFolders()) {
        const QString name = folderDirName(folder);
        // Only a non-empty directory name gets the maildirfolder marker. The loop stops at the
        // first failure, and folders made before it stay.
        const StoreError error = ensureFolder(folderPath(name), !name.isEmpty());
        if (!error.ok())
            return error;
    }
    return {};
}

StoreError Maildir::ensureFolder(const QString &path, bool isSubfolder)
{
    QDir dir;
    for (const char *subdir : {"cur", "new", "tmp"}) {
        const QString subPath = path + QLatin1Char('/') + QLatin1String(subdir);
        // mkpath also creates the folder and its parents, and succeeds when the directory already
        // exists.
        if (!dir.mkpath(subPath))
            return StoreError::make(StoreError::Code::WriteFailed,
                                    QStringLiteral("Не удалось создать папку почты"),
                                    QDir::toNativeSeparators(subPath));
    }
    const QString marker = path + QLatin1String("/maildirfolder");
    // The marker is an empty file written only when absent; an existing one is left alone.
    if (isSubfolder && !QFileInfo::exists(marker)) {
        QFile file(marker);
        if (!file.open(QIODevice::WriteOnly))
            return StoreError::make(StoreError::Code::WriteFailed,
                                    QStringLiteral("Не удалось создать папку почты"),
                                    file.errorString());
    }
    return {};
}

QStringList Maildir::folders() const
{
    QStringList result;
    // The root counts as a folder, reported as the empty string, only when its cur/ exists.
    if (QFileInfo::exists(m_root + QLatin1String("/cur")))
        result << QString();
    // Hidden is needed because ".Name" directories are hidden on Unix; the order is not sorted.
    QDirIterator it(m_root, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (name.startsWith(QLatin1Char('.')) && QFileInfo::exists(it.filePath() + QLatin1String("/cur")))
            result << name;
    }
    return result;
}

QVector<MaildirEntry> Maildir::scan(const QString &folder) const
{
    QVector<MaildirEntry> entries;
    // new/ is read before cur/, so its entries come first.
    for (const QString &subdir : {QStringLiteral("new"), QStringLiteral("cur")}) {
        QDirIterator it(folderPath(folder) + QLatin1Char('/') + subdir,
                        QDir::Files | QDir::Hidden | QDir::System);
        while (it.hasNext()) {
            it.next();
            const QString name = it.fileName();
            if (name.startsWith(QLatin1Char('.')))
                continue;
            // Flags in a name in new/ count too, as dovecot writes and reads them; a bare ":2,"
            // there stays part of the base, so that the name is found again from the row.
            MaildirName parsed = MaildirName::parse(name);
            // For example, "X:2," in new/ parses with empty flags, so the whole name becomes the
            // base and fileNameIn("new") gives "X:2," back.
            if (subdir == QLatin1String("new") && parsed.flags().letters().isEmpty())
                parsed = MaildirName(name, MaildirFlags());
            entries.push_back({std::move(parsed), subdir});
        }
    }
    return entries;
}

int Maildir::removeStaleTemporaries(const QString &folder, qint64 maxAgeSeconds) const
{
    int removed = 0;
    // With 129600 seconds (36 hours), files last modified earlier than 36 hours ago are removed;
    // both sides are compared in UTC.
    const QDateTime limit = QDateTime::currentDateTimeUtc().addSecs(-maxAgeSeconds);
    QDirIterator it(folderPath(folder) + QLatin1String("/tmp"), QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // A file that cannot be removed stays and is not counted.
        if (info.lastModified().toUTC() < limit && QFile::remove(info.filePath()))
            ++removed;
    }
    return removed;
}

} // namespace Mail
