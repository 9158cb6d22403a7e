#pragma once

#include "mail/accounts/MailboxStore.h"
#include "mail/secrets/PasswordVault.h"
#include "mail/store/MailStore.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

namespace Mail {

// The one object the windows reach the mail core through: the local store, the passwords and the
// mailboxes' settings. Jobs that receive or send are started by the window controllers on it.
class MailSession : public QObject
{
    Q_OBJECT

public:
    explicit MailSession(const QString &dataRoot = MailStore::defaultDataRoot(),
                         QObject *parent = nullptr);
    ~MailSession() override;

    // Opens the store and, in the background, brings its index in line with the Maildirs
    // (a rebuild when the index was missing or damaged). The window stays usable meanwhile.
    // Only the first call does anything.
    StoreError start();
    bool isIndexing() const { return !m_sync.isNull(); }

    MailStore &store() { return *m_store; }
    PasswordVault &vault() { return m_vault; }
    QString indexPath() const { return m_store->layout().indexPath(); }

    // The mailboxes in the per-user store, read afresh: the wizard and the properties dialog
    // change them.
    std::vector<Mailbox> mailboxes() const;
    std::optional<Mailbox> mailbox(qint64 number) const;

signals:
    void indexProgress(qint64 done, qint64 total);
    // The background sync or rebuild has ended; the lists may be read in full.
    void indexReady();

private:
    std::unique_ptr<MailStore> m_store;
    PasswordVault m_vault;
    QPointer<StoreJob> m_sync;
    bool m_started = false;
};

} // namespace Mail
