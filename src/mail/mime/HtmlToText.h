#pragma once

#include <QString>

namespace Mail {

// Turns an HTML body into readable plain text for mail that has no text part: head, script and
// style dropped, block elements as line breaks, entities decoded, links shown by their text.
// Nothing is ever fetched: the result has no images and no remote content.
class HtmlToText
{
public:
    static QString convert(const QString &html);
};

} // namespace Mail
