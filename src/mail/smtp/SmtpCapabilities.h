#pragma once

#include "SmtpReply.h"

#include <QByteArrayList>
#include <optional>

namespace Mail {

// What a server announced in its EHLO reply (RFC 5321 and the extensions a client uses).
struct SmtpCapabilities {
    bool pipelining = false;
    bool startTls = false;
    bool eightBitMime = false;
    bool enhancedStatusCodes = false;
    bool smtpUtf8 = false;
    std::optional<qint64> maxSize;  // SIZE n; present with 0 means "no fixed limit"
    QByteArrayList authMechanisms;  // upper case: "PLAIN", "LOGIN", ...

    bool supportsAuth(const QByteArray &mechanism) const;
    // Whether a message of `bytes` fits the announced SIZE.
    bool fits(qint64 bytes) const;

    static SmtpCapabilities fromEhloReply(const SmtpReply &reply);
};

} // namespace Mail
