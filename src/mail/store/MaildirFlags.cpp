#include "mail/store/MaildirFlags.h"

#include <algorithm>

namespace Mail {

MaildirFlags::MaildirFlags(const QString &letters)
{
    for (QChar c : letters) {
        // Only printable ASCII is a flag; a comma or anything else is not ours to keep.
        if (c.unicode() > 0x20 && c.unicode() < 0x7f && c != QLatin1Char(',') && !m_letters.contains(c))
            m_letters.append(c);
    }
    std::sort(m_letters.begin(), m_letters.end());
}

bool MaildirFlags::has(char letter) const
{
    return m_letters.contains(QLatin1Char(letter));
}

MaildirFlags MaildirFlags::with(char letter) const
{
    return MaildirFlags(m_letters + QLatin1Char(letter));
}

MaildirFlags MaildirFlags::without(char letter) const
{
    QString letters = m_letters;
    letters.remove(QLatin1Char(letter));
    return MaildirFlags(letters);
}

MaildirFlags MaildirFlags::withState(char letter, bool on) const
{
    return on ? with(letter) : without(letter);
}

} // namespace Mail
