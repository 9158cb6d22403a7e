#pragma once

#include "mail/mime/Address.h"

#include <QByteArrayView>

namespace Mail {

class HeaderDecoder;

// Reads From, To, Cc, Reply-To fields into (name, address) pairs, tolerating what mailers
// write: commas and quotes inside names, encoded words inside quoted names, raw 8-bit names,
// groups, comments as names, a missing closing bracket.
class AddressParser
{
public:
    static AddressList parse(QByteArrayView raw, const HeaderDecoder &decoder);

    // "Name <a@b>, c@d" for showing a whole list in one line.
    static QString format(const AddressList &addresses);
    // The names (or addresses) only, for the mail list's column.
    static QString formatNames(const AddressList &addresses);

private:
    static constexpr int kMaxAddresses = 1000;
};

} // namespace Mail
