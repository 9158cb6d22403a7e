#pragma once

#include <QByteArray>

namespace Mail {

// One message received from a POP3 server: its UIDL and its bytes exactly as the server holds
// them (dot-unstuffed, CRLF line ends as sent).
struct ReceivedMessage {
    QByteArray uidl;
    QByteArray raw;
};

} // namespace Mail
