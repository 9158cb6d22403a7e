/*
 * Derives every store path from one data root: the Mail directory beneath it, the index file, one
 * numbered directory per mailbox and that mailbox's uidls file.
 */
#include "mail/store/StoreLayout.h"

#include <QDir>
#include <QStandardPaths>

#include <algorithm>

namespace Mail {

// cleanPath removes a trailing or doubled separator, so "/data/" gives "/data/Mail".
StoreLayout::StoreLayout(const QString &dataRoot)
    : m_mailRoot(QDir::cleanPath(dataRoot) + QLatin1String("/Mail"))
{
}

QString StoreLayout::defaultDataRoot()
{
    // On Windows the writable generic data location is the local application data folder.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QLatin1String("/Ombrelix/Mailer");
}

QString StoreLayout::indexPath() const
{
    return m_mailRoot + QLatin1String("/index.sqlite");
}

QString StoreLayout::mailboxPath(int mailbox) const
{
    return m_mailRoot + QLatin1Char('/') + QString::number(mailbox);
}

QString StoreLayout::uidlPath(int mailbox) const
{
    return mailboxPath(mailbox) + QLatin1String("/uidls");
}

QVector<int> StoreLayout::mailboxesOnDisk() const
{
    QVector<int> result;
    const QStringList names = QDir(m_mailRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool ok = false;
        const int number = name.toInt(&ok);
        // The round trip through QString::number accepts only canonical non-negative numerals, so
        // "07", "+3", "-1" and "tmp" are skipped.
        if (ok && number >= 0 && QString::number(number) == name)
            result << number;
    }
    // The result is ascending whatever order the directory listing returned.
    std::sort(result.begin(), result.end());
    return result;
}

} // namespace Mail
