#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// What a mailbox's fields must hold, and the servers of widely used mail providers. Pure
// functions over the typed texts; nothing here touches a window or the store.

// One address in the form local-part@domain: the local part a dot-atom or a quoted string
// (non-ASCII characters allowed, at most 64 bytes), the domain a host name of two labels or more
// (internationalised names accepted) or an address literal ([192.0.2.1], [IPv6:2001:db8::1]).
// No invisible character anywhere (format characters, soft hyphen, zero-width characters,
// variation selectors and the other default-ignorable code points).
bool IsValidEmailAddress(const QString &address);

// A host name (internationalised names and one trailing dot accepted), an IPv4 address or a
// bracketed IPv6 address, optionally followed by ":" and a port from 1 to 65535. No invisible
// character, as in an address.
bool IsValidServer(const QString &server);

// The part after the last "@", as typed; empty when there is no "@".
QString DomainOf(const QString &address);

// Whether name, without the blanks around it, is among the names, compared without regard to
// case and to the blanks around them.
bool IsNameTaken(const QString &name, const QStringList &names);

// The servers a provider gives its users, offered when an address of its domain is typed.
struct ServerSuggestion
{
    QString smtpServer;
    QString pop3Server;
};

// The suggestion for the address's domain (looked up in its ASCII form, so case and the
// internationalised spelling do not matter); nothing for a domain not in the table.
std::optional<ServerSuggestion> SuggestedServers(const QString &address);
