#include "mail/mime/AddressParser.h"

#include "mail/mime/HeaderDecoder.h"

#include <QStringList>

namespace Mail {

namespace {

// The pieces of one mailbox while it is being read.
struct Pending
{
    QByteArray phrase;  // the display name, quotes removed
    QByteArray angle;   // the text between < and >
    QByteArray comment; // the last comment, a name in "a@b (Name)"
    bool hasAngle = false;

    bool isEmpty() const
    {
        return phrase.trimmed().isEmpty() && angle.trimmed().isEmpty() && !hasAngle;
    }
};

QString cleanName(QString name)
{
    name = name.trimmed();
    // A name that only repeats the quotes of a doubly quoted name.
    while (name.size() >= 2
           && ((name.front() == QLatin1Char('"') && name.back() == QLatin1Char('"'))
               || (name.front() == QLatin1Char('\'') && name.back() == QLatin1Char('\''))))
        name = name.mid(1, name.size() - 2).trimmed();
    return name;
}

QString cleanAddress(const QByteArray &raw)
{
    QByteArray address = raw.trimmed();
    if (address.startsWith("mailto:"))
        address.remove(0, 7);
    // Blanks inside an address come from folding.
    address.replace(' ', "").replace('\t', "");
    return QString::fromUtf8(address);
}

void finish(Pending &pending, const HeaderDecoder &decoder, AddressList &out)
{
    if (pending.isEmpty()) {
        pending = {};
        return;
    }
    Address address;
    if (pending.hasAngle) {
        address.address = cleanAddress(pending.angle);
        address.name = cleanName(decoder.decodeText(pending.phrase));
    } else {
        // A bare address; a name can only come from a comment.
        const QByteArray bare = pending.phrase.trimmed();
        if (bare.contains('@') || !bare.contains(' ')) {
            address.address = cleanAddress(bare);
        } else {
            address.name = cleanName(decoder.decodeText(bare));
        }
    }
    if (address.name.isEmpty() && !pending.comment.isEmpty())
        address.name = cleanName(decoder.decodeText(pending.comment));
    if (address.name == address.address)
        address.name.clear();
    if (!address.address.isEmpty() || !address.name.isEmpty())
        out.append(address);
    pending = {};
}

} // namespace

AddressList AddressParser::parse(QByteArrayView rawValue, const HeaderDecoder &decoder)
{
    const QByteArray raw = HeaderDecoder::unfold(rawValue);
    AddressList result;
    Pending pending;
    bool inGroup = false;
    qsizetype i = 0;
    while (i < raw.size() && result.size() < kMaxAddresses) {
        const char c = raw[i];
        if (c == '"') {
            // A quoted part of the name; its quotes are dropped, its escapes undone.
            for (++i; i < raw.size() && raw[i] != '"'; ++i) {
                if (raw[i] == '\\' && i + 1 < raw.size())
                    ++i;
                (pending.hasAngle ? pending.angle : pending.phrase).append(raw[i]);
            }
            ++i;
            continue;
        }
        if (c == '(') {
            QByteArray comment;
            int depth = 0;
            for (; i < raw.size(); ++i) {
                if (raw[i] == '\\' && i + 1 < raw.size()) {
                    comment.append(raw[++i]);
                    continue;
                }
                if (raw[i] == '(' && depth++ == 0)
                    continue;
                if (raw[i] == ')' && --depth == 0)
                    break;
                comment.append(raw[i]);
            }
            pending.comment = comment;
            ++i;
            continue;
        }
        if (c == '<' && !pending.hasAngle) {
            pending.hasAngle = true;
            const qsizetype close = raw.indexOf('>', i + 1);
            const qsizetype end = close < 0 ? raw.size() : close;
            // Only the address: a "<a@b>" with a comma inside it is still one address.
            pending.angle = raw.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        if (c == ',' && !pending.hasAngle && !pending.phrase.contains('@')
            && !pending.phrase.trimmed().isEmpty()) {
            // "Ivanov, Ivan <a@b>": a comma inside an unquoted name.
            pending.phrase.append(c);
        } else if (c == ',' || (c == ';' && inGroup)) {
            finish(pending, decoder, result);
            if (c == ';')
                inGroup = false;
        } else if (c == ':' && !pending.hasAngle && !pending.phrase.contains('@')
                   && !inGroup) {
            pending = {}; // the group's name is not a mailbox
            inGroup = true;
        } else if (!pending.hasAngle) {
            pending.phrase.append(c);
        }
        ++i;
    }
    finish(pending, decoder, result);
    return result;
}

QString AddressParser::format(const AddressList &addresses)
{
    QStringList parts;
    for (const Address &address : addresses) {
        if (address.name.isEmpty())
            parts.append(address.address);
        else if (address.address.isEmpty())
            parts.append(address.name);
        else
            parts.append(address.name + QLatin1String(" <") + address.address + QLatin1Char('>'));
    }
    return parts.join(QLatin1String(", "));
}

QString AddressParser::formatNames(const AddressList &addresses)
{
    QStringList parts;
    for (const Address &address : addresses)
        parts.append(address.displayName());
    return parts.join(QLatin1String(", "));
}

} // namespace Mail
