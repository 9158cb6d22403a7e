#pragma once

#include "mail/pop3/ReceivedMessage.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QVector>

namespace Mail {

// The outcome of storing one batch of received messages.
struct BatchResult {
    bool ok = true;
    QString errorText;   // Russian, why the batch could not be stored

    static BatchResult success() { return {}; }
    static BatchResult failure(const QString &text) { return {false, text}; }
};

// Where a POP3 session delivers what it receives, for one mailbox (the mail store implements
// it). The session deletes a message on the server only after storeBatch() returned ok for it.
class ReceiveSink {
public:
    virtual ~ReceiveSink() = default;

    // UIDLs of the messages already received for this mailbox.
    virtual QSet<QByteArray> knownUidls() = 0;
    // Stores the messages durably and records their UIDLs in the same commit: all or nothing.
    virtual BatchResult storeBatch(const QVector<ReceivedMessage> &messages) = 0;
    // Forgets the recorded UIDLs the server no longer lists (they cannot come back).
    virtual void forgetUidlsExcept(const QSet<QByteArray> &onServer) = 0;
};

} // namespace Mail
