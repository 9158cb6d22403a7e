#include "IndexFixture.h"

#include "mail/store/IndexSchema.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Runs an already prepared and bound query, and logs the driver's error on failure. The returned
// flag lets callers fall back to -1 instead of reading a result that isn't there.
bool run(QSqlQuery &query)
{
    if (query.exec())
        return true;
    qWarning("fixture SQL failed: %s", qPrintable(query.lastError().text()));
    return false;
}

// Qt binds a null QString as NULL; the index's text columns are NOT NULL.
QString text(const QString &value)
{
    return value.isNull() ? QStringLiteral("") : value;
}

} // namespace

IndexFixture::IndexFixture(const QString &path)
    : m_path(path)
    , m_connection(QStringLiteral("fixture-%1").arg(quintptr(this)))
{
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    m_db.setDatabaseName(path);
    if (!m_db.open())
        return;
    QSqlQuery query(m_db);
    for (const QString &pragma : Mail::IndexSchema::connectionPragmas())
        query.exec(pragma);
    // Large fills touch five indexes in random order: keep them in memory while filling.
    query.exec(QStringLiteral("PRAGMA cache_size=-131072"));
    QString error;
    m_valid = Mail::IndexSchema::create(m_db, &error);
    if (!m_valid)
        qWarning("fixture schema failed: %s", qPrintable(error));
}

IndexFixture::~IndexFixture()
{
    // The handle must be closed and released before removeDatabase, or Qt warns that the
    // connection is still in use.
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connection);
}

// Null and empty folder names both become "", so they share one cache entry and satisfy the NOT
// NULL column. A cache hit skips SQL entirely. If both the lookup and the insert fail, the key is
// -1, and that -1 is cached as well.
qint64 IndexFixture::folderKey(int mailbox, const QString &folder)
{
    const QString name = folder.isNull() ? QStringLiteral("") : folder;
    const auto known = m_folderKeys.constFind(qMakePair(mailbox, name));
    if (known != m_folderKeys.constEnd())
        return known.value();
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT id FROM folders WHERE mailbox = ? AND folder = ?"));
    query.addBindValue(mailbox);
    query.addBindValue(name);
    qint64 key = -1;
    if (run(query) && query.next()) {
        key = query.value(0).toLongLong();
    } else {
        query.prepare(QStringLiteral("INSERT INTO folders(mailbox, folder) VALUES(?, ?)"));
        query.addBindValue(mailbox);
        query.addBindValue(name);
        if (run(query))
            key = query.lastInsertId().toLongLong();
    }
    m_folderKeys.insert(qMakePair(mailbox, name), key);
    return key;
}

qint64 IndexFixture::add(const Message &message)
{
    // A batch of one. value(0, -1) gives -1 rather than asserting if no id comes back.
    return addAll({message}).value(0, -1);
}

QVector<qint64> IndexFixture::addAll(const QVector<Message> &messages)
{
    QVector<qint64> ids;
    ids.reserve(messages.size());
    // One transaction around the whole batch, committed after the loop, so large fills don't pay
    // for a commit on each row.
    m_db.transaction();
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral(
        "INSERT INTO message(folder_id, file, subject, from_name, from_addr, to_text, date, size, "
        "seen, send_error, sort_subject, sort_from, sort_to) "
        "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // Static, so it is shared by every fixture in the process. File names stay distinct across
    // tests: the first row gets "1.M1P1.test", the next "2.M1P1.test".
    static quint64 fileNumber = 0;
    for (const Message &message : messages) {
        // Values are bound positionally, in exactly the column order of the INSERT above.
        query.addBindValue(folderKey(message.mailbox, message.folder));
        query.addBindValue(QStringLiteral("%1.M1P1.test").arg(++fileNumber));
        query.addBindValue(text(message.subject));
        query.addBindValue(text(message.fromName));
        query.addBindValue(text(message.fromAddr));
        query.addBindValue(text(message.toText));
        query.addBindValue(message.date);
        query.addBindValue(message.size);
        query.addBindValue(message.seen ? 1 : 0);
        query.addBindValue(text(message.sendError));
        // sort_subject and sort_from go through the same keys the tests use to work out expected
        // orders. sort_to is only the case-folded recipients text.
        query.addBindValue(text(subjectKey(message.subject)));
        query.addBindValue(text(personKey(message.fromName, message.fromAddr)));
        query.addBindValue(text(message.toText.toCaseFolded()));
        // A failed row still adds an entry, -1, so ids stay index-aligned with messages.
        ids << (run(query) ? query.lastInsertId().toLongLong() : -1);
    }
    m_db.commit();
    return ids;
}

void IndexFixture::setSeen(qint64 id, bool seen)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("UPDATE message SET seen = ? WHERE id = ?"));
    query.addBindValue(seen ? 1 : 0);
    query.addBindValue(id);
    run(query);
}

void IndexFixture::remove(qint64 id)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("DELETE FROM message WHERE id = ?"));
    query.addBindValue(id);
    run(query);
}

QString IndexFixture::subjectKey(const QString &subject)
{
    // Strips any run of leading reply and forward prefixes, with spaces allowed around each one,
    // ignoring case. For example, "Re: RE:Fwd: отчёт" loses all three prefixes and keeps "отчёт".
    static const QRegularExpression prefixes(QStringLiteral("^(?:\\s*(?:re|fwd?|отв)\\s*:)+\\s*"),
                                             QRegularExpression::CaseInsensitiveOption);
    QString key = subject;
    key.remove(prefixes);
    return key.trimmed().toCaseFolded();
}

QString IndexFixture::personKey(const QString &name, const QString &address)
{
    return (name.trimmed().isEmpty() ? address.trimmed() : name.trimmed()).toCaseFolded();
}
