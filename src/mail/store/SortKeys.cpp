/*
 * Builds the case-folded keys the list sorts by: the subject without its reply and forward
 * prefixes, and the display name or else the address.
 */
#include "mail/store/SortKeys.h"

#include <QRegularExpression>

namespace Mail {

QString SortKeys::subject(const QString &subject)
{
    // Reply and forward prefixes, repeated and numbered ("Re[2]:", "Fwd:", "Отв:").
    static const QRegularExpression prefixes(
        QStringLiteral("^(?:\\s*(?:re|fwd?|aw|wg|отв|пересл|ответ)(?:\\[\\d+\\]|\\(\\d+\\))?\\s*:)+\\s*"),
        QRegularExpression::CaseInsensitiveOption);
    QString key = subject;
    // The pattern is anchored and repeats, so "Re: Fwd[3]: x" becomes "x", and a prefix needs its
    // colon, so "Reply x" stays as it is.
    key.remove(prefixes);
    return key.trimmed().toCaseFolded();
}

QString SortKeys::person(const QString &name, const QString &address)
{
    QString key = name.trimmed();
    if (key.isEmpty())
        key = address.trimmed();
    // Only a leading quote triggers this, and then every quote in the key is removed.
    if (key.startsWith(QLatin1Char('"')))
        key.remove(QLatin1Char('"'));
    return key.toCaseFolded();
}

} // namespace Mail
