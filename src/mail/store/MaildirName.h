#pragma once

#include "mail/store/MaildirFlags.h"

#include <QString>

namespace Mail {

// A message file's name in a Maildir: the unique base and, in cur/, the ":2,<flags>" info.
// Unique bases follow the Maildir spec as dovecot writes them:
//   <seconds>.M<microseconds>P<pid>Q<counter>.<host>,S=<size>
class MaildirName
{
public:
    // The separator before the info; Windows forbids ':' in file names.
#ifdef Q_OS_WIN
    static constexpr char infoSeparator = ';';
#else
    static constexpr char infoSeparator = ':';
#endif

    MaildirName() = default;
    MaildirName(const QString &base, const MaildirFlags &flags) : m_base(base), m_flags(flags) {}

    // Splits a name found on disk; a name without info has empty flags.
    static MaildirName parse(const QString &fileName);
    // A new unique base for a message of `size` bytes.
    static QString uniqueBase(qint64 size);
    // The size dovecot put in the name (",S=<n>"), or -1.
    static qint64 sizeFromBase(const QString &base);
    // The delivery time at the start of a unique base, or 0.
    static qint64 timeFromBase(const QString &base);

    const QString &base() const { return m_base; }
    const MaildirFlags &flags() const { return m_flags; }
    // The name in new/ (the base alone, unless another program put flags there) or in cur/
    // (base + ":2," + flags).
    QString fileNameIn(const QString &subdir) const;

private:
    QString m_base;
    MaildirFlags m_flags;
};

} // namespace Mail
