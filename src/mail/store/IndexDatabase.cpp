/*
 * Wraps the SQLite index behind a uniquely named Qt SQL connection: opening and validating the
 * file, transactions, folder keys, message rows, UIDLs and meta values. Most statements go through
 * QSqlQuery. A few frequent ones are prepared once into member slots by prepared(), and the bulk
 * insert bypasses Qt with a persistent raw sqlite3 statement on the driver's own handle. Apart
 * from begin, no method opens a transaction itself: callers bracket writes with begin, commit and
 * rollback. close finalizes the cached statements before dropping the connection, and open calls
 * close first, so one object can be opened again.
 */
#include "mail/store/IndexDatabase.h"

#include "mail/store/IndexSchema.h"
#include "mail/store/SortKeys.h"

#include <QAtomicInteger>
#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>

#include <sqlite3.h>

namespace Mail {
namespace {

// Gives every instance a distinct connection name, because Qt keys connections by name across the
// process. Example: the first two instances get mail-index-0 and mail-index-1. Relaxed ordering is
// enough because only uniqueness matters.
QAtomicInteger<quint64> connectionCounter;

// SQLite would store a null QString as NULL; the columns are NOT NULL text.
QVariant text(const QString &value)
{
    return value.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(value);
}

QVariant bytes(const QByteArray &value)
{
    // The same rule applies to byte arrays such as the message id: a null array becomes an empty
    // one.
    return value.isNull() ? QVariant(QByteArray("")) : QVariant(value);
}

// A sync and a delivery may both index the same new file; the second one keeps the row.
constexpr char insertMessage[] =
    "INSERT INTO message(folder_id, file, subdir, flags, seen, replied, flagged, subject, "
    "from_name, from_addr, to_text, date, size, attachments, preview, message_id, "
    "sort_subject, sort_from, sort_to) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) "
    "ON CONFLICT(folder_id, file) DO UPDATE SET subdir = excluded.subdir, flags = excluded.flags, "
    "seen = excluded.seen, replied = excluded.replied, flagged = excluded.flagged";

// Columns are NOT NULL: a null array is bound as an empty value, never as NULL.
int bindText(sqlite3_stmt *statement, int column, const QByteArray &value)
{
    // SQLITE_STATIC tells SQLite not to copy the bytes, so the array must stay alive until the
    // statement has been reset.
    return sqlite3_bind_text(statement, column, value.isNull() ? "" : value.constData(), int(value.size()),
                             SQLITE_STATIC);
}

int bindBlob(sqlite3_stmt *statement, int column, const QByteArray &value)
{
    return sqlite3_bind_blob(statement, column, value.isNull() ? "" : value.constData(), int(value.size()),
                             SQLITE_STATIC);
}

QString sqlText(const QSqlError &error)
{
    return error.text().trimmed();
}

} // namespace

IndexDatabase::IndexDatabase(const QString &path)
    : m_path(path)
    , m_connection(QStringLiteral("mail-index-%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
{
}

IndexDatabase::~IndexDatabase()
{
    close();
}

void IndexDatabase::close()
{
    // The cached queries are reset to empty. An empty query also makes prepared() build it again
    // after the next open.
    for (QSqlQuery *query : {&m_insert, &m_folderKey, &m_addFolder, &m_addUidl})
        *query = QSqlQuery();
    // sqlite3_finalize does nothing on a null pointer, so this line also handles the case where no
    // bulk insert was prepared.
    sqlite3_finalize(m_bulkInsert);
    m_bulkInsert = nullptr;
    if (m_db.isValid()) {
        m_db.close();
        // The handle copy is dropped before removeDatabase, which would otherwise warn that the
        // connection is still in use.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

IndexDatabase::State IndexDatabase::open(bool check, QString *details)
{
    // Any earlier connection is closed first, so each open starts from scratch.
    close();
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    m_db.setDatabaseName(m_path);
    if (!m_db.open()) {
        *details = sqlText(m_db.lastError());
        return State::Damaged;
    }
    QSqlQuery query(m_db);
    for (const QString &pragma : IndexSchema::connectionPragmas()) {
        if (!query.exec(pragma)) {
            *details = sqlText(query.lastError());
            return State::Damaged;
        }
    }
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) {
        *details = sqlText(query.lastError());
        return State::Damaged;
    }
    const int version = query.value(0).toInt();
    if (!query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !query.next()) {
        *details = sqlText(query.lastError());
        return State::Damaged;
    }
    const bool empty = query.value(0).toInt() == 0;
    // An empty sqlite_master with user_version 0 is a new file that the caller fills with
    // create(). A file with tables but a different version is reported as Outdated.
    if (empty && version == 0)
        return State::Created;
    if (version != IndexSchema::version) {
        *details = QStringLiteral("user_version %1").arg(version);
        return State::Outdated;
    }
    // The integrity check is optional because it reads the whole file; a non-empty verdict marks
    // the file as damaged.
    if (check) {
        *details = this->check();
        if (!details->isEmpty())
            return State::Damaged;
    }
    return State::Ready;
}

StoreError IndexDatabase::create()
{
    QString error;
    if (!IndexSchema::create(m_db, &error))
        return StoreError::index(error);
    return {};
}

void IndexDatabase::useBulkSettings()
{
    QSqlQuery query(m_db);
    query.exec(QStringLiteral("PRAGMA cache_size=-65536"));
    query.exec(QStringLiteral("PRAGMA synchronous=OFF"));
    // An insert with an upsert clause and triggers keeps a statement journal of every page it
    // changes; in a file that was 5 GB of writes for 100,000 rows, in memory it is a copy.
    query.exec(QStringLiteral("PRAGMA temp_store=MEMORY"));
}

QString IndexDatabase::check()
{
    // Through a small page cache and without the memory map: reading the whole file (a hundred
    // megabytes at 100,000 messages) must not stay in the process's memory afterwards.
    QSqlQuery query(m_db);
    // The current settings are read first so they can be restored afterwards; the fallback strings
    // are used when a read fails.
    const QString cacheSize = query.exec(QStringLiteral("PRAGMA cache_size")) && query.next()
        ? query.value(0).toString() : QStringLiteral("-2000");
    const QString mmapSize = query.exec(QStringLiteral("PRAGMA mmap_size")) && query.next()
        ? query.value(0).toString() : QStringLiteral("0");
    query.exec(QStringLiteral("PRAGMA mmap_size=0"));
    // -1024 is a cache of 1 MiB.
    query.exec(QStringLiteral("PRAGMA cache_size=-1024"));
    QString verdict;
    // quick_check returns the single row "ok" when it finds nothing wrong; otherwise its first row
    // becomes the verdict.
    if (!query.exec(QStringLiteral("PRAGMA quick_check")) || !query.next())
        verdict = sqlText(query.lastError());
    else if (query.value(0).toString() != QLatin1String("ok"))
        verdict = query.value(0).toString();
    query.finish();
    query.exec(QStringLiteral("PRAGMA cache_size=%1").arg(cacheSize));
    query.exec(QStringLiteral("PRAGMA mmap_size=%1").arg(mmapSize));
    return verdict;
}

StoreError IndexDatabase::exec(QSqlQuery &query)
{
    if (!query.exec())
        return StoreError::index(sqlText(query.lastError()));
    return {};
}

QSqlQuery &IndexDatabase::prepared(QSqlQuery &slot, const char *sql)
{
    // A slot is prepared on its first use only. lastQuery is empty for a default query, including
    // one reset by close.
    if (slot.lastQuery().isEmpty()) {
        slot = QSqlQuery(m_db);
        slot.prepare(QString::fromLatin1(sql));
    }
    return slot;
}

StoreError IndexDatabase::begin()
{
    QSqlQuery query(m_db);
    // IMMEDIATE takes the write lock now, so a concurrent writer waits at the start, not halfway.
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return StoreError::index(sqlText(query.lastError()));
    return {};
}

StoreError IndexDatabase::commit()
{
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("COMMIT")))
        return StoreError::index(sqlText(query.lastError()));
    return {};
}

void IndexDatabase::rollback()
{
    QSqlQuery query(m_db);
    // The result is ignored, so a rollback with no open transaction, for instance after a failed
    // COMMIT, reports nothing.
    query.exec(QStringLiteral("ROLLBACK"));
}

StoreResult<qint64> IndexDatabase::folderKey(int mailbox, const QString &folder)
{
    StoreResult<qint64> result;
    // Looks up the folder row and creates it when it is missing, so every pair of mailbox and
    // folder asked for gets a key. The insert runs in whatever transaction the caller has open.
    QSqlQuery &find = prepared(m_folderKey, "SELECT id FROM folders WHERE mailbox = ? AND folder = ?");
    find.bindValue(0, mailbox);
    find.bindValue(1, text(folder));
    result.error = exec(find);
    if (!result.ok())
        return result;
    if (find.next()) {
        result.value = find.value(0).toLongLong();
        // finish releases the select's cursor before the insert reuses the connection.
        find.finish();
        return result;
    }
    find.finish();
    QSqlQuery &add = prepared(m_addFolder, "INSERT INTO folders(mailbox, folder) VALUES(?, ?)");
    add.bindValue(0, mailbox);
    add.bindValue(1, text(folder));
    result.error = exec(add);
    if (result.ok())
        result.value = add.lastInsertId().toLongLong();
    return result;
}

StoreResult<qint64> IndexDatabase::insert(const IndexRow &row)
{
    // Built once per process. RETURNING id yields the row id whether the upsert inserted the row
    // or updated an existing one.
    static const QByteArray insertReturningId = QByteArray(insertMessage) + " RETURNING id";
    QSqlQuery &query = prepared(m_insert, insertReturningId.constData());
    const MessageSummary &s = row.summary;
    // Positions count from 0 and must follow the column list of insertMessage exactly.
    int i = 0;
    query.bindValue(i++, row.folderKey);
    query.bindValue(i++, text(row.file));
    query.bindValue(i++, text(row.subdir));
    query.bindValue(i++, text(row.flags.letters()));
    // seen, replied and flagged are stored as 0 or 1 next to the letter string.
    query.bindValue(i++, int(row.flags.has(MaildirFlags::Seen)));
    query.bindValue(i++, int(row.flags.has(MaildirFlags::Replied)));
    query.bindValue(i++, int(row.flags.has(MaildirFlags::Flagged)));
    query.bindValue(i++, text(s.subject));
    query.bindValue(i++, text(s.fromName));
    query.bindValue(i++, text(s.fromAddr));
    query.bindValue(i++, text(s.toText));
    query.bindValue(i++, s.date);
    query.bindValue(i++, s.size);
    query.bindValue(i++, s.attachments);
    query.bindValue(i++, text(s.preview));
    query.bindValue(i++, bytes(s.messageId));
    // The sort keys are derived here and again in encode; both paths must compute them the same
    // way.
    query.bindValue(i++, text(SortKeys::subject(s.subject)));
    query.bindValue(i++, text(SortKeys::person(s.fromName, s.fromAddr)));
    query.bindValue(i++, text(SortKeys::person(s.toText, QString())));
    StoreResult<qint64> result;
    result.error = exec(query);
    // The id is read only when the statement succeeded and returned a row.
    if (result.ok() && query.next())
        result.value = query.value(0).toLongLong();
    query.finish();
    return result;
}

// Converts a row to UTF-8 bytes ahead of time, so insertEncoded only binds bytes. The fields must
// line up with insertEncoded's bind order.
EncodedRow IndexDatabase::encode(const IndexRow &row)
{
    const MessageSummary &s = row.summary;
    EncodedRow encoded;
    encoded.file = row.file.toUtf8();
    encoded.subdir = row.subdir.toUtf8();
    encoded.flags = row.flags.letters().toUtf8();
    encoded.seen = row.flags.has(MaildirFlags::Seen);
    encoded.replied = row.flags.has(MaildirFlags::Replied);
    encoded.flagged = row.flags.has(MaildirFlags::Flagged);
    encoded.subject = s.subject.toUtf8();
    encoded.fromName = s.fromName.toUtf8();
    encoded.fromAddr = s.fromAddr.toUtf8();
    encoded.toText = s.toText.toUtf8();
    encoded.date = s.date;
    encoded.size = s.size;
    encoded.attachments = s.attachments;
    encoded.preview = s.preview.toUtf8();
    // The message id is already bytes and is taken unchanged.
    encoded.messageId = s.messageId;
    encoded.sortSubject = SortKeys::subject(s.subject).toUtf8();
    encoded.sortFrom = SortKeys::person(s.fromName, s.fromAddr).toUtf8();
    encoded.sortTo = SortKeys::person(s.toText, QString()).toUtf8();
    return encoded;
}

StoreError IndexDatabase::insertEncoded(qint64 folderKey, const EncodedRow &row)
{
    // The raw statement is prepared lazily on first use and kept until close.
    // SQLITE_PREPARE_PERSISTENT marks it for long reuse.
    if (!m_bulkInsert) {
        // The driver's own connection: the statement runs inside the transactions begun above.
        const QVariant handle = m_db.driver()->handle();
        // Qt exposes the handle as a QVariant holding sqlite3*. Any other type name means a
        // different driver, and then there is no bulk insert.
        if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
            return StoreError::index(QStringLiteral("no SQLite handle"));
        sqlite3 *connection = *static_cast<sqlite3 *const *>(handle.constData());
        // This statement has no RETURNING clause, because the bulk path needs no id back.
        if (sqlite3_prepare_v3(connection, insertMessage, -1, SQLITE_PREPARE_PERSISTENT, &m_bulkInsert,
                               nullptr) != SQLITE_OK)
            return StoreError::index(QString::fromUtf8(sqlite3_errmsg(connection)));
    }
    sqlite3_stmt *const statement = m_bulkInsert;
    // sqlite3 parameters are numbered from 1, unlike QSqlQuery positions.
    int column = 1;
    sqlite3_bind_int64(statement, column++, folderKey);
    bindText(statement, column++, row.file);
    bindText(statement, column++, row.subdir);
    bindText(statement, column++, row.flags);
    sqlite3_bind_int(statement, column++, row.seen);
    sqlite3_bind_int(statement, column++, row.replied);
    sqlite3_bind_int(statement, column++, row.flagged);
    bindText(statement, column++, row.subject);
    bindText(statement, column++, row.fromName);
    bindText(statement, column++, row.fromAddr);
    bindText(statement, column++, row.toText);
    sqlite3_bind_int64(statement, column++, row.date);
    sqlite3_bind_int64(statement, column++, row.size);
    sqlite3_bind_int(statement, column++, row.attachments);
    bindText(statement, column++, row.preview);
    bindBlob(statement, column++, row.messageId);
    bindText(statement, column++, row.sortSubject);
    bindText(statement, column++, row.sortFrom);
    bindText(statement, column++, row.sortTo);
    // One step runs the whole insert. Any result other than SQLITE_DONE is an error, reported with
    // the connection's message.
    const int stepped = sqlite3_step(statement);
    StoreError error;
    if (stepped != SQLITE_DONE)
        error = StoreError::index(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(statement))));
    // The reset runs even after a failure, so the statement is ready for the next row.
    sqlite3_reset(statement);
    // The bound arrays belong to the caller: no pointer to them may outlive this call.
    sqlite3_clear_bindings(statement);
    return error;
}

