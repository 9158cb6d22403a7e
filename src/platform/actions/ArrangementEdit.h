#pragma once

#include "platform/actions/TActionClient.h"
#include "platform/actions/TActionDragData.h"

#include <vector>

class TAction;

// The changes the customisation makes to an arrangement. A place for an entry is a path
// whose last index is the position in its list (the list's size appends); the path above
// it must lead to a title. Each edit returns whether the arrangement changed, and leaves it
// as it was when the edit makes no sense (a path that leads nowhere, a title moved into its
// own drop-down).

TActionClientItem CommandEntry(TAction &action);
TActionClientItem SeparatorEntry();
// A title named after the category whose entries are its commands, in command order.
TActionClientItem CategoryEntry(const QString &category, const std::vector<TAction *> &actions);

bool InsertEntry(TActionBars &bars, const QString &barName, const TItemPath &where,
                 TActionClientItem item);
bool RemoveEntry(TActionBars &bars, const QString &barName, const TItemPath &path);
bool MoveEntry(TActionBars &bars, const QString &fromBar, const TItemPath &from,
               const QString &toBar, TItemPath to);

// Puts `data` at `where` on the bar `barName`: a bar entry moves, anything else comes new,
// counted as used in the current run so that hiding rarely used entries spares it for now.
// `actions` are the manager's commands, which the names in `data` refer to.
bool DropEntry(TActionBars &bars, const TActionDragData &data, const QString &barName,
               const TItemPath &where, const std::vector<TAction *> &actions);

// Gives the bar `barName` the entries and switches it has in `design`, keeping whether it
// is shown; its entries count as used in the current run.
bool ResetBar(TActionBars &bars, const TActionBars &design, const QString &barName);

// Every entry of every bar: used 0 times, last in the current run.
void ResetUsageData(TActionBars &bars);
