/*
 * Turns a mailbox's server text and optional stored security into an endpoint to connect to, and
 * reads and writes the mailbox's extra values in its numbered section of the per-user store.
 * ParseServerAddress splits the text into host and port, and ResolveEndpoint fills a missing
 * security from the port with DefaultSecurity and a missing port from the security with
 * DefaultPort. SuggestedServerSettings writes out the ports of providers that need them, so that
 * the same port rule later picks their security. Each store function opens the store itself, and
 * RemoveMailboxEntry asks LastMailboxNumber before it opens its own.
 */
#include "mail/accounts/MailboxSettings.h"

#include "mail/accounts/UserStore.h"
#include "platform/core/TRegIniFile.h"

#include <algorithm>

namespace {

using namespace UserStore;
using Mail::Security;

// Together with DefaultPort: SSL maps to 995 for POP3 and 465 for SMTP, anything else to 110 and
// 587.
constexpr quint16 Pop3sPort = 995;
constexpr quint16 Pop3Port = 110;
constexpr quint16 SmtpsPort = 465;
constexpr quint16 SubmissionPort = 587;

QString SectionOf(qint64 number)
{
    // Number 7 names the section MailboxesSection followed by "\7", the form StoredEntries reads
    // back.
    return MailboxesSection + u'\\' + QString::number(number);
}

// Providers whose servers do not take TLS on the usual ports: the port they do take it on.
struct ProviderPort
{
    const char *host;
    quint16 port;
};
constexpr ProviderPort kProviderPorts[] = {
    {"smtp-mail.outlook.com", SubmissionPort},
};

// The match is exact and case-sensitive, so a host typed with a port of its own is returned as it
// is; "smtp-mail.outlook.com" becomes "smtp-mail.outlook.com:587", and DefaultSecurity(587) then
// gives StartTls.
QString WithProviderPort(const QString &host)
{
    for (const ProviderPort &provider : kProviderPorts) {
        if (host == QLatin1String(provider.host))
            return host + u':' + QString::number(provider.port);
    }
    return host;
}

// At most five ASCII digits, so toInt cannot overflow; leading zeros pass ("0995" gives 995),
// while "0" and "99999" fail the range check.
std::optional<quint16> PortNumber(QStringView text)
{
    if (text.isEmpty() || text.size() > 5)
        return std::nullopt;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    const int number = text.toInt();
    if (number < 1 || number > 65535)
        return std::nullopt;
    return static_cast<quint16>(number);
}

} // namespace

std::optional<ServerAddress> ParseServerAddress(const QString &server)
{
    const QString text = server.trimmed();
    ServerAddress address;
    QStringView port;
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        // "[2001:db8::1]:995" gives host "2001:db8::1" and port text "995"; "[]" gives an empty
        // host, refused below.
        address.host = text.mid(1, close - 1);
        const QStringView rest = QStringView(text).mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(u':'))
                return std::nullopt;
            port = rest.mid(1);
            if (port.isEmpty())
                return std::nullopt;
        }
    } else {
        // Splitting at the last colon lets "mail.example.com:995" yield host "mail.example.com"
        // and port text "995".
        const qsizetype colon = text.lastIndexOf(u':');
        address.host = colon < 0 ? text : text.left(colon);
        if (colon >= 0) {
            port = QStringView(text).mid(colon + 1);
            if (port.isEmpty())
                return std::nullopt;
        }
    }
    // Reached by texts such as ":995" or "" after trimming.
    if (address.host.isEmpty())
        return std::nullopt;
    if (!port.isEmpty()) {
        const std::optional<quint16> number = PortNumber(port);
        if (!number)
            return std::nullopt;
        address.port = *number;
    }
    return address;
}

QString SecurityText(Security security)
{
    switch (security) {
    case Security::Ssl:
        return QStringLiteral("SSL");
    case Security::StartTls:
        return QStringLiteral("STARTTLS");
    case Security::None:
        break;
    }
    // Security::None, and any value the switch does not list, both give "None".
    return QStringLiteral("None");
}

std::optional<Security> SecurityFromText(const QString &text)
{
    for (Security security : {Security::Ssl, Security::StartTls, Security::None}) {
        // Trimmed and case-insensitive, so " ssl " reads as Ssl; an empty text matches none of the
        // three.
        if (text.trimmed().compare(SecurityText(security), Qt::CaseInsensitive) == 0)
            return security;
    }
    return std::nullopt;
}

Security DefaultSecurity(quint16 port)
{
    // A port of 0 means none was written, which counts as SSL; 587, 110 or 25 give StartTls.
    return port == 0 || port == Pop3sPort || port == SmtpsPort ? Security::Ssl
                                                               : Security::StartTls;
}

