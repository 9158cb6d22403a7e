#pragma once

#include <QString>

namespace Mail {

// One mailbox as the user wrote it: a display name (may be empty) and the address. The domain
// may be internationalised; asciiAddress() gives the form that travels on the wire.
struct OutgoingAddress {
    QString name;
    QString address;

    bool isEmpty() const { return address.isEmpty(); }
    QString domain() const;
    // "local@xn--domain": the address with its domain in ACE (punycode) form.
    QString asciiAddress() const;
    // The name if there is one, else the address: how a reply's quote line names the author.
    QString displayName() const;
    // "Name <address>" or the bare address, for showing to the user (not for headers).
    QString toDisplayString() const;
    // Same mailbox irrespective of letter case and domain form.
    bool sameMailbox(const OutgoingAddress &other) const;
};

} // namespace Mail
