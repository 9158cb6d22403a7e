#pragma once

#include <QString>
#include <QtGlobal>

namespace Mail {

// How a connection to a mail server is protected.
enum class Security {
    Ssl,       // TLS from the first byte (POP3S 995, SMTPS 465)
    StartTls,  // plain first, then the protocol's STLS/STARTTLS; never falls back to plain
    None       // no encryption at all
};

// Where a mail server listens and how to talk to it.
struct Endpoint {
    QString host;
    quint16 port = 0;
    Security security = Security::Ssl;
};

} // namespace Mail
