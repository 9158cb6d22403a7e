#pragma once

#include "ComposeError.h"
#include "OutgoingAddress.h"

#include <QList>
#include <QString>

namespace Mail {

// The result of reading a To/Cc/Bcc field: the mailboxes, or the first wrong entry (its
// position from 1 and its text) with the reason in Russian.
struct AddressListResult {
    QList<OutgoingAddress> addresses;
    ComposeError error;
    int badEntry = 0;
    QString badText;
};

// Reads the address fields the user types: entries separated by commas or semicolons, names
// quoted or not (a quoted name may hold commas), addresses in angle brackets or bare,
// internationalised domains. Lenient where the intent is plain, strict where a server would refuse.
class AddressListParser
{
public:
    static AddressListResult parse(const QString &field);
    // Why this address cannot be sent to (Russian), or an empty string when it is fine.
    static QString addressProblem(const QString &address);

private:
    static QStringList splitEntries(const QString &field, QString *problem);
    static OutgoingAddress parseEntry(const QString &entry, QString *problem);
};

} // namespace Mail
