/*
 * Joins the code and each non-empty trimmed line with spaces into one string: code 550 with "5.1.1
 * No such user" gives "550 5.1.1 No such user".
 */
#include "SmtpReply.h"

namespace Mail {

QString SmtpReply::serverText() const
{
    QStringList parts;
    for (const QByteArray &line : lines) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (!text.isEmpty())
            parts.append(text);
    }
    const QString code3 = QString::number(code);
    return parts.isEmpty() ? code3 : code3 + QLatin1Char(' ') + parts.join(QLatin1Char(' '));
}

} // namespace Mail
