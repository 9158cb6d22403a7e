#pragma once

#include "mail/store/MaildirFlags.h"
#include "mail/store/StoreError.h"
#include "mail/store/Summary.h"

#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVector>

struct sqlite3_stmt;

namespace Mail {

// What the index keeps of one message file.
struct IndexRow
{
    qint64 folderKey = 0;
    QString file;   // base name, without the info
    QString subdir; // "new" or "cur"
    MaildirFlags flags;
    MessageSummary summary;
};

// A message row with every value already in SQLite's own encoding (UTF-8), sort keys included:
// made on the threads that summarize, so the one thread that writes only binds bytes.
struct EncodedRow
{
    QByteArray file, subdir, flags;
    QByteArray subject, fromName, fromAddr, toText, preview, messageId;
    QByteArray sortSubject, sortFrom, sortTo;
    qint64 date = 0;
    qint64 size = 0;
    int attachments = 0;
    bool seen = false, replied = false, flagged = false;
};

// Where an indexed message lives.
struct MessageLocation
{
    qint64 id = 0;
    int mailbox = 0;
    QString folder;
    qint64 folderKey = 0;
    QString file;
    QString subdir;
    MaildirFlags flags;
};

struct IndexedFile
{
    qint64 id = 0;
    QString subdir;
    QString flags;
};

struct FolderCount
{
    int mailbox = 0;
    QString folder;
    qint64 folderKey = 0;
    int total = 0;
    int unread = 0;
};

// One connection to the index. A connection belongs to the thread that made it: the store and
// each worker have their own.
class IndexDatabase
{
public:
    enum class State { Ready, Created, Outdated, Damaged };

    explicit IndexDatabase(const QString &path);
    ~IndexDatabase();
    IndexDatabase(const IndexDatabase &) = delete;
    IndexDatabase &operator=(const IndexDatabase &) = delete;

    // Opens the file and says whether it is usable. `check` runs quick_check (reads the whole
    // file); without it only the header and the schema version are read.
    State open(bool check, QString *details);
    // Creates the schema in a fresh file.
    StoreError create();
    // For a worker's bulk work: a larger page cache (a rebuild touches every index at random
    // places), statement journals in memory and no fsync at checkpoints. Safe for a cache: a file a power cut damaged fails
    // the check at the next start and is rebuilt; the UIDLs also live in the `uidls` files.
    void useBulkSettings();
    // PRAGMA quick_check; empty when the file is sound.
    QString check();
    void close();
    const QString &path() const { return m_path; }

    StoreError begin();
    StoreError commit();
    void rollback();

    StoreResult<qint64> folderKey(int mailbox, const QString &folder);
    StoreResult<qint64> insert(const IndexRow &row);
    // The same row as insert() (folderKey aside), ready to bind; thread-safe, touches no connection.
    static EncodedRow encode(const IndexRow &row);
    // Adds an encoded row as insert() does, without returning its id: the rebuild's path, bound
    // through SQLite itself (per-row QVariant binding cost more than the insert).
    StoreError insertEncoded(qint64 folderKey, const EncodedRow &row);
    StoreError updateFlags(qint64 id, const QString &subdir, const MaildirFlags &flags);
    StoreError moveRow(qint64 id, qint64 folderKey);
    StoreError removeRow(qint64 id);
    StoreError setSendError(qint64 id, const QString &reason);
    StoreResult<MessageLocation> location(qint64 id);
    StoreResult<QHash<QString, IndexedFile>> filesOf(qint64 folderKey);
    StoreResult<QVector<FolderCount>> folderCounts();
    StoreError removeMailbox(int mailbox);
    // Empties the message rows and folders (the UIDLs stay) for a rebuild in place.
    StoreError clearMessages();

    StoreResult<QSet<QByteArray>> uidls(int mailbox);
    StoreError addUidls(int mailbox, const QVector<QByteArray> &uidls);
    StoreError keepOnlyUidls(int mailbox, const QSet<QByteArray> &keep);

    QString meta(const QString &key);
    StoreError setMeta(const QString &key, const QString &value);

private:
    StoreError exec(QSqlQuery &query);
    QSqlQuery &prepared(QSqlQuery &slot, const char *sql);

    QString m_path;
    QString m_connection;
    QSqlDatabase m_db;
    QSqlQuery m_insert, m_folderKey, m_addFolder, m_addUidl;
    sqlite3_stmt *m_bulkInsert = nullptr;
};

} // namespace Mail