StoreError IndexDatabase::updateFlags(qint64 id, const QString &subdir, const MaildirFlags &flags)
{
    // Prepared afresh on every call, unlike the cached slots.
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("UPDATE message SET subdir = ?, flags = ?, seen = ?, replied = ?, "
                                 "flagged = ? WHERE id = ?"));
    query.addBindValue(text(subdir));
    query.addBindValue(text(flags.letters()));
    query.addBindValue(int(flags.has(MaildirFlags::Seen)));
    query.addBindValue(int(flags.has(MaildirFlags::Replied)));
    query.addBindValue(int(flags.has(MaildirFlags::Flagged)));
    query.addBindValue(id);
    return exec(query);
}

StoreError IndexDatabase::moveRow(qint64 id, qint64 folderKey)
{
    QSqlQuery query(m_db);
    // Moving a row also clears its send_error text.
    query.prepare(QStringLiteral("UPDATE message SET folder_id = ?, send_error = '' WHERE id = ?"));
    query.addBindValue(folderKey);
    query.addBindValue(id);
    return exec(query);
}

StoreError IndexDatabase::removeRow(qint64 id)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("DELETE FROM message WHERE id = ?"));
    query.addBindValue(id);
    return exec(query);
}

StoreError IndexDatabase::setSendError(qint64 id, const QString &reason)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("UPDATE message SET send_error = ? WHERE id = ?"));
    query.addBindValue(text(reason));
    query.addBindValue(id);
    StoreError error = exec(query);
    // Zero affected rows means no message has that id; this is reported as not found rather than
    // as success.
    if (error.ok() && query.numRowsAffected() == 0)
        return StoreError::notFound();
    return error;
}

