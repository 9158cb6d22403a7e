#pragma once

#include "mail/store/MaildirName.h"
#include "mail/store/StoreError.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace Mail {

// One message file as found in a folder.
struct MaildirEntry
{
    MaildirName name;
    QString subdir; // "new" or "cur"
};

// The Maildir++ tree of one mailbox: the root is the inbox, subfolders are ".Name" directories
// with cur/, new/, tmp/ and a `maildirfolder` marker.
class Maildir
{
public:
    explicit Maildir(const QString &rootPath) : m_root(rootPath) {}

    const QString &rootPath() const { return m_root; }
    QString folderPath(const QString &folder) const;
    QString filePath(const QString &folder, const QString &subdir, const QString &fileName) const;

    // Creates the root and the standard folders that are missing.
    StoreError ensureStandardFolders() const;
    static StoreError ensureFolder(const QString &folderPath, bool isSubfolder);
    // "" plus every ".Name" subfolder that has a cur/ directory.
    QStringList folders() const;
    // Every message file in new/ and cur/ of a folder (names starting with '.' are not messages).
    QVector<MaildirEntry> scan(const QString &folder) const;
    // Removes files in tmp/ older than `maxAgeSeconds` (the Maildir spec's 36 hours).
    int removeStaleTemporaries(const QString &folder, qint64 maxAgeSeconds) const;

private:
    QString m_root;
};

} // namespace Mail
