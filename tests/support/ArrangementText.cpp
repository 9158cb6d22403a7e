/*
 * Renders action-bar item trees as compact strings for test comparisons.
 */
#include "support/ArrangementText.h"

#include "platform/actions/TAction.h"
#include "platform/actions/TActionManager.h"

#include <QStringList>

// Each item shows its action's object name, else its caption; children follow in brackets,
// recursively, and siblings are joined by commas, e.g. "File[A,B]".
QString Describe(const std::vector<TActionClientItem> &items)
{
    QStringList parts;
    for (const TActionClientItem &item : items) {
        QString part = item.action ? item.action->objectName() : item.caption;
        if (item.HasItems())
            part += QLatin1Char('[') + Describe(item.items) + QLatin1Char(']');
        parts << part;
    }
    return parts.join(QLatin1Char(','));
}

QString DescribeBar(const TActionManager &manager, const QString &barName)
{
    const TActionBarItem *bar = manager.ActionBars().FindBar(barName);
    return bar ? Describe(bar->items) : QStringLiteral("<no bar>");
}