StoreResult<MessageLocation> IndexDatabase::location(qint64 id)
{
    StoreResult<MessageLocation> result;
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT f.mailbox, f.folder, m.folder_id, m.file, m.subdir, m.flags "
                                 "FROM message m JOIN folders f ON f.id = m.folder_id WHERE m.id = ?"));
    query.addBindValue(id);
    result.error = exec(query);
    if (!result.ok())
        return result;
    // An id with no row, or whose folder row is missing from the inner join, is reported as not
    // found.
    if (!query.next()) {
        result.error = StoreError::notFound();
        return result;
    }
    MessageLocation &where = result.value;
    where.id = id;
    where.mailbox = query.value(0).toInt();
    where.folder = query.value(1).toString();
    where.folderKey = query.value(2).toLongLong();
    where.file = query.value(3).toString();
    where.subdir = query.value(4).toString();
    where.flags = MaildirFlags(query.value(5).toString());
    return result;
}

StoreResult<QHash<QString, IndexedFile>> IndexDatabase::filesOf(qint64 folderKey)
{
    StoreResult<QHash<QString, IndexedFile>> result;
    QSqlQuery query(m_db);
    // Forward-only lets the driver step through the rows without caching them.
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT file, id, subdir, flags FROM message WHERE folder_id = ?"));
    query.addBindValue(folderKey);
    result.error = exec(query);
    // Rows are keyed by file name. The upsert's conflict target makes the file name unique within
    // a folder, so no key collides.
    while (result.ok() && query.next())
        result.value.insert(query.value(0).toString(),
                            {query.value(1).toLongLong(), query.value(2).toString(), query.value(3).toString()});
    return result;
}