quint16 DefaultPort(MailProtocol protocol, Security security)
{
    if (protocol == MailProtocol::Pop3)
        return security == Security::Ssl ? Pop3sPort : Pop3Port;
    return security == Security::Ssl ? SmtpsPort : SubmissionPort;
}

std::optional<Mail::Endpoint> ResolveEndpoint(const QString &server,
                                              std::optional<Security> security,
                                              MailProtocol protocol)
{
    const std::optional<ServerAddress> address = ParseServerAddress(server);
    if (!address)
        return std::nullopt;
    Mail::Endpoint endpoint;
    endpoint.host = address->host;
    // "pop.example.com" with no stored security for POP3: port 0 gives Ssl, then port 995; with
    // None stored it gives port 110.
    endpoint.security = security.value_or(DefaultSecurity(address->port));
    endpoint.port = address->port != 0 ? address->port : DefaultPort(protocol, endpoint.security);
    return endpoint;
}

QString LoginOf(const Mailbox &mailbox, const MailboxSettings &settings)
{
    // Empty is the only test, so a login of blanks is passed on as typed.
    return settings.login.isEmpty() ? mailbox.eMailName : settings.login;
}

std::optional<ServerSuggestion> SuggestedServerSettings(const QString &address)
{
    std::optional<ServerSuggestion> suggestion = SuggestedServers(address);
    if (suggestion) {
        suggestion->smtpServer = WithProviderPort(suggestion->smtpServer);
        suggestion->pop3Server = WithProviderPort(suggestion->pop3Server);
    }
    return suggestion;
}

MailboxSettings ReadMailboxSettings(qint64 number)
{
    MailboxSettings settings;
    try {
        // A value that throws partway leaves the fields read before it filled and the rest at
        // their defaults; an absent value reads as empty, giving no security and leaveOnServer
        // true.
        TRegIniFile store(RootKey);
        OpenProgramKey(store);
        const QString section = SectionOf(number);
        settings.login = store.ReadString(section, LoginValue, QString());
        settings.popSecurity = SecurityFromText(store.ReadString(section, POPSecurityValue, QString()));
        settings.smtpSecurity = SecurityFromText(store.ReadString(section, SMTPSecurityValue, QString()));
        settings.leaveOnServer =
            store.ReadString(section, LeaveOnServerValue, QString()).trimmed() != QLatin1String("0");
        settings.trustedCertificate = store.ReadString(section, TrustedCertificateValue, QString());
    } catch (const ERegistryException &) {
        // A value of another type: the defaults, which keep the server's copies.
    }
    return settings;
}

void StoreMailboxSettings(qint64 number, const MailboxSettings &settings)
{
    TRegIniFile store(RootKey);
    OpenProgramKey(store);
    const QString section = SectionOf(number);
    const auto securityText = [](std::optional<Security> security) {
        // No security is written as an empty text, which SecurityFromText reads back as nothing.
        return security ? SecurityText(*security) : QString();
    };
    store.WriteString(section, LoginValue, settings.login);
    store.WriteString(section, POPSecurityValue, securityText(settings.popSecurity));
    store.WriteString(section, SMTPSecurityValue, securityText(settings.smtpSecurity));
    store.WriteString(section, LeaveOnServerValue,
                      settings.leaveOnServer ? QStringLiteral("1") : QStringLiteral("0"));
    store.WriteString(section, TrustedCertificateValue, settings.trustedCertificate);
}

void UpdateMailbox(const Mailbox &mailbox)
{
    TRegIniFile store(RootKey);
    OpenProgramKey(store);
    const QString section = SectionOf(mailbox.number);
    // PostBoxName goes last, as in StoreMailbox.
    store.WriteString(section, NickNameValue, mailbox.nickName);
    store.WriteString(section, EMailNameValue, mailbox.eMailName);
    store.WriteString(section, SMTPServerValue, mailbox.smtpServer);
    store.WriteString(section, POPServerValue, mailbox.popServer);
    store.WriteString(section, PostBoxNameValue, mailbox.postBoxName);
}

void RemoveMailboxEntry(qint64 number)
{
    // Its number stays taken (its mail folder may still be on disk): both in one replacement of
    // the store, so that no moment has the section gone and the number free.
    const qint64 last = std::max(LastMailboxNumber(), number);
    TRegIniFile store(RootKey);
    OpenProgramKey(store);
    store.BeginUpdate();
    store.WriteString(MailboxesSection, LastNumberValue, QString::number(last));
    store.EraseSection(SectionOf(number));
    store.EndUpdate();
}
