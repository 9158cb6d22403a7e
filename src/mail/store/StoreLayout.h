#pragma once

#include "mail/store/Maildir.h"

#include <QString>
#include <QVector>

namespace Mail {

// Where the store's files live under the data root: `Mail/<n>/` per mailbox and
// `Mail/index.sqlite`.
class StoreLayout
{
public:
    explicit StoreLayout(const QString &dataRoot);

    // $XDG_DATA_HOME/Ombrelix/Mailer (the local application data folder on Windows).
    static QString defaultDataRoot();

    const QString &mailRoot() const { return m_mailRoot; }
    QString indexPath() const;
    QString mailboxPath(int mailbox) const;
    QString uidlPath(int mailbox) const;
    Maildir maildir(int mailbox) const { return Maildir(mailboxPath(mailbox)); }
    // The mailbox numbers that have a directory.
    QVector<int> mailboxesOnDisk() const;

private:
    QString m_mailRoot;
};

} // namespace Mail