StoreResult<QVector<FolderCount>> IndexDatabase::folderCounts()
{
    StoreResult<QVector<FolderCount>> result;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // total and unread are read from the folders table itself; nothing is counted here.
    query.prepare(QStringLiteral("SELECT mailbox, folder, id, total, unread FROM folders "
                                 "ORDER BY mailbox, folder"));
    result.error = exec(query);
    while (result.ok() && query.next())
        result.value.push_back({query.value(0).toInt(), query.value(1).toString(), query.value(2).toLongLong(),
                                query.value(3).toInt(), query.value(4).toInt()});
    return result;
}

StoreError IndexDatabase::removeMailbox(int mailbox)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("DELETE FROM message WHERE folder_id IN "
                                 "(SELECT id FROM folders WHERE mailbox = ?)"));
    query.addBindValue(mailbox);
    // Messages are deleted first, then folder rows, then UIDLs. A failure stops the rest, and the
    // caller's transaction decides whether the earlier deletes stay.
    StoreError error = exec(query);
    for (const char *sql : {"DELETE FROM folders WHERE mailbox = ?", "DELETE FROM uidls WHERE mailbox = ?"}) {
        if (!error.ok())
            break;
        query.prepare(QString::fromLatin1(sql));
        query.addBindValue(mailbox);
        error = exec(query);
    }
    return error;
}

