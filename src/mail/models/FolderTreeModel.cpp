/*
 * Shows mailboxes as top-level rows, each with the standard folders as children, in one column,
 * labelled with counts read from the index's folder_counts into an in-memory hash. Each index's
 * internal id encodes its level, so parent() needs no stored pointers. setMailboxes() resets the
 * tree and reloads the counts; refresh() reloads them and signals only the rows whose counts
 * moved. Folder rows follow the order of StandardFolders::all().
 */
#include "mail/models/FolderTreeModel.h"

#include "mail/models/StandardFolders.h"

#include <QSqlQuery>

namespace Mail {

namespace {

// A folder row's internal id is its mailbox's row plus one; mailbox rows carry 0.
constexpr quintptr MailboxLevel = 0;

} // namespace

FolderTreeModel::FolderTreeModel(const QString &indexPath, QObject *parent)
    : QAbstractItemModel(parent)
    , m_index(indexPath)
{}

void FolderTreeModel::setMailboxes(const QVector<Mailbox> &mailboxes)
{
    beginResetModel();
    m_mailboxes = mailboxes;
    // Counts are read inside the reset, so views never see new mailboxes with old counts.
    m_counts = readCounts();
    endResetModel();
}

QModelIndex FolderTreeModel::indexOfMailbox(int mailbox) const
{
    for (int row = 0; row < m_mailboxes.size(); ++row) {
        if (m_mailboxes.at(row).number == mailbox)
            return index(row, 0);
    }
    return QModelIndex();
}

QModelIndex FolderTreeModel::indexOf(int mailbox, const QString &folder) const
{
    const QModelIndex parent = indexOfMailbox(mailbox);
    if (!parent.isValid())
        return QModelIndex();
    // A folder's row is its position in StandardFolders::all().
    const auto &folders = StandardFolders::all();
    for (int row = 0; row < folders.size(); ++row) {
        if (folders.at(row).dirName == folder)
            return index(row, 0, parent);
    }
    return QModelIndex();
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    if (!parent.isValid())
        return createIndex(row, column, MailboxLevel);
    // A folder under mailbox row 2 gets internal id 3; parent() subtracts one to find row 2 again.
    return createIndex(row, column, quintptr(parent.row()) + 1);
}

QModelIndex FolderTreeModel::parent(const QModelIndex &child) const
{
    // Mailbox rows and invalid indexes have the root as parent.
    if (!child.isValid() || child.internalId() == MailboxLevel)
        return QModelIndex();
    return createIndex(int(child.internalId() - 1), 0, MailboxLevel);
}

int FolderTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_mailboxes.size());
    // Only column 0 of a mailbox row has children; folder rows have none.
    if (parent.column() == 0 && parent.internalId() == MailboxLevel)
        return int(StandardFolders::all().size());
    return 0;
}

int FolderTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant FolderTreeModel::data(const QModelIndex &index, int role) const
{
    // Rejects indexes of another model or out of range before internalId is trusted.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return QVariant();
    if (index.internalId() == MailboxLevel)
        return mailboxData(index.row(), role);
    return folderData(int(index.internalId() - 1), index.row(), role);
}

QVariant FolderTreeModel::mailboxData(int row, int role) const
{
    const Mailbox &mailbox = m_mailboxes.at(row);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return mailbox.name;
    case MailboxRole:
        return mailbox.number;
    case IsMailboxRole:
        return true;
    case UnreadCountRole:
        // Summed from the cached table over the standard folders on each call; no query runs.
        return mailboxUnread(mailbox.number);
    case HasUnreadRole:
        return mailboxUnread(mailbox.number) > 0;
    default:
        return QVariant();
    }
}

