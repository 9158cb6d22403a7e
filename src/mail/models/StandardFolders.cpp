#include "mail/models/StandardFolders.h"

#include "mail/store/Folder.h"

namespace Mail {

namespace {

// Outbox, Sent and Drafts hold the user's own mail.
bool holdsOwnMail(Folder folder)
{
    return folder == Folder::Outbox || folder == Folder::Sent || folder == Folder::Drafts;
}

} // namespace

const QVector<StandardFolders::Entry> &StandardFolders::all()
{
    // The store's table of folders, in its order, so that the two cannot drift apart.
    static const QVector<Entry> folders = [] {
        QVector<Entry> entries;
        for (const Folder folder : standardFolders())
            entries.push_back({folderDirName(folder), folderTitle(folder), holdsOwnMail(folder)});
        return entries;
    }();
    return folders;
}

QString StandardFolders::title(const QString &dirName)
{
    if (const std::optional<Folder> folder = folderFromDirName(dirName))
        return folderTitle(*folder);
    return dirName.startsWith(QLatin1Char('.')) ? dirName.mid(1) : dirName;
}

bool StandardFolders::isOutgoing(const QString &dirName)
{
    const std::optional<Folder> folder = folderFromDirName(dirName);
    return folder && holdsOwnMail(*folder);
}

} // namespace Mail
