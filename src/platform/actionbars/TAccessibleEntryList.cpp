/*
 * Hands out one accessible interface per entry number, made and registered when first asked for
 * and found again by its id after that. The destructor deletes every interface it made.
 */
#include "platform/actionbars/TAccessibleEntryList.h"

#include "platform/actionbars/TAccessibleEntry.h"

TAccessibleEntryList::~TAccessibleEntryList()
{
    for (const auto &entry : entries_)
        QAccessible::deleteAccessibleInterface(entry.second);
}

QAccessibleInterface *TAccessibleEntryList::EntryInterface(int entry) const
{
    if (entry < 0 || entry >= EntryCount())
        return nullptr;
    const auto known = entries_.find(entry);
    if (known != entries_.end())
        return QAccessible::accessibleInterface(known->second);
    auto *made = new TAccessibleEntry(EntryOwner(), entry);
    // Registration with Qt gives the id that the map keeps. The map is mutable so that this const
    // lookup can fill it.
    entries_[entry] = QAccessible::registerAccessibleInterface(made);
    return made;
}

int TAccessibleEntryList::EntryIndexOf(const QAccessibleInterface *child) const
{
    for (const auto &entry : entries_) {
        if (QAccessible::accessibleInterface(entry.second) == child)
            return entry.first < EntryCount() ? entry.first : -1;
    }
    return -1;
}
