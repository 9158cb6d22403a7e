/*
 * Derives the domain, the wire form (domain through QUrl::toAce) and display strings of one
 * mailbox; sameMailbox compares wire forms without regard to case, so a Unicode domain matches its
 * ACE form.
 */
#include "OutgoingAddress.h"

#include <QUrl>

namespace Mail {

QString OutgoingAddress::domain() const
{
    const int at = address.lastIndexOf(QLatin1Char('@'));
    return at < 0 ? QString() : address.mid(at + 1);
}

QString OutgoingAddress::asciiAddress() const
{
    const int at = address.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return address;
    const QByteArray ace = QUrl::toAce(address.mid(at + 1));
    // An empty toAce result means the domain could not be converted, and the address is then kept
    // as written.
    if (ace.isEmpty())
        return address;
    return address.left(at + 1) + QString::fromLatin1(ace);
}

QString OutgoingAddress::displayName() const
{
    return name.trimmed().isEmpty() ? address : name.trimmed();
}

QString OutgoingAddress::toDisplayString() const
{
    if (name.trimmed().isEmpty())
        return address;
    return name.trimmed() + QStringLiteral(" <") + address + QLatin1Char('>');
}

bool OutgoingAddress::sameMailbox(const OutgoingAddress &other) const
{
    return asciiAddress().compare(other.asciiAddress(), Qt::CaseInsensitive) == 0;
}

} // namespace Mail
