#pragma once

#include <QList>
#include <QString>

namespace Mail {

// One mailbox of an address field: the display name (may be empty) and the address.
struct Address
{
    QString name;
    QString address;

    // The name if there is one, else the address: what a list or a header strip shows.
    QString displayName() const { return name.isEmpty() ? address : name; }
    bool operator==(const Address &other) const
    {
        return name == other.name && address == other.address;
    }
};

using AddressList = QList<Address>;

} // namespace Mail
