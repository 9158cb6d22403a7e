#pragma once

#include <vector>

struct TActionClientItem;

// One row of the schedule: entries used up to `usageCount` times count as rarely used once
// `runs` runs have passed since their last use.
struct TPriorityRow
{
    int usageCount = 0;
    int runs = 0;

    bool operator==(const TPriorityRow &other) const
    {
        return usageCount == other.usageCount && runs == other.runs;
    }
};

// The table that decides when a drop-down entry counts as rarely used: the more often an
// entry was picked, the longer it stays shown without being picked again.
struct TPrioritySchedule
{
    std::vector<TPriorityRow> rows;

    // 0 -> 3, 1 -> 3, 2 -> 6, 3 -> 9, 4 -> 12, 5 -> 12, 6..8 -> 17, 9..13 -> 23, 14..25 -> 31;
    // higher counts take the last row.
    static TPrioritySchedule Default();

    bool IsEmpty() const { return rows.empty(); }
    // The runs without use after which an entry with `usageCount` uses counts as rarely
    // used: the first row whose count is not below it, else the last row. Needs a row.
    int RunsFor(int usageCount) const;

    bool operator==(const TPrioritySchedule &other) const { return rows == other.rows; }
};

// Whether `item` counts as rarely used in run `sessionCount`. An exempt entry (usage count
// -1) and every entry under an empty schedule count as used; a title with entries of its
// own counts as rarely used only when all of them (separators aside) do.
bool IsRarelyUsed(const TActionClientItem &item, int sessionCount,
                  const TPrioritySchedule &schedule);
