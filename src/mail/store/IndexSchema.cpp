/*
 * Supplies the SQL that defines the mail index: the settings each connection applies, and the
 * statements that build the tables, indexes, triggers and views. create() runs every schema
 * statement, then the `user_version` stamp, inside one transaction. So a file either gets the
 * whole schema and its version or, on an SQL error, keeps none of it. The triggers keep the
 * per-folder counts in `folders` current on every insert, delete, move and read-state change of a
 * `message` row.
 */
#include "mail/store/IndexSchema.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace Mail {

QStringList IndexSchema::connectionPragmas()
{
    return {
        QStringLiteral("PRAGMA journal_mode=WAL"),
        QStringLiteral("PRAGMA synchronous=NORMAL"),
        QStringLiteral("PRAGMA busy_timeout=5000"),
        QStringLiteral("PRAGMA foreign_keys=ON"),
        // Reads through the page cache of the system instead of a copy per page.
        QStringLiteral("PRAGMA mmap_size=268435456"),
        // Inserts with triggers keep a statement journal; in a temporary file it cost gigabytes
        // of writes for a rebuild.
        QStringLiteral("PRAGMA temp_store=MEMORY"),
    };
}

// The statements must run in this order: `message` references `folders`, the indexes and triggers
// need their tables, and the views join both tables.
QStringList IndexSchema::createStatements()
{
    // In the triggers, (NEW.seen = 0) evaluates to 1 or 0, so only unread rows change `unread`.
    // message_changed fires only when `seen` or `folder_id` is updated. It takes the row out of
    // the old folder's counts and adds it to the new folder's. For example, moving an unread row
    // from folder 1 to folder 2 lowers folder 1's total and unread by one and raises folder 2's.
    // Marking a row seen in place hits the same folder twice: total goes -1 then +1 and stays,
    // while unread goes -1 then +0. The primary key of `uidls` rejects a second copy of the same
    // UIDL for a mailbox.
    return {
        // One row per Maildir++ folder of a mailbox; the counts are kept by the triggers below so
        // that the folder tree never counts 100,000 rows.
        QStringLiteral(R"(CREATE TABLE folders(
            id      INTEGER PRIMARY KEY,
            mailbox INTEGER NOT NULL,
            folder  TEXT    NOT NULL,
            total   INTEGER NOT NULL DEFAULT 0,
            unread  INTEGER NOT NULL DEFAULT 0,
            UNIQUE(mailbox, folder)))"),
        QStringLiteral(R"(CREATE TABLE message(
            id           INTEGER PRIMARY KEY,
            folder_id    INTEGER NOT NULL REFERENCES folders(id) ON DELETE CASCADE,
            file         TEXT    NOT NULL,
            subdir       TEXT    NOT NULL DEFAULT 'cur',
            flags        TEXT    NOT NULL DEFAULT '',
            seen         INTEGER NOT NULL DEFAULT 0,
            replied      INTEGER NOT NULL DEFAULT 0,
            flagged      INTEGER NOT NULL DEFAULT 0,
            subject      TEXT    NOT NULL DEFAULT '',
            from_name    TEXT    NOT NULL DEFAULT '',
            from_addr    TEXT    NOT NULL DEFAULT '',
            to_text      TEXT    NOT NULL DEFAULT '',
            date         INTEGER NOT NULL DEFAULT 0,
            size         INTEGER NOT NULL DEFAULT 0,
            attachments  INTEGER NOT NULL DEFAULT 0,
            preview      TEXT    NOT NULL DEFAULT '',
            message_id   BLOB    NOT NULL DEFAULT '',
            send_error   TEXT    NOT NULL DEFAULT '',
            sort_subject TEXT    NOT NULL DEFAULT '',
            sort_from    TEXT    NOT NULL DEFAULT '',
            sort_to      TEXT    NOT NULL DEFAULT '',
            UNIQUE(folder_id, file)))"),
        // Each list order reads its first screen straight from an index; `id` breaks ties so that
        // the order is total and stable.
        // Covers the sync's comparison of file names with rows: no table lookups.
        QStringLiteral("CREATE INDEX message_files ON message(folder_id, file, subdir, flags)"),
        QStringLiteral("CREATE INDEX message_by_date ON message(folder_id, date, id)"),
        QStringLiteral("CREATE INDEX message_by_from ON message(folder_id, sort_from, date)"),
        QStringLiteral("CREATE INDEX message_by_to ON message(folder_id, sort_to, date)"),
        QStringLiteral("CREATE INDEX message_by_subject ON message(folder_id, sort_subject, date)"),
        QStringLiteral("CREATE INDEX message_by_size ON message(folder_id, size, date)"),
        QStringLiteral("CREATE INDEX message_unread ON message(folder_id, date) WHERE seen = 0"),
        QStringLiteral(R"(CREATE TABLE uidls(
            mailbox INTEGER NOT NULL,
            uidl    BLOB    NOT NULL,
            PRIMARY KEY(mailbox, uidl)) WITHOUT ROWID)"),
        QStringLiteral(R"(CREATE TABLE meta(
            key   TEXT PRIMARY KEY,
            value TEXT NOT NULL) WITHOUT ROWID)"),
        QStringLiteral(R"(CREATE TRIGGER message_added AFTER INSERT ON message BEGIN
            UPDATE folders SET total = total + 1, unread = unread + (NEW.seen = 0)
             WHERE id = NEW.folder_id;
            END)"),
        QStringLiteral(R"(CREATE TRIGGER message_removed AFTER DELETE ON message BEGIN
            UPDATE folders SET total = total - 1, unread = unread - (OLD.seen = 0)
             WHERE id = OLD.folder_id;
            END)"),
        QStringLiteral(R"(CREATE TRIGGER message_changed AFTER UPDATE OF seen, folder_id ON message
            BEGIN
            UPDATE folders SET total = total - 1, unread = unread - (OLD.seen = 0)
             WHERE id = OLD.folder_id;
            UPDATE folders SET total = total + 1, unread = unread + (NEW.seen = 0)
             WHERE id = NEW.folder_id;
            END)"),
        // The documented interface for readers; keep these columns and their meaning stable.
        QStringLiteral(R"(CREATE VIEW messages AS SELECT
            m.id          AS id,
            f.mailbox     AS mailbox,
            f.folder      AS folder,
            m.folder_id   AS folder_key,
            m.file        AS file,
            m.subdir      AS subdir,
            m.flags       AS flags,
            m.subject     AS subject,
            m.from_name   AS from_name,
            m.from_addr   AS from_addr,
            m.to_text     AS to_text,
            m.date        AS date,
            m.size        AS size,
            m.seen        AS seen,
            m.replied     AS replied,
            m.flagged     AS flagged,
            m.attachments AS attachments,
            m.preview     AS preview,
            m.message_id  AS message_id,
            m.send_error  AS send_error,
            m.sort_subject AS sort_subject,
            m.sort_from   AS sort_from,
            m.sort_to     AS sort_to
          FROM message m JOIN folders f ON f.id = m.folder_id)"),
        QStringLiteral(R"(CREATE VIEW folder_counts AS
            SELECT id AS folder_key, mailbox, folder, total, unread FROM folders)"),
    };
}

// `error` is written without a null check, so callers must pass a valid pointer. On failure it
// holds the text of the first statement or transaction step that failed.
bool IndexSchema::create(QSqlDatabase &db, QString *error)
{
    if (!db.transaction()) {
        *error = db.lastError().text();
        return false;
    }
    QSqlQuery query(db);
    // The version stamp goes last, inside the same transaction, so a file carries `version` only
    // if every schema statement before it succeeded.
    QStringList statements = createStatements();
    statements << QStringLiteral("PRAGMA user_version=%1").arg(version);
    for (const QString &statement : statements) {
        if (!query.exec(statement)) {
            *error = query.lastError().text();
            // Undoes the statements that already ran, so a half-built schema is never left behind.
            db.rollback();
            return false;
        }
    }
    if (!db.commit()) {
        *error = db.lastError().text();
        return false;
    }
    return true;
}

} // namespace Mail
