#pragma once

#include "mail/compose/Envelope.h"

#include <QByteArray>

namespace Mail {

// One message to hand to the server: its envelope and its bytes (any line ends).
struct SmtpMessage {
    Envelope envelope;
    QByteArray data;
};

} // namespace Mail
