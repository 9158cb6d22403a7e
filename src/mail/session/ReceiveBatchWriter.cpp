#include "mail/session/ReceiveBatchWriter.h"

#include "mail/mime/MessageSummary.h"
#include "mail/store/Delivery.h"
#include "mail/store/FolderStamps.h"
#include "mail/store/IndexDatabase.h"
#include "mail/store/MailStore.h"

#include <QMetaObject>

#include <algorithm>

namespace Mail {

struct ReceiveBatchWriter::Parts
{
    StoreLayout layout;
    Summarizer summarizer;
    DeliveryObserver noObserver;
};

ReceiveBatchWriter::ReceiveBatchWriter(MailStore &store, int mailbox)
    : m_store(store)
    , m_mailbox(mailbox)
    , m_parts(std::make_unique<Parts>(Parts{store.layout(), &summarizeMessage, {}}))
{
}

ReceiveBatchWriter::~ReceiveBatchWriter() = default;

QSet<QByteArray> ReceiveBatchWriter::knownUidls()
{
    if (!m_known)
        m_known = m_store.knownUidls(m_mailbox).value;
    return *m_known;
}

void ReceiveBatchWriter::forgetUidlsExcept(const QSet<QByteArray> &onServer)
{
    // Forgetting rewrites the index and the mailbox's list of UIDLs, with a sync of each, on
    // the window's thread: only when the server has dropped one of them, not at every receive.
    const QSet<QByteArray> known = knownUidls();
    const bool allOnServer = std::all_of(known.cbegin(), known.cend(),
                                         [&onServer](const QByteArray &uidl) { return onServer.contains(uidl); });
    if (allOnServer)
        return;
    m_store.forgetUidlsExcept(m_mailbox, onServer);
    m_known.reset();
}

QString ReceiveBatchWriter::storeBatch(const QVector<ReceivedMessage> &messages)
{
    // A connection made and closed here: the pool's thread may change between batches, and a
    // connection belongs to the thread that made it.
    IndexDatabase index(m_parts->layout.indexPath());
    QString details;
    if (index.open(false, &details) != IndexDatabase::State::Ready)
        return StoreError::index(details).message();
    QVector<IncomingMessage> incoming;
    incoming.reserve(messages.size());
    for (const ReceivedMessage &message : messages)
        incoming.push_back({message.raw, MaildirFlags(), message.uidl});
    FolderStamps::OwnChange change(m_parts->layout, index, m_mailbox, QString());
    Delivery delivery(m_parts->layout, index, m_parts->summarizer, m_parts->noObserver);
    const StoreResult<QVector<qint64>> delivered = delivery.deliver(m_mailbox, QString(), incoming);
    if (!delivered.ok())
        return delivered.error.message();
    change.succeeded();
    m_stored += messages.size();
    MailStore *store = &m_store;
    const int mailbox = m_mailbox;
    QMetaObject::invokeMethod(
        store, [store, mailbox] { emit store->folderChanged(mailbox, QString()); },
        Qt::QueuedConnection);
    return QString();
}

} // namespace Mail
