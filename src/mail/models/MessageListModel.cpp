/*
 * Shows one folder's messages from the index as a flat table, reading rows in pages only when
 * views ask and keeping them in a MessagePageCache. A page continues by keyset from a cached
 * neighbour when there is one, else it is read by OFFSET; the sort column picks the key columns,
 * with date and id making the order total. setFolder() resets everything; sort(), reload() and
 * folderChanged() go through relayout(), which re-reads the count and moves the views' persistent
 * indexes to where each message now sorts.
 */
#include "mail/models/MessageListModel.h"

#include "mail/models/ListFormat.h"
#include "mail/models/StandardFolders.h"

#include <QSqlQuery>

#include <algorithm>

namespace Mail {

namespace {

// The order must match rowFromQuery(); every query appends the sort key column as a thirteenth
// value.
const QString SelectedColumns = QStringLiteral(
    "id, from_name, from_addr, to_text, subject, send_error, date, size, attachments, seen, "
    "replied, flagged");

MessageRow rowFromQuery(const QSqlQuery &query)
{
    MessageRow row;
    row.id = query.value(0).toLongLong();
    row.fromName = query.value(1).toString();
    row.fromAddr = query.value(2).toString();
    row.toText = query.value(3).toString();
    row.subject = query.value(4).toString();
    row.sendError = query.value(5).toString();
    row.date = query.value(6).toLongLong();
    row.size = query.value(7).toLongLong();
    row.attachments = query.value(8).toInt();
    row.seen = query.value(9).toBool();
    row.replied = query.value(10).toBool();
    row.flagged = query.value(11).toBool();
    // Column 12 is primaryKeyColumn() as selected by selectRows() and readMessage(); with date
    // sorting it repeats the date.
    row.sortKey = query.value(12);
    return row;
}

} // namespace

MessageListModel::MessageListModel(const QString &indexPath, QObject *parent)
    : QAbstractTableModel(parent)
    , m_index(indexPath)
    , m_cache(CachedPages)
{}

void MessageListModel::setFolder(int mailbox, const QString &folder)
{
    beginResetModel();
    m_mailbox = mailbox;
    m_folder = folder;
    // Old pages belong to the previous folder and must go before readFolder() sets the new key and
    // count.
    m_cache.clear();
    m_count = readFolder();
    endResetModel();
}

bool MessageListModel::showsRecipients() const
{
    return StandardFolders::isOutgoing(m_folder);
}

int MessageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_count;
}

int MessageListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    // Answered before the row lookup, so alignment never triggers a page read; sizes align right.
    if (role == Qt::TextAlignmentRole) {
        const Qt::Alignment horizontal = index.column() == SizeColumn ? Qt::AlignRight : Qt::AlignLeft;
        return QVariant::fromValue(Qt::Alignment(horizontal | Qt::AlignVCenter));
    }
    // May read the whole page holding this row; null when that read fails or the row lies past
    // what was read.
    const MessageRow *row = rowAt(index.row());
    if (!row)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return displayText(*row, index.column());
    case Qt::ToolTipRole:
        if (index.column() == PersonColumn && !showsRecipients() && !row->fromName.isEmpty())
            return QStringLiteral("%1 <%2>").arg(row->fromName, row->fromAddr);
        // In other cases a send error, if any, becomes the tooltip of every column.
        if (!row->sendError.isEmpty())
            return row->sendError;
        return displayText(*row, index.column());
    case MessageIdRole:
        return row->id;
    case UnreadRole:
        return !row->seen;
    case RepliedRole:
        return row->replied;
    case FlaggedRole:
        return row->flagged;
    case AttachmentsRole:
        return row->attachments;
    case SendErrorRole:
        return row->sendError;
    case AddressRole:
        return row->fromAddr;
    default:
        return QVariant();
    }
}

QVariant MessageListModel::displayText(const MessageRow &row, int column) const
{
    switch (column) {
    case PersonColumn:
        if (showsRecipients())
            return row.toText;
        return row.fromName.isEmpty() ? row.fromAddr : row.fromName;
    case SubjectColumn:
        return row.subject;
    case DateColumn:
        return ListFormat::date(row.date);
    case SizeColumn:
        return ListFormat::size(row.size);
    default:
        return QVariant();
    }
}