QVariant FolderTreeModel::folderData(int mailboxRow, int folderRow, int role) const
{
    const int mailbox = m_mailboxes.at(mailboxRow).number;
    const StandardFolders::Entry &folder = StandardFolders::all().at(folderRow);
    const Counts counts = countsOf(mailbox, folder.dirName);
    switch (role) {
    case Qt::DisplayRole:
        if (counts.unread > 0)
            return QStringLiteral("%1 (%2)").arg(folder.title).arg(counts.unread);
        // With no unread mail the label is the bare title.
        return folder.title;
    case Qt::ToolTipRole:
        return tr("%1: писем %2, непрочитанных %3").arg(folder.title).arg(counts.total).arg(counts.unread);
    case MailboxRole:
        return mailbox;
    case FolderRole:
        // A null dirName is handed out as "", so the inbox reads as an empty string.
        return folder.dirName.isNull() ? QStringLiteral("") : folder.dirName;
    case IsMailboxRole:
        return false;
    case UnreadCountRole:
        return counts.unread;
    case TotalCountRole:
        return counts.total;
    case HasUnreadRole:
        return counts.unread > 0;
    default:
        return QVariant();
    }
}

Qt::ItemFlags FolderTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Folder rows promise they never have children, so views need not ask.
    if (index.internalId() != MailboxLevel)
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}

QHash<int, QByteArray> FolderTreeModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractItemModel::roleNames();
    names.insert(MailboxRole, "mailbox");
    names.insert(FolderRole, "folder");
    names.insert(IsMailboxRole, "isMailbox");
    names.insert(UnreadCountRole, "unreadCount");
    names.insert(TotalCountRole, "totalCount");
    names.insert(HasUnreadRole, "hasUnread");
    return names;
}

void FolderTreeModel::refresh()
{
    const CountTable fresh = readCounts();
    // The new table is installed before any signal, so slots calling data() already see the new
    // counts.
    const CountTable old = std::exchange(m_counts, fresh);
    const QVector<int> folderRoles = {Qt::DisplayRole, Qt::ToolTipRole, UnreadCountRole,
                                      TotalCountRole, HasUnreadRole};
    const auto &folders = StandardFolders::all();
    for (int row = 0; row < m_mailboxes.size(); ++row) {
        const int mailbox = m_mailboxes.at(row).number;
        const QModelIndex mailboxIndex = index(row, 0);
        bool mailboxChanged = false;
        for (int f = 0; f < folders.size(); ++f) {
            const auto key = qMakePair(mailbox, folders.at(f).dirName);
            // A folder missing from a table counts as zero total and zero unread, so one appearing
            // with zeros signals nothing.
            if (old.value(key) == fresh.value(key))
                continue;
            mailboxChanged = true;
            const QModelIndex folderIndex = index(f, 0, mailboxIndex);
            emit dataChanged(folderIndex, folderIndex, folderRoles);
        }
        // The mailbox row's text shows no counts, so only its count roles are signalled, once,
        // however many folders changed.
        if (mailboxChanged)
            emit dataChanged(mailboxIndex, mailboxIndex, {UnreadCountRole, HasUnreadRole});
    }
}

void FolderTreeModel::folderChanged(int, const QString &)
{
    // One grouped query costs as much as one folder's: read them all.
    refresh();
}

FolderTreeModel::CountTable FolderTreeModel::readCounts()
{
    CountTable counts;
    QSqlDatabase db = m_index.database();
    // Without an open index, or when the query fails, the table is empty and every count reads
    // zero.
    if (!db.isOpen())
        return counts;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT mailbox, folder, total, unread FROM folder_counts")))
        return counts;
    while (query.next()) {
        // Keyed by (mailbox number, folder name as stored); the values fill Counts as {total,
        // unread}.
        counts.insert(qMakePair(query.value(0).toInt(), query.value(1).toString()),
                      Counts{query.value(2).toInt(), query.value(3).toInt()});
    }
    return counts;
}

FolderTreeModel::Counts FolderTreeModel::countsOf(int mailbox, const QString &folder) const
{
    // A missing key gives default Counts, both zero.
    return m_counts.value(qMakePair(mailbox, folder));
}

int FolderTreeModel::mailboxUnread(int mailbox) const
{
    int unread = 0;
    for (const auto &folder : StandardFolders::all())
        unread += countsOf(mailbox, folder.dirName).unread;
    return unread;
}

} // namespace Mail
