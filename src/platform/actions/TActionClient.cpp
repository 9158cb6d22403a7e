/*
 * Builds bar entries from design text, looks entries up by index path, counts their use, and folds
 * what the design adds into an arrangement saved earlier. ParseDesignItems resolves names through
 * the caller's lookup and throws on any it cannot resolve. AddNewDesignEntries first gathers every
 * command the saved bars hold, then inserts missing design bars and walks each matched bar beside
 * its saved counterpart with DesignMerge, which keeps the user's order and adds only commands no
 * saved bar holds.
 */
#include "platform/actions/TActionClient.h"

#include "platform/actions/TAction.h"
#include "platform/core/Exception.h"

#include <algorithm>
#include <climits>
#include <set>
#include <utility>

namespace {

const QString SeparatorCaption = QStringLiteral("-");

TActionClientItem SeparatorItem()
{
    TActionClientItem item;
    item.caption = SeparatorCaption;
    return item;
}

TActionClientItem CommandItem(const QString &name,
                              const std::function<TAction *(const QString &)> &findAction)
{
    if (name.isEmpty())
        throw Exception(QStringLiteral("Empty entry in the design of a command bar"));
    if (name == SeparatorCaption)
        return SeparatorItem();
    TAction *action = findAction(name);
    if (!action)
        throw Exception(QStringLiteral("Command %1 not found").arg(name));
    TActionClientItem item;
    item.action = action;
    // The command's image and shortcut are copied into the entry when it is parsed; later changes
    // to the command do not reach this entry.
    item.imageIndex = action->ImageIndex();
    item.shortCut = action->ShortCut();
    return item;
}

TActionClientItem TitleItem(const QString &title, const QString &entries,
                            const std::function<TAction *(const QString &)> &findAction)
{
    if (title.isEmpty())
        throw Exception(QStringLiteral("Empty title in the design of a command bar"));
    TActionClientItem item;
    item.caption = title;
    // Each comma-separated name becomes an entry; an empty piece, as in "Title:" or "a,,b", throws
    // through CommandItem.
    for (const QString &name : entries.split(QLatin1Char(',')))
        item.items.push_back(CommandItem(name.trimmed(), findAction));
    return item;
}

// The entry at `path` in `items` (a const or mutable list), or null when the path leads nowhere.
template <class Items> auto FindIn(Items &items, const TItemPath &path) -> decltype(&items[0])
{
    // Each index descends one level; an empty path returns null, as does any index outside its
    // list.
    auto *list = &items;
    decltype(&items[0]) found = nullptr;
    for (const int index : path) {
        if (!list || index < 0 || static_cast<std::size_t>(index) >= list->size())
            return nullptr;
        found = &(*list)[static_cast<std::size_t>(index)];
        list = &found->items;
    }
    return found;
}

using CommandSet = std::set<const TAction *>;

void CollectCommands(const std::vector<TActionClientItem> &items, CommandSet &commands)
{
    for (const TActionClientItem &item : items) {
        if (item.action)
            commands.insert(item.action);
        CollectCommands(item.items, commands);
    }
}

bool IsTitle(const TActionClientItem &item)
{
    return !item.action && !item.IsSeparator();
}

// Walks a design list beside the saved one, keeping the saved position just after the last
// design entry found there; new commands are inserted at that position.
class DesignMerge
{
public:
    DesignMerge(std::vector<TActionClientItem> &saved, const CommandSet &present)
        : saved_(saved), present_(present)
    {
    }

    void Merge(const std::vector<TActionClientItem> &design)
    {
        for (const TActionClientItem &entry : design) {
            if (entry.IsSeparator())
                StepOverSeparator();
            else if (entry.action)
                MergeCommand(entry);
            else
                MergeTitle(entry);
        }
    }

private:
    void StepOverSeparator()
    {
        // A separator the saved list has at this place is the design's own; any other is
        // put in only when a new entry follows it.
        if (position_ < saved_.size() && saved_[position_].IsSeparator())
            ++position_;
        else
            separatorPending_ = true;
    }

    void MergeCommand(const TActionClientItem &entry)
    {
        // Only this list is searched; a command absent here but held in present_ sits elsewhere
        // and nothing is inserted.
        const auto found = std::find_if(saved_.begin(), saved_.end(), [&](const auto &item) {
            return item.action == entry.action;
        });
        if (found != saved_.end())
            Found(static_cast<std::size_t>(found - saved_.begin()));
        else if (!present_.count(entry.action))
            Insert(entry);
        // A command the user moved to another bar or drop-down stays where it is.
    }

