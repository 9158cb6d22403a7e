#pragma once

#include <QStringList>

class QSqlDatabase;

namespace Mail {

// The SQLite index beside the Maildirs. It is a cache: everything in it except the outbox's send
// errors can be rebuilt from the message files and the per-mailbox `uidls` files.
// Readers (the list models, other tools) use the `messages` view only; its columns are stable
// (see docs/mail-index.md). A change of the tables raises `version`, which makes every older
// index rebuild itself.
class IndexSchema
{
public:
    static constexpr int version = 2;

    // The statements that create an empty index (tables, indexes, triggers, views).
    static QStringList createStatements();
    // Connection settings every connection applies first (WAL, synchronous=NORMAL, busy timeout).
    static QStringList connectionPragmas();
    // Creates the schema in an empty database and stamps `user_version`; false on an SQL error.
    static bool create(QSqlDatabase &db, QString *error);
};

} // namespace Mail
