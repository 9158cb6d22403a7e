#pragma once

#include <QString>

namespace Mail {

// The flag letters of a Maildir file name's ":2," info: kept sorted in ASCII order and unique,
// unknown letters (dovecot's keyword letters a-z among them) preserved.
class MaildirFlags
{
public:
    static constexpr char Seen = 'S';
    static constexpr char Replied = 'R';
    static constexpr char Trashed = 'T';
    static constexpr char Flagged = 'F';
    static constexpr char Draft = 'D';

    MaildirFlags() = default;
    explicit MaildirFlags(const QString &letters);

    bool has(char letter) const;
    MaildirFlags with(char letter) const;
    MaildirFlags without(char letter) const;
    MaildirFlags withState(char letter, bool on) const;
    const QString &letters() const { return m_letters; }
    bool isEmpty() const { return m_letters.isEmpty(); }

    bool operator==(const MaildirFlags &other) const { return m_letters == other.m_letters; }
    bool operator!=(const MaildirFlags &other) const { return m_letters != other.m_letters; }

private:
    QString m_letters;
};

} // namespace Mail
