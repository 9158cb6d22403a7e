#pragma once

#include "mail/pop3/ReceivedMessage.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QVector>

#include <atomic>
#include <memory>
#include <optional>

namespace Mail {

class MailStore;

// The store's side of one receive: what the mailbox already holds (on the store's thread) and
// the batches put into its inbox (on a worker thread, through a connection of its own to the
// index, since the store's connection belongs to the GUI thread). After each batch the store
// announces the grown inbox on its own thread.
// Kept apart from the protocol's headers: its results are plain values.
class ReceiveBatchWriter
{
public:
    ReceiveBatchWriter(MailStore &store, int mailbox);
    ~ReceiveBatchWriter();

    // On the store's thread. The known UIDLs are read once, before the first batch.
    QSet<QByteArray> knownUidls();
    void forgetUidlsExcept(const QSet<QByteArray> &onServer);
    // On any one thread at a time: durable, all or nothing, with the UIDLs in the same commit.
    // Empty on success, else why it failed (Russian, with the system's words).
    QString storeBatch(const QVector<ReceivedMessage> &messages);

    int storedCount() const { return m_stored.load(); }

private:
    struct Parts;
    MailStore &m_store;
    const int m_mailbox;
    std::unique_ptr<Parts> m_parts;
    std::optional<QSet<QByteArray>> m_known;
    std::atomic_int m_stored{0};
};

} // namespace Mail