QVariant MessageListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case PersonColumn:
        return showsRecipients() ? tr("Кому") : tr("От");
    case SubjectColumn:
        return tr("Тема");
    case DateColumn:
        return tr("Дата");
    case SizeColumn:
        return tr("Размер");
    default:
        return QVariant();
    }
}

Qt::ItemFlags MessageListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QHash<int, QByteArray> MessageListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractTableModel::roleNames();
    names.insert(MessageIdRole, "messageId");
    names.insert(UnreadRole, "unread");
    names.insert(RepliedRole, "replied");
    names.insert(FlaggedRole, "flagged");
    names.insert(AttachmentsRole, "attachments");
    names.insert(SendErrorRole, "sendError");
    names.insert(AddressRole, "address");
    return names;
}

void MessageListModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= ColumnCount)
        return;
    // Out-of-range columns and the current order are ignored, so no layout change is emitted.
    if (column == m_sortColumn && order == m_sortOrder)
        return;
    relayout(
        [&] {
            // Set inside relayout(), after the old pages are saved to map persistent indexes.
            m_sortColumn = column;
            m_sortOrder = order;
        },
        QAbstractItemModel::VerticalSortHint);
}

void MessageListModel::reload()
{
    // Keeps the order but re-reads count and rows, with persistent indexes following their
    // messages.
    relayout([] {}, QAbstractItemModel::NoLayoutChangeHint);
}

void MessageListModel::folderChanged(int mailbox, const QString &folder)
{
    if (mailbox == m_mailbox && folder == m_folder)
        reload();
}

void MessageListModel::messageChanged(qint64 id)
{
    // Looks only in cached pages; page is negative when the id is not there.
    const auto [page, index] = m_cache.locate(id);
    MessageRow *cached = m_cache.rowAt(page, index);
    if (!cached)
        return; // not on screen: it will be read as it is when it is shown
    // Read with the current folder key, so a message moved out reads as gone; a changed key or
    // date may move it, so the whole order is re-read.
    const std::optional<MessageRow> fresh = readMessage(id);
    // Gone from the folder or moved in the order: the rows around it change too.
    if (!fresh || fresh->sortKey != cached->sortKey || fresh->date != cached->date) {
        reload();
        return;
    }
    *cached = *fresh;
    // For slot 5 of page 2 the row is 2 * PageRows + 5.
    const int row = page * PageRows + index;
    emit dataChanged(this->index(row, 0), this->index(row, ColumnCount - 1));
}

qint64 MessageListModel::messageId(int row) const
{
    const MessageRow *found = rowAt(row);
    return found ? found->id : -1;
}

int MessageListModel::rowOfMessage(qint64 id) const
{
    const auto [page, index] = m_cache.locate(id);
    if (page >= 0)
        return page * PageRows + index;
    const std::optional<MessageRow> message = readMessage(id);
    if (!message)
        return -1;
    // The number of rows that sort before it; the order's own index answers it.
    QSqlQuery query(m_index.database());
    query.setForwardOnly(true);
    // Counts rows that sort before it. Sorted by date descending, Backward makes the test (date,
    // id) > (?, ?): the newer messages above it, whose number is its row.
    query.prepare(QStringLiteral("SELECT count(*) FROM messages WHERE folder_key = ? AND %1")
                      .arg(keysetCondition(Direction::Backward)));
    query.addBindValue(m_folderKey);
    for (const QVariant &value : keyValues(*message))
        query.addBindValue(value);
    // A failing query gives -1, as for a message not in the folder.
    if (!query.exec() || !query.next())
        return -1;
    return query.value(0).toInt();
}

