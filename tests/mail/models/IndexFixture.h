#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QVector>

// An index with the store's schema, filled directly for the models' tests and benches.
class IndexFixture
{
public:
    struct Message
    {
        int mailbox = 1;
        QString folder; // "" the inbox
        QString subject;
        QString fromName;
        QString fromAddr;
        QString toText;
        qint64 date = 0;
        qint64 size = 0;
        bool seen = false;
        QString sendError;
    };

    explicit IndexFixture(const QString &path);
    ~IndexFixture();
    IndexFixture(const IndexFixture &) = delete;
    IndexFixture &operator=(const IndexFixture &) = delete;

    bool isValid() const { return m_valid; }
    const QString &path() const { return m_path; }

    qint64 folderKey(int mailbox, const QString &folder);
    qint64 add(const Message &message);
    // Many rows in one transaction; returns their ids in order.
    QVector<qint64> addAll(const QVector<Message> &messages);
    void setSeen(qint64 id, bool seen);
    void remove(qint64 id);

    // The sort keys the store writes: case folded, reply prefixes dropped, name else address.
    static QString subjectKey(const QString &subject);
    static QString personKey(const QString &name, const QString &address);

private:
    QString m_path;
    QString m_connection;
    QSqlDatabase m_db;
    bool m_valid = false;
    QHash<QPair<int, QString>, qint64> m_folderKeys;
};
