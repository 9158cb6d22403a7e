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

// Why a typed address or server is refused, told so that the user can mend it: the cause, where
// it is (an index into the text, -1 when the cause has no place) and a Russian sentence that
// names both; a character the user cannot see is named and placed by the text before it.
struct FieldProblem
{
    enum Kind
    {
        Empty,
        Blank,             // a blank inside
        Invisible,         // an invisible character
        NoAt,
        TwoAts,
        NothingBeforeAt,
        NothingAfterAt,
        LocalPartTooLong,  // more than 64 bytes before the "@"
        AddressTooLong,    // more than 254 bytes in all
        NameTooLong,       // a host or domain name of more than 253 characters
        LabelTooLong,      // a part between dots of more than 63 characters
        DotAtEnd,
        ExtraDot,          // a dot at the start, after another dot, or before the "@"
        BadCharacter,
        HyphenAtEdge,      // a part between dots starting or ending with "-"
        SingleLabelDomain, // a mail domain without a dot
        BadIPv4,
        BadIPv6,
        IPv6WithoutBrackets,
        NoHost,            // nothing before the port
        NoPort,            // a ":" without a port after it
        BadPort,           // a port that is not a number
        PortOutOfRange,    // a port outside 1-65535
        NameTaken,         // a mailbox name another mailbox has
        Malformed,         // none of the above (an unterminated quote, say)
    };
    Kind kind = Malformed;
    qsizetype position = -1;
    QString text;
};

// The first problem of an address, by the rule of IsValidEmailAddress; nothing when it is valid.
std::optional<FieldProblem> EmailAddressProblem(const QString &address);
// The first problem of a server, by the rule of IsValidServer; nothing when it is valid.
// example is a valid server of the same kind ("smtp.mail.ru:465") for the messages.
std::optional<FieldProblem> ServerProblem(const QString &server, const QString &example);

// The fields of a mailbox as the wizard and the properties dialog check them, in the words both
// show: blanks around the text do not count, an empty field is a problem of its own.
std::optional<FieldProblem> MailboxNameFieldProblem(const QString &typed, const QStringList &otherNames);
std::optional<FieldProblem> EmailFieldProblem(const QString &typed);
std::optional<FieldProblem> PopServerFieldProblem(const QString &typed);
std::optional<FieldProblem> SmtpServerFieldProblem(const QString &typed);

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
