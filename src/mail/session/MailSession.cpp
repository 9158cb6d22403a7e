#include "mail/session/MailSession.h"

#include "mail/mime/MessageSummary.h"

namespace Mail {

MailSession::MailSession(const QString &dataRoot, QObject *parent)
    : QObject(parent), m_store(std::make_unique<MailStore>(dataRoot, &summarizeMessage))
{
}

MailSession::~MailSession()
{
    // A sync still running must not outlive the store it writes to.
    if (m_sync) {
        m_sync->cancel();
        m_sync->wait(-1);
    }
}

StoreError MailSession::start()
{
    if (m_started)
        return {};
    m_started = true;
    const StoreError opened = m_store->open();
    if (!opened.ok())
        return opened;
    for (const Mailbox &mailbox : mailboxes())
        m_store->ensureMailbox(static_cast<int>(mailbox.number));
    m_sync = m_store->startSync();
    if (m_sync) {
        connect(m_sync, &StoreJob::progress, this, &MailSession::indexProgress);
        connect(m_sync, &StoreJob::finished, this, [this] {
            // A damaged index is set aside and the same job runs again: only its last end
            // counts. Then the job goes, so that isIndexing() turns false.
            if (!m_sync || !m_sync->isFinished())
                return;
            m_sync->deleteLater();
            m_sync = nullptr;
            emit indexReady();
        });
    } else {
        emit indexReady();
    }
    return {};
}

std::vector<Mailbox> MailSession::mailboxes() const
{
    try {
        return ReadMailboxes();
    } catch (const std::exception &) {
        // An unreadable settings store is reported by the window settings; the mail stays.
        return {};
    }
}

std::optional<Mailbox> MailSession::mailbox(qint64 number) const
{
    for (const Mailbox &candidate : mailboxes()) {
        if (candidate.number == number)
            return candidate;
    }
    return std::nullopt;
}

} // namespace Mail
