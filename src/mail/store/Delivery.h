#pragma once

#include "mail/store/IndexDatabase.h"
#include "mail/store/MaildirFlags.h"
#include "mail/store/StoreError.h"
#include "mail/store/StoreLayout.h"
#include "mail/store/Summary.h"

#include <QByteArray>
#include <QVector>

#include <functional>

namespace Mail {

// The points a delivery passes; an observer may stop there to show what a crash leaves.
enum class DeliveryStep { TemporaryWritten, Renamed, Committed, UidlsSaved };
using DeliveryObserver = std::function<void(DeliveryStep)>;

struct IncomingMessage
{
    QByteArray raw;
    MaildirFlags flags;  // empty: the message goes to new/, else to cur/ with these flags
    QByteArray uidl;     // set for messages received by POP3
};

// Puts messages into a folder durably, all or nothing:
// tmp/ write, fsync (or one syncfs for a batch), rename into new/ or cur/, fsync of the directory,
// then the index rows and the UIDLs in one transaction, then the mailbox's `uidls` file.
// A crash before the commit leaves files the next sync indexes; their UIDL travels in a first
// header line of their own (receivedHeader) so even then nothing is fetched twice.
class Delivery
{
public:
    Delivery(const StoreLayout &layout, IndexDatabase &index, const Summarizer &summarizer,
             const DeliveryObserver &observer);

    StoreResult<QVector<qint64>> deliver(int mailbox, const QString &folder,
                                         const QVector<IncomingMessage> &messages);

    // "X-Tesk-UIDL": the first line of a received message's file names its UIDL.
    static QByteArray receivedHeader();
    static QByteArray withUidl(const QByteArray &raw, const QByteArray &uidl);
    // The UIDL of a file written by withUidl (only its very first line counts), or empty.
    static QByteArray uidlOf(const QByteArray &fileContent);

    // The summary of a message file's bytes, with the size and a missing date filled in.
    static MessageSummary summarize(const Summarizer &summarizer, const QByteArray &content,
                                    qint64 fallbackDate);

private:
    struct Placed
    {
        QString tmpPath;
        QString finalPath;
        IndexRow row;
    };

    StoreError writeTemporaries(QVector<Placed> &placed, const QVector<QByteArray> &contents);
    StoreError renameAll(QVector<Placed> &placed, int *renamed);
    StoreResult<QVector<qint64>> commitRows(int mailbox, const QString &folder, QVector<Placed> &placed,
                                            const QVector<QByteArray> &uidls);
    StoreError saveUidlFile(int mailbox);
    void notify(DeliveryStep step) const;

    const StoreLayout &m_layout;
    IndexDatabase &m_index;
    const Summarizer &m_summarizer;
    const DeliveryObserver &m_observer;
};

} // namespace Mail
