#pragma once

#include <QByteArray>
#include <QList>

namespace Mail {

// The SMTP envelope of one message: what goes into MAIL FROM and each RCPT TO. Addresses are
// ASCII (domains in their ACE form) and carry no angle brackets.
struct Envelope {
    QByteArray mailFrom;
    QList<QByteArray> recipients;
};

} // namespace Mail
