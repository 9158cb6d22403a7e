/*
 * Edits a TActionBars arrangement through index paths. ListFor turns a path into the vector
 * holding its last index, and insert and remove work on that vector. MoveEntry removes and inserts
 * on a copy, assigning it back only when both succeed, after correcting the target for the shift
 * the removal causes. DropEntry turns dragged data into a move or a new entry, and the reset
 * functions rewrite entries wholesale, stamping them with the arrangement's session count.
 */
#include "platform/actions/ArrangementEdit.h"

#include "platform/actions/TAction.h"

#include <algorithm>

namespace {

// The list that holds the entry at `path`: the bar's own for a top-level entry, else the
// entries of the title above it. Null when the path does not lead to a title.
std::vector<TActionClientItem> *ListFor(TActionBarItem &bar, const TItemPath &path)
{
    // An empty path has no list; callers rely on this before reading path.back().
    if (path.empty())
        return nullptr;
    if (path.size() == 1)
        return &bar.items;
    TActionClientItem *parent = bar.Find(TItemPath(path.begin(), path.end() - 1));
    // A command or separator holds no entries, so a path through one leads nowhere. The last index
    // is not checked here but by the callers.
    if (!parent || parent->action || parent->IsSeparator())
        return nullptr;
    return &parent->items;
}

bool StartsWith(const TItemPath &path, const TItemPath &prefix)
{
    return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// Where `to` lies once the entry at `removed` is gone from the same bar.
TItemPath AfterRemoval(TItemPath to, const TItemPath &removed)
{
    const std::size_t level = removed.size() - 1;
    const TItemPath parent(removed.begin(), removed.end() - 1);
    // Only paths in the same list at a later index, or beneath such an entry, shift. Example:
    // removing {1, 2} turns {1, 5} into {1, 4} and {1, 5, 0} into {1, 4, 0}, while {1, 1} and {3}
    // stay.
    if (to.size() > level && StartsWith(to, parent) && to[level] > removed[level])
        --to[level];
    return to;
}

void MarkUsedIn(std::vector<TActionClientItem> &items, int session)
{
    for (TActionClientItem &item : items) {
        item.lastSession = session;
        // Only the session stamp changes; usage counts are kept.
        MarkUsedIn(item.items, session);
    }
}

void ClearUsageIn(std::vector<TActionClientItem> &items, int session)
{
    for (TActionClientItem &item : items) {
        item.usageCount = 0;
        item.lastSession = session;
        // Every count becomes 0, UsageCountNeverHide included.
        ClearUsageIn(item.items, session);
    }
}

TAction *ActionNamed(const std::vector<TAction *> &actions, const QString &name)
{
    const auto found = std::find_if(actions.begin(), actions.end(), [&](const TAction *action) {
        // The first action with the name wins; no match yields null.
        return action->objectName() == name;
    });
    return found == actions.end() ? nullptr : *found;
}

bool HasCategory(const std::vector<TAction *> &actions, const QString &category)
{
    return std::any_of(actions.begin(), actions.end(),
                       [&](const TAction *action) { return action->Category() == category; });
}

} // namespace

TActionClientItem CommandEntry(TAction &action)
{
    TActionClientItem item;
    item.action = &action;
    // Image and shortcut are taken from the action when the entry is made.
    item.imageIndex = action.ImageIndex();
    item.shortCut = action.ShortCut();
    return item;
}

TActionClientItem SeparatorEntry()
{
    TActionClientItem item;
    item.caption = QStringLiteral("-");
    return item;
}

TActionClientItem CategoryEntry(const QString &category, const std::vector<TAction *> &actions)
{
    TActionClientItem item;
    item.caption = category;
    for (TAction *action : actions) {
        // A category with no commands yields a title without entries; DropEntry checks HasCategory
        // first.
        if (action->Category() == category)
            item.items.push_back(CommandEntry(*action));
    }
    return item;
}

bool InsertEntry(TActionBars &bars, const QString &barName, const TItemPath &where,
                 TActionClientItem item)
{
    TActionBarItem *bar = bars.FindBar(barName);
    std::vector<TActionClientItem> *list = bar ? ListFor(*bar, where) : nullptr;
    // where.back() equal to the list size appends; a negative index or one past the size fails.
    if (!list || where.back() < 0 || static_cast<std::size_t>(where.back()) > list->size())
        return false;
    list->insert(list->begin() + where.back(), std::move(item));
    return true;
}

bool RemoveEntry(TActionBars &bars, const QString &barName, const TItemPath &path)
{
    TActionBarItem *bar = bars.FindBar(barName);
    if (!bar || !bar->Find(path))
        return false;
    std::vector<TActionClientItem> *list = ListFor(*bar, path);
    // Erasing drops the entry together with every entry beneath it.
    list->erase(list->begin() + path.back());
    return true;
}

bool MoveEntry(TActionBars &bars, const QString &fromBar, const TItemPath &from,
               const QString &toBar, TItemPath to)
{
    const TActionBarItem *source = bars.FindBar(fromBar);
    const TActionClientItem *moved = source ? source->Find(from) : nullptr;
    if (!moved || to.empty())
        return false;
    const bool sameBar = fromBar == toBar;
    if (sameBar) {
        // A target inside the moved entry's own subtree, or at its own place, is refused, so a
        // title cannot go into its own drop-down.
        if (StartsWith(to, from))
            return false; // into itself, or to where it already is
        // Example: moving {2} to {3}, just after itself, becomes {2} once {2} is gone, equal to
        // `from`, so false is returned and nothing changes.
        to = AfterRemoval(to, from);
        if (to == from)
            return false;
    }
    // If insertion fails, `bars` stays untouched; `moved` points into `bars`, which is not changed
    // before the final assignment.
    TActionBars changed = bars;
    const TActionClientItem item = *moved;
    // The result is not checked, since `moved` was found at this path.
    RemoveEntry(changed, fromBar, from);
    if (!InsertEntry(changed, toBar, to, item))
        return false;
    bars = std::move(changed);
    return true;
}

bool DropEntry(TActionBars &bars, const TActionDragData &data, const QString &barName,
               const TItemPath &where, const std::vector<TAction *> &actions)
{
    TActionClientItem item;
    switch (data.kind) {
    case TDragKind::BarEntry:
        // A move keeps the entry's usage data; only new entries get the stamps below.
        return MoveEntry(bars, data.barName, data.path, barName, where);
    case TDragKind::Separator:
        item = SeparatorEntry();
        break;
    case TDragKind::Command: {
        TAction *action = ActionNamed(actions, data.name);
        if (!action)
            return false;
        item = CommandEntry(*action);
        break;
    }
    case TDragKind::Category:
        // An empty name or one no command carries is refused, so no empty title is dropped.
        if (data.name.isEmpty() || !HasCategory(actions, data.name))
            return false;
        item = CategoryEntry(data.name, actions);
        break;
    }
    // Stamped with the current session, so runs since use start at 0 and under the default
    // schedule the entry is not rarely used yet.
    item.lastSession = bars.sessionCount;
    MarkUsedIn(item.items, bars.sessionCount);
    return InsertEntry(bars, barName, where, std::move(item));
}

bool ResetBar(TActionBars &bars, const TActionBars &design, const QString &barName)
{
    TActionBarItem *bar = bars.FindBar(barName);
    const TActionBarItem *designed = design.FindBar(barName);
    if (!bar || !designed)
        return false;
    // Copying the design overwrites every field, so visibility is saved and restored around it.
    const bool visible = bar->visible;
    *bar = *designed;
    bar->visible = visible;
    // Restamped so entries taken from the design count as used in this session.
    MarkUsedIn(bar->items, bars.sessionCount);
    return true;
}

void ResetUsageData(TActionBars &bars)
{
    for (TActionBarItem &bar : bars.bars)
        ClearUsageIn(bar.items, bars.sessionCount);
}
