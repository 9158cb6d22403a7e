#pragma once

#include "mail/accounts/MailboxRules.h"
#include "mail/accounts/MailboxStore.h"
#include "mail/net/Security.h"

#include <QString>
#include <optional>

// What a mailbox's section holds besides the wizard's values, all as texts:
//   Login               the user name for the servers; empty: the e-mail address
//   POPSecurity         "SSL" (TLS from the first byte), "STARTTLS" or "None";
//   SMTPSecurity        absent or empty: the port decides (995, 465: SSL; 110, 587: STARTTLS;
//                       no port: SSL on 995 and 465)
//   LeaveOnServer       "1" keeps the server's copy (the default), "0" deletes it once stored
//   TrustedCertificate  the SHA-256 fingerprint of a certificate the user chose to trust
// The password is never here: it lives in the system keychain.
struct MailboxSettings
{
    QString login;
    std::optional<Mail::Security> popSecurity;
    std::optional<Mail::Security> smtpSecurity;
    bool leaveOnServer = true;
    QString trustedCertificate;

    friend bool operator==(const MailboxSettings &a, const MailboxSettings &b)
    {
        return a.login == b.login && a.popSecurity == b.popSecurity &&
               a.smtpSecurity == b.smtpSecurity && a.leaveOnServer == b.leaveOnServer &&
               a.trustedCertificate == b.trustedCertificate;
    }
};

enum class MailProtocol { Pop3, Smtp };

// A server as written in a mailbox, "host" or "host:port" ("[2001:db8::1]:995" for IPv6).
struct ServerAddress
{
    QString host;      // without the brackets of an IPv6 address
    quint16 port = 0;  // 0: none written
};
std::optional<ServerAddress> ParseServerAddress(const QString &server);

QString SecurityText(Mail::Security security);
// "SSL", "STARTTLS", "None" in any case; nothing for an empty or unknown text.
std::optional<Mail::Security> SecurityFromText(const QString &text);
// What the port alone implies when no security is stored: SSL on 995 and 465 (and with no
// port); any other port (110, 587, 25 ...) starts plain and must then offer STARTTLS, so that
// a guess never sends a password in the clear.
Mail::Security DefaultSecurity(quint16 port);
// The port a security implies when none is written.
quint16 DefaultPort(MailProtocol protocol, Mail::Security security);
// Where to connect for a server text and an optional stored security; nothing for a server
// text that cannot be read.
std::optional<Mail::Endpoint> ResolveEndpoint(const QString &server,
                                              std::optional<Mail::Security> security,
                                              MailProtocol protocol);

// The user name given to the servers: the login, or the address when it is empty.
QString LoginOf(const Mailbox &mailbox, const MailboxSettings &settings);

// The provider's servers for the address's domain with their ports written out where they are
// not the ones the port rule implies (so the port rule then gives the provider's security).
std::optional<ServerSuggestion> SuggestedServerSettings(const QString &address);

// Reading and writing one mailbox's section. Values that cannot be read give the defaults.
MailboxSettings ReadMailboxSettings(qint64 number);
// Each write is on disk when it returns; a failed one raises the store's ERegistryException.
void StoreMailboxSettings(qint64 number, const MailboxSettings &settings);
// Rewrites the wizard's values of a stored mailbox (the properties dialog).
void UpdateMailbox(const Mailbox &mailbox);
// Takes the mailbox out of the list: its section goes from the store, and its number is never
// given again (its mail folder may still be on disk). Raises the store's ERegistryException when
// the store cannot be written; it then stays as it was.
void RemoveMailboxEntry(qint64 number);
