#pragma once

#include "mail/models/IndexConnection.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QVector>

namespace Mail {

// Mailboxes at the top, each with its five standard folders. A folder's text carries its unread
// count ("Входящие (3)"); the view makes rows with HasUnreadRole bold. Counts come from the
// index's folder_counts in one query.
class FolderTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Role {
        MailboxRole = Qt::UserRole + 1, // int, on both levels
        FolderRole,                     // QString, the Maildir++ name ("" inbox); null on a mailbox
        IsMailboxRole,                  // bool
        UnreadCountRole,                // int
        TotalCountRole,                 // int
        HasUnreadRole,                  // bool: show it bold
    };
    Q_ENUM(Role)

    struct Mailbox
    {
        int number = 0;
        QString name;
    };

    explicit FolderTreeModel(const QString &indexPath, QObject *parent = nullptr);

    void setMailboxes(const QVector<Mailbox> &mailboxes);
    QModelIndex indexOfMailbox(int mailbox) const;
    // folder: the Maildir++ name, "" for the inbox.
    QModelIndex indexOf(int mailbox, const QString &folder) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

public slots:
    // Reads the counts again and updates the rows whose counts changed, without a reset.
    void refresh();
    void folderChanged(int mailbox, const QString &folder);

private:
    struct Counts
    {
        int total = 0;
        int unread = 0;
        bool operator==(const Counts &other) const
        {
            return total == other.total && unread == other.unread;
        }
    };
    using CountTable = QHash<QPair<int, QString>, Counts>;

    CountTable readCounts();
    Counts countsOf(int mailbox, const QString &folder) const;
    int mailboxUnread(int mailbox) const;
    QVariant mailboxData(int row, int role) const;
    QVariant folderData(int mailboxRow, int folderRow, int role) const;

    IndexConnection m_index;
    QVector<Mailbox> m_mailboxes;
    CountTable m_counts;
};

} // namespace Mail
