/*
 * Decides from a usage schedule whether a bar entry has gone unused long enough to count as rarely
 * used.
 */
#include "platform/actions/PrioritySchedule.h"

#include "platform/actions/TActionClient.h"

#include <algorithm>

TPrioritySchedule TPrioritySchedule::Default()
{
    TPrioritySchedule schedule;
    schedule.rows = {{0, 3}, {1, 3}, {2, 6}, {3, 9}, {4, 12}, {5, 12}, {8, 17}, {13, 23}, {25, 31}};
    return schedule;
}

int TPrioritySchedule::RunsFor(int usageCount) const
{
    // Rows are searched in order, so counts must ascend. Example: 7 uses meets {8, 17} and waits
    // 17 runs; 40 uses matches no row and takes the last, 31.
    const auto row = std::find_if(rows.begin(), rows.end(), [usageCount](const TPriorityRow &r) {
        return r.usageCount >= usageCount;
    });
    return row != rows.end() ? row->runs : rows.back().runs;
}

bool IsRarelyUsed(const TActionClientItem &item, int sessionCount,
                  const TPrioritySchedule &schedule)
{
    if (item.usageCount == UsageCountNeverHide || schedule.IsEmpty())
        return false;
    // Separators are passed over, so a title holding only separators counts as rarely used.
    if (item.HasItems()) {
        return std::all_of(
            item.items.begin(), item.items.end(), [&](const TActionClientItem &entry) {
                return entry.IsSeparator() || IsRarelyUsed(entry, sessionCount, schedule);
            });
    }
    // In 64 bits: counters read from a file may lie anywhere in the int range.
    const long long runsSinceUse = static_cast<long long>(sessionCount) - item.lastSession;
    // Example: run 20, last used in run 15, 2 uses: 5 runs against the 6 needed, so the entry is
    // still shown.
    return runsSinceUse >= schedule.RunsFor(item.usageCount);
}
