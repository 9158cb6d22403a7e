#pragma once

#include <QString>
#include <QVector>

#include <optional>

namespace Mail {

// The folders every mailbox has. On disk each is a Maildir++ folder: the root is the inbox.
enum class Folder { Inbox, Outbox, Sent, Drafts, Trash };

// "" for the inbox, ".Outbox", ".Sent", ".Drafts", ".Trash".
QString folderDirName(Folder folder);
// The name the user reads: "Входящие", "Исходящие", ...
QString folderTitle(Folder folder);
std::optional<Folder> folderFromDirName(const QString &dirName);
QVector<Folder> standardFolders();

} // namespace Mail
