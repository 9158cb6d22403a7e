#include "mail/models/IndexConnection.h"

#include <QAtomicInteger>
#include <QFileInfo>
#include <QSqlQuery>

namespace Mail {

namespace {

QString uniqueConnectionName()
{
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("teskmail-models-%1").arg(++counter);
}

} // namespace

IndexConnection::IndexConnection(const QString &indexPath)
    : m_path(indexPath)
    , m_name(uniqueConnectionName())
{}

IndexConnection::~IndexConnection()
{
    if (QSqlDatabase::contains(m_name)) {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
}

QSqlDatabase IndexConnection::database()
{
    if (QSqlDatabase::contains(m_name)) {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            return db;
    }
    // Read-only opening of a file that does not exist would fail anyway; not trying keeps the
    // driver from leaving an empty file where the store will create the index.
    if (!QFileInfo::exists(m_path))
        return QSqlDatabase();
    QSqlDatabase db = QSqlDatabase::contains(m_name)
                          ? QSqlDatabase::database(m_name, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    db.setDatabaseName(m_path);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open())
        return QSqlDatabase();
    return db;
}

} // namespace Mail