    void MergeTitle(const TActionClientItem &entry)
    {
        const auto found = std::find_if(saved_.begin(), saved_.end(), [&](const auto &item) {
            return IsTitle(item) && item.caption == entry.caption;
        });
        if (found != saved_.end()) {
            DesignMerge(found->items, present_).Merge(entry.items);
            Found(static_cast<std::size_t>(found - saved_.begin()));
            return;
        }
        // A new drop-down is filled by merging into an empty list, so it keeps only commands no
        // saved bar holds, and is added only if any remain.
        TActionClientItem title = entry;
        title.items.clear();
        DesignMerge(title.items, present_).Merge(entry.items);
        if (title.HasItems())
            Insert(title);
    }

    void Found(std::size_t index)
    {
        // position_ only moves forward: a design entry the user moved earlier does not pull later
        // insertions back before entries already passed.
        position_ = std::max(position_, index + 1);
        separatorPending_ = false;
    }

    void Insert(const TActionClientItem &entry)
    {
        const auto at = [this](std::size_t index) {
            return saved_.begin() + static_cast<std::ptrdiff_t>(index);
        };
        // Example: saved [A, B], design [A, -, C, B]. A is found at 0, position 1; the separator
        // meets B, so it is pending; C is new and A is no separator, so "-" goes in at 1 and C at
        // 2, giving [A, -, C, B]; B then found at 3 sets position 4.
        if (separatorPending_ && position_ > 0 && !saved_[position_ - 1].IsSeparator())
            saved_.insert(at(position_++), SeparatorItem());
        separatorPending_ = false;
        saved_.insert(at(position_++), entry);
    }

    std::vector<TActionClientItem> &saved_;
    const CommandSet &present_;
    std::size_t position_ = 0;
    bool separatorPending_ = false;
};

} // namespace

QString TActionClientItem::ShownCaption() const
{
    if (!caption.isEmpty() || !action)
        return caption;
    return action->Caption();
}

bool TActionClientItem::IsShown() const
{
    return visible && (!action || action->Visible());
}

bool TActionClientItem::IsEnabled() const
{
    return !action || action->Enabled();
}

const TActionClientItem *TActionBarItem::Find(const TItemPath &path) const
{
    return FindIn(items, path);
}

TActionClientItem *TActionBarItem::Find(const TItemPath &path)
{
    return FindIn(items, path);
}

const TActionBarItem *TActionBars::FindBar(const QString &barName) const
{
    for (const TActionBarItem &bar : bars) {
        if (bar.barName == barName)
            return &bar;
    }
    return nullptr;
}

TActionBarItem *TActionBars::FindBar(const QString &barName)
{
    return const_cast<TActionBarItem *>(std::as_const(*this).FindBar(barName));
}

void RecordUsage(TActionBarItem &bar, const TItemPath &path, int session)
{
    // Checking the full path first guarantees every shorter prefix exists too, so the loop never
    // gets null.
    if (!bar.Find(path))
        return;
    // Each level on the path is counted: for path {2, 0} the drop-down at 2 and its first entry
    // both gain a use and take this session.
    for (std::size_t depth = 1; depth <= path.size(); ++depth) {
        TActionClientItem *item = bar.Find(TItemPath(path.begin(), path.begin() + depth));
        // The never-hide marker is left as it is, and a count stops at INT_MAX instead of
        // overflowing.
        if (item->usageCount != UsageCountNeverHide && item->usageCount < INT_MAX)
            ++item->usageCount;
        item->lastSession = session;
    }
}

void AddNewDesignEntries(TActionBars &saved, const TActionBars &design)
{
    // Commands are gathered from all saved bars before merging, so a command the user moved to
    // another bar is not added again.
    CommandSet present;
    for (const TActionBarItem &bar : saved.bars)
        CollectCommands(bar.items, present);
    std::size_t barPosition = 0;
    for (const TActionBarItem &designBar : design.bars) {
        const auto found = std::find_if(saved.bars.begin(), saved.bars.end(), [&](const auto &bar) {
            return bar.barName == designBar.barName;
        });
        if (found == saved.bars.end()) {
            // Example: saved [Menu, Tools], design [Menu, Edit, Tools]: Menu matches at 0, so
            // position 1; Edit is missing and goes in at 1; Tools then matches at 2.
            saved.bars.insert(saved.bars.begin() + static_cast<std::ptrdiff_t>(barPosition++),
                              designBar);
            continue;
        }
        DesignMerge(found->items, present).Merge(designBar.items);
        barPosition = std::max(barPosition, static_cast<std::size_t>(found - saved.bars.begin()) + 1);
    }
}

std::vector<TActionClientItem>
ParseDesignItems(const QStringList &lines,
                 const std::function<TAction *(const QString &)> &findAction)
{
    std::vector<TActionClientItem> items;
    for (const QString &line : lines) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // A line without a colon is one command name or "-"; "Title: a, b" makes a drop-down
        // titled by the text before the first colon.
        if (colon < 0)
            items.push_back(CommandItem(line.trimmed(), findAction));
        else
            items.push_back(TitleItem(line.left(colon).trimmed(), line.mid(colon + 1), findAction));
    }
    return items;
}
