#pragma once

#include <QSqlDatabase>
#include <QString>

namespace Mail {

// A read-only connection of one model to the store's index, under a name of its own. It opens
// lazily, so a model made before the store's first delivery starts to show rows after a reload.
class IndexConnection
{
public:
    explicit IndexConnection(const QString &indexPath);
    ~IndexConnection();
    IndexConnection(const IndexConnection &) = delete;
    IndexConnection &operator=(const IndexConnection &) = delete;

    // The open connection, or an invalid one when the index cannot be read (yet).
    QSqlDatabase database();
    const QString &path() const { return m_path; }

private:
    QString m_path;
    QString m_name;
};

} // namespace Mail
