#pragma once

#include "mail/models/IndexConnection.h"
#include "mail/models/MessagePageCache.h"

#include <QAbstractTableModel>

#include <functional>
#include <optional>

namespace Mail {

// One folder of the index as a table: sender (or recipients in the user's own folders), subject,
// date, size. Rows are read on demand, a page at a time, and kept in a small LRU cache, so that a
// folder of 100,000 messages opens at once and memory stays bounded. Sorting is done by SQLite
// along the index's own orders, with the message id breaking ties.
class MessageListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { PersonColumn, SubjectColumn, DateColumn, SizeColumn, ColumnCount };
    Q_ENUM(Column)

    enum Role {
        MessageIdRole = Qt::UserRole + 1, // qint64
        UnreadRole,                       // bool: the view shows the row bold
        RepliedRole,                      // bool
        FlaggedRole,                      // bool
        AttachmentsRole,                  // int
        SendErrorRole,                    // QString: why an outbox message was not sent ("" none)
        AddressRole,                      // QString: the sender's address
    };
    Q_ENUM(Role)

    static constexpr int PageRows = 256;
    static constexpr int CachedPages = 32;

    explicit MessageListModel(const QString &indexPath, QObject *parent = nullptr);

    // Shows another folder ("" the inbox, ".Sent"...): a reset, in the current order.
    void setFolder(int mailbox, const QString &folder);
    int mailbox() const { return m_mailbox; }
    const QString &folder() const { return m_folder; }
    // Outbox, Sent and Drafts: the first column is "Кому".
    bool showsRecipients() const;
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    qint64 messageId(int row) const;
    // The row of a message in the current order, -1 when it is not in this folder.
    int rowOfMessage(qint64 id) const;
    int cachedPageCount() const { return m_cache.pageCount(); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

public slots:
    // Reads the folder again; selections and the current index stay on their messages.
    void reload();
    // The store's word that a folder's rows changed: reloads when it is this one.
    void folderChanged(int mailbox, const QString &folder);
    // One message's flags changed (read, replied...): only its row is told, no reset.
    void messageChanged(qint64 id);

private:
    enum class Direction { Forward, Backward };

    const MessageRow *rowAt(int row) const;
    std::optional<MessagePageCache::Page> readPage(int page) const;
    std::optional<MessagePageCache::Page> selectRows(const QString &condition,
                                                     const QVariantList &values,
                                                     Direction direction, int offset) const;
    std::optional<MessageRow> readMessage(qint64 id) const;

    QString primaryKeyColumn() const;
    QStringList keyColumns() const;
    QVariantList keyValues(const MessageRow &row) const;
    QString orderBy(Direction direction) const;
    QString keysetCondition(Direction direction) const;

    // Finds the folder's key (it appears with its first message) and returns its message count.
    int readFolder();
    void relayout(const std::function<void()> &change, QAbstractItemModel::LayoutChangeHint hint);
    QVariant displayText(const MessageRow &row, int column) const;

    mutable IndexConnection m_index;
    mutable MessagePageCache m_cache;
    int m_mailbox = -1;
    QString m_folder;
    qint64 m_folderKey = -1;
    int m_count = 0;
    int m_sortColumn = DateColumn;
    Qt::SortOrder m_sortOrder = Qt::DescendingOrder;
};

} // namespace Mail