const MessageRow *MessageListModel::rowAt(int row) const
{
    if (row < 0 || row >= m_count)
        return nullptr;
    const int page = row / PageRows;
    const MessagePageCache::Page *rows = m_cache.find(page);
    if (!rows) {
        std::optional<MessagePageCache::Page> read = readPage(page);
        if (!read)
            return nullptr; // not cached: the next paint tries again
        // Only successful reads are cached; a failure is retried on the next request.
        m_cache.insert(page, std::move(*read));
        rows = m_cache.find(page);
    }
    const int inPage = row % PageRows;
    // A page read after the folder shrank can be short; rows past its end give null.
    return inPage < rows->size() ? &rows->at(inPage) : nullptr;
}

std::optional<MessagePageCache::Page> MessageListModel::readPage(int page) const
{
    // Next to a cached page, continue from its edge row through the index (keyset): no rows
    // skipped one by one, however deep the page.
    const MessagePageCache::Page *before = m_cache.peek(page - 1);
    // Only a full previous page ends just before this page starts, so its last row is a valid
    // starting key.
    if (before && before->size() == PageRows) {
        return selectRows(keysetCondition(Direction::Forward), keyValues(before->last()),
                          Direction::Forward, 0);
    }
    const MessagePageCache::Page *after = m_cache.peek(page + 1);
    if (after && !after->isEmpty()) {
        // Reading backward from the next page's first row returns the nearest PageRows rows
        // nearest-first, hence the reverse.
        std::optional<MessagePageCache::Page> rows = selectRows(
            keysetCondition(Direction::Backward), keyValues(after->first()), Direction::Backward, 0);
        if (rows)
            std::reverse(rows->begin(), rows->end());
        return rows;
    }
    // With no cached neighbour the page is reached by OFFSET, which steps over every row before
    // it.
    return selectRows(QString(), {}, Direction::Forward, page * PageRows);
}

std::optional<MessagePageCache::Page> MessageListModel::selectRows(const QString &condition,
                                                                   const QVariantList &values,
                                                                   Direction direction,
                                                                   int offset) const
{
    QSqlDatabase db = m_index.database();
    // A negative folder key means readFolder() found no folder, so nothing is queried.
    if (!db.isOpen() || m_folderKey < 0)
        return std::nullopt;
    // Subject ascending, forward, gives: WHERE folder_key = ? AND (sort_subject, date, id) > (?,
    // ?, ?) ORDER BY sort_subject, date, id LIMIT PageRows.
    QString sql = QStringLiteral("SELECT %1, %2 FROM messages WHERE folder_key = ?")
                      .arg(SelectedColumns, primaryKeyColumn());
    if (!condition.isEmpty())
        sql += QStringLiteral(" AND ") + condition;
    sql += QStringLiteral(" ORDER BY %1 LIMIT %2").arg(orderBy(direction)).arg(PageRows);
    if (offset > 0)
        sql += QStringLiteral(" OFFSET %1").arg(offset);

    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        return std::nullopt;
    // The folder key fills the first placeholder, then the key values in keyColumns() order.
    query.addBindValue(m_folderKey);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        return std::nullopt;
    MessagePageCache::Page rows;
    rows.reserve(PageRows);
    while (query.next())
        rows.append(rowFromQuery(query));
    return rows;
}

std::optional<MessageRow> MessageListModel::readMessage(qint64 id) const
{
    QSqlDatabase db = m_index.database();
    if (!db.isOpen() || m_folderKey < 0)
        return std::nullopt;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1, %2 FROM messages WHERE id = ? AND folder_key = ?")
                      .arg(SelectedColumns, primaryKeyColumn()));
    query.addBindValue(id);
    query.addBindValue(m_folderKey);
    if (!query.exec() || !query.next())
        return std::nullopt;
    return rowFromQuery(query);
}

QString MessageListModel::primaryKeyColumn() const
{
    switch (m_sortColumn) {
    case PersonColumn:
        return showsRecipients() ? QStringLiteral("sort_to") : QStringLiteral("sort_from");
    case SubjectColumn:
        return QStringLiteral("sort_subject");
    case SizeColumn:
        return QStringLiteral("size");
    default:
        return QStringLiteral("date");
    }
}

