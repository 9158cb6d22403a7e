#pragma once

#include <QString>
#include <QVector>

namespace Mail {

// The five folders every mailbox shows, in the tree's order, with their Maildir++ names.
class StandardFolders
{
public:
    struct Entry
    {
        QString dirName; // "" is the Maildir root
        QString title;
        bool outgoing;   // the list shows recipients instead of the sender
    };

    static const QVector<Entry> &all();
    static QString title(const QString &dirName);
    // Outbox, Sent and Drafts hold the user's own mail.
    static bool isOutgoing(const QString &dirName);
};

} // namespace Mail
