#pragma once

#include "platform/actions/PrioritySchedule.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TAction;

// Which entries of a bar show their captions.
enum TCaptionOptions
{
    coNone = 0,
    coSelective = 1,
    coAll = 2
};

// The usage count that exempts an entry from being hidden as rarely used.
constexpr int UsageCountNeverHide = -1;

// One entry of a command bar: a command, a separator (caption "-"), or a title whose own
// entries open in a drop-down. Plain data, so an arrangement can be copied and restored.
struct TActionClientItem
{
    TAction *action = nullptr; // not owned; the commands live as long as their manager
    QString caption;           // empty: the command's caption
    int imageIndex = -1;
    quint16 shortCut = 0;
    bool visible = true;
    bool showCaption = true; // used by the bar's coSelective option
    int usageCount = 0;
    int lastSession = 0;
    std::vector<TActionClientItem> items;

    bool IsSeparator() const { return !action && caption == QLatin1String("-"); }
    bool HasItems() const { return !items.empty(); }
    // The caption shown: the entry's own, else its command's.
    QString ShownCaption() const;
    // Shown on its bar: the entry and its command are visible.
    bool IsShown() const;
    // Can be picked now: a command entry whose command is enabled, or a title.
    bool IsEnabled() const;
};

// Where an entry sits: its index on the bar, then the index in each drop-down below.
using TItemPath = std::vector<int>;

// One bar of the arrangement: its entries and its switches.
struct TActionBarItem
{
    QString barName; // the name of the bar control that shows it
    QString caption; // the bar's name in the customisation dialog
    bool visible = true;
    TCaptionOptions captionOptions = coSelective;
    bool hideUnused = true;
    bool autoHotKeys = true;
    bool smallIcons = true;
    std::vector<TActionClientItem> items;

    const TActionClientItem *Find(const TItemPath &path) const;
    TActionClientItem *Find(const TItemPath &path);
};

// The arrangement of all bars with the options the customisation dialog keeps.
struct TActionBars
{
    std::vector<TActionBarItem> bars;
    int sessionCount = 0;
    bool showHints = true;     // tooltips on the toolbars
    bool hintShortCuts = true; // shortcut text in tooltips
    bool menuAnimation = true; // drop-downs open with the style's animation
    // When drop-down entries count as rarely used; the default is kept for the whole run.
    TPrioritySchedule prioritySchedule = TPrioritySchedule::Default();
    // The version of the program's design the arrangement was made from: an arrangement saved
    // from an older design lacks the commands added since.
    int designVersion = 1;

    const TActionBarItem *FindBar(const QString &barName) const;
    TActionBarItem *FindBar(const QString &barName);
};

// One more use of the entry at `path` in run `session`: the entry and every title above it
// count one more use (unless exempt, and saturating) and remember the run.
void RecordUsage(TActionBarItem &bar, const TItemPath &path, int session);

// Puts into `saved` what a newer `design` added: every command that is nowhere in `saved` goes
// to its design bar and drop-down, after the entry that precedes it in the design (with the
// design's separator before it), a drop-down title `saved` lacks comes with its new commands,
// and a bar `saved` lacks comes whole. What the user arranged stays as it is.
void AddNewDesignEntries(TActionBars &saved, const TActionBars &design);

// Builds a bar's entries from its design lines: "-" is a separator, "Name" an entry for the
// command of that name, "Title: Name, -, Name" a title with a drop-down. Throws Exception
// for a command name `findAction` does not know and for an empty title or entry.
std::vector<TActionClientItem>
ParseDesignItems(const QStringList &lines,
                 const std::function<TAction *(const QString &)> &findAction);