QStringList MessageListModel::keyColumns() const
{
    // The store's indexes are (folder, key, date) and (folder, date, id); id makes the order total.
    if (m_sortColumn == DateColumn)
        return {QStringLiteral("date"), QStringLiteral("id")};
    // keyValues() must list values for these columns in the same order.
    return {primaryKeyColumn(), QStringLiteral("date"), QStringLiteral("id")};
}

QVariantList MessageListModel::keyValues(const MessageRow &row) const
{
    if (m_sortColumn == DateColumn)
        return {row.date, row.id};
    return {row.sortKey, row.date, row.id};
}

QString MessageListModel::orderBy(Direction direction) const
{
    // Backward reverses the shown order: ascending read backward sorts DESC, and descending read
    // backward sorts ascending.
    const bool descending = (m_sortOrder == Qt::DescendingOrder) != (direction == Direction::Backward);
    const QString suffix = descending ? QStringLiteral(" DESC") : QString();
    QStringList terms;
    for (const QString &column : keyColumns())
        terms << column + suffix;
    return terms.join(QStringLiteral(", "));
}

QString MessageListModel::keysetCondition(Direction direction) const
{
    const bool descending = (m_sortOrder == Qt::DescendingOrder) != (direction == Direction::Backward);
    const QStringList columns = keyColumns();
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    // A strict row-value comparison such as "(date, id) < (?, ?)", so the boundary row is not read
    // twice.
    return QStringLiteral("(%1) %2 (%3)")
        .arg(columns.join(QStringLiteral(", ")), descending ? QStringLiteral("<") : QStringLiteral(">"),
             marks.join(QStringLiteral(", ")));
}

int MessageListModel::readFolder()
{
    // Reset first, so any early return leaves selectRows() and readMessage() refusing to query.
    m_folderKey = -1;
    QSqlDatabase db = m_index.database();
    if (!db.isOpen() || m_mailbox < 0)
        return 0;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral(
        "SELECT folder_key, total FROM folder_counts WHERE mailbox = ? AND folder = ?"));
    query.addBindValue(m_mailbox);
    // A null folder name is looked up as "".
    query.addBindValue(m_folder.isNull() ? QStringLiteral("") : m_folder);
    if (!query.exec() || !query.next())
        return 0;
    m_folderKey = query.value(0).toLongLong();
    return query.value(1).toInt();
}

void MessageListModel::relayout(const std::function<void()> &change,
                                QAbstractItemModel::LayoutChangeHint hint)
{
    // The rows as they were, to find the messages behind the views' persistent indexes.
    const MessagePageCache before = m_cache;
    const int oldCount = m_count;
    m_cache.clear();
    // Runs after the cache is cleared and before the count is re-read, so a sort change applies to
    // both.
    change();
    const int newCount = readFolder();

    // The row count changes outside the layout change, as views expect: grow first, shrink last.
    if (newCount > oldCount) {
        beginInsertRows(QModelIndex(), oldCount, newCount - 1);
        m_count = newCount;
        endInsertRows();
    }
    emit layoutAboutToBeChanged({}, hint);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    QHash<qint64, int> newRows;
    for (const QModelIndex &index : from) {
        const MessagePageCache::Page *page = before.peek(index.row() / PageRows);
        const int inPage = index.row() % PageRows;
        int row = -1;
        // An index whose old page was not cached cannot be traced to a message and becomes
        // invalid.
        if (page && inPage < page->size()) {
            const qint64 id = page->at(inPage).id;
            // All columns of a row share one id; the hash calls rowOfMessage() once per message,
            // and with the cache cleared each call is a count query.
            auto known = newRows.constFind(id);
            if (known == newRows.constEnd())
                known = newRows.insert(id, rowOfMessage(id));
            row = known.value();
        }
        // row < newCount drops messages past the new end, since m_count still holds the old count
        // while shrinking.
        to << (row >= 0 && row < newCount ? createIndex(row, index.column()) : QModelIndex());
    }
    changePersistentIndexList(from, to);
    emit layoutChanged({}, hint);
    if (newCount < oldCount) {
        beginRemoveRows(QModelIndex(), newCount, oldCount - 1);
        m_count = newCount;
        endRemoveRows();
    }
}

} // namespace Mail
