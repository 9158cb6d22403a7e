#pragma once

#include <QString>

namespace Mail {

// The folded forms the list sorts by, so that "Re: Отчёт" sorts with "отчёт".
class SortKeys
{
public:
    static QString subject(const QString &subject);
    // The display name, else the address, case folded.
    static QString person(const QString &name, const QString &address);
};

} // namespace Mail
