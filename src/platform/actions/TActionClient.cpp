#include "platform/actions/TActionClient.h"

#include "platform/actions/TAction.h"
#include "platform/core/Exception.h"

#include <climits>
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
    for (const QString &name : entries.split(QLatin1Char(',')))
        item.items.push_back(CommandItem(name.trimmed(), findAction));
    return item;
}

// The entry at `path` in `items` (a const or mutable list), or null when the path leads nowhere.
template <class Items> auto FindIn(Items &items, const TItemPath &path) -> decltype(&items[0])
{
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
    if (!bar.Find(path))
        return;
    for (std::size_t depth = 1; depth <= path.size(); ++depth) {
        TActionClientItem *item = bar.Find(TItemPath(path.begin(), path.begin() + depth));
        if (item->usageCount != UsageCountNeverHide && item->usageCount < INT_MAX)
            ++item->usageCount;
        item->lastSession = session;
    }
}

std::vector<TActionClientItem>
ParseDesignItems(const QStringList &lines,
                 const std::function<TAction *(const QString &)> &findAction)
{
    std::vector<TActionClientItem> items;
    for (const QString &line : lines) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            items.push_back(CommandItem(line.trimmed(), findAction));
        else
            items.push_back(TitleItem(line.left(colon).trimmed(), line.mid(colon + 1), findAction));
    }
    return items;
}
