/*
 * Maps the fixed set of standard folders to their Maildir++ directory names and their display
 * titles. It maps back from a directory name by searching the standard list.
 */
#include "mail/store/Folder.h"

namespace Mail {

QString folderDirName(Folder folder)
{
    switch (folder) {
    case Folder::Inbox: return QString();
    case Folder::Outbox: return QStringLiteral(".Outbox");
    case Folder::Sent: return QStringLiteral(".Sent");
    case Folder::Drafts: return QStringLiteral(".Drafts");
    case Folder::Trash: return QStringLiteral(".Trash");
    }
    // Only a value outside the enumeration reaches this return.
    return QString();
}

QString folderTitle(Folder folder)
{
    switch (folder) {
    case Folder::Inbox: return QStringLiteral("Входящие");
    case Folder::Outbox: return QStringLiteral("Исходящие");
    case Folder::Sent: return QStringLiteral("Отправленные");
    case Folder::Drafts: return QStringLiteral("Черновики");
    case Folder::Trash: return QStringLiteral("Корзина");
    }
    return QString();
}

std::optional<Folder> folderFromDirName(const QString &dirName)
{
    // A linear search over the five standard folders: the inbox's name maps back to Inbox, and any
    // name not in the list gives nullopt.
    for (Folder folder : standardFolders()) {
        if (folderDirName(folder) == dirName)
            return folder;
    }
    return std::nullopt;
}

QVector<Folder> standardFolders()
{
    return {Folder::Inbox, Folder::Outbox, Folder::Sent, Folder::Drafts, Folder::Trash};
}

} // namespace Mail