StoreError IndexDatabase::clearMessages()
{
    QSqlQuery query(m_db);
    // Only messages and folders are emptied; UIDLs and meta values are kept.
    for (const char *sql : {"DELETE FROM message", "DELETE FROM folders"}) {
        if (!query.exec(QString::fromLatin1(sql)))
            return StoreError::index(sqlText(query.lastError()));
    }
    return {};
}

StoreResult<QSet<QByteArray>> IndexDatabase::uidls(int mailbox)
{
    StoreResult<QSet<QByteArray>> result;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT uidl FROM uidls WHERE mailbox = ?"));
    query.addBindValue(mailbox);
    result.error = exec(query);
    while (result.ok() && query.next())
        result.value.insert(query.value(0).toByteArray());
    return result;
}

StoreError IndexDatabase::addUidls(int mailbox, const QVector<QByteArray> &uidls)
{
    // OR IGNORE turns a UIDL that is already stored into a no-op, so lists with repeats or known
    // entries still succeed.
    QSqlQuery &query = prepared(m_addUidl, "INSERT OR IGNORE INTO uidls(mailbox, uidl) VALUES(?, ?)");
    for (const QByteArray &uidl : uidls) {
        query.bindValue(0, mailbox);
        query.bindValue(1, uidl);
        StoreError error = exec(query);
        if (!error.ok())
            return error;
    }
    return {};
}

StoreError IndexDatabase::keepOnlyUidls(int mailbox, const QSet<QByteArray> &keep)
{
    // Reads every stored UIDL of the mailbox and deletes, one at a time, those not in keep.
    // Example: stored {a,b,c} with keep {b} deletes a and c.
    StoreResult<QSet<QByteArray>> known = uidls(mailbox);
    if (!known.ok())
        return known.error;
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("DELETE FROM uidls WHERE mailbox = ? AND uidl = ?"));
    for (const QByteArray &uidl : qAsConst(known.value)) {
        if (keep.contains(uidl))
            continue;
        query.bindValue(0, mailbox);
        query.bindValue(1, uidl);
        StoreError error = exec(query);
        if (!error.ok())
            return error;
    }
    return {};
}

QString IndexDatabase::meta(const QString &key)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT value FROM meta WHERE key = ?"));
    query.addBindValue(key);
    // A missing key and a failed query both give a null string, so a folder with no stored stamp
    // never counts as current.
    if (query.exec() && query.next())
        return query.value(0).toString();
    return QString();
}

StoreError IndexDatabase::setMeta(const QString &key, const QString &value)
{
    QSqlQuery query(m_db);
    // REPLACE overwrites the value of a key that already exists.
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO meta(key, value) VALUES(?, ?)"));
    query.addBindValue(key);
    query.addBindValue(text(value));
    return exec(query);
}

} // namespace Mail
