/*
 * Widens panel 0 of a status bar to fit its text and restores the panel's first recorded width
 * when the text is empty. That width is stored as a property on the bar itself. With one panel or
 * none, only the text is set.
 */
#include "ui/MailStatus.h"

#include "platform/controls/TStatusBar.h"

#include <QFontMetrics>
#include <QStringList>

namespace {

const char DesignWidthProperty[] = "teskDesignPanelWidth";
// The panel's frame and the text's margins on both sides.
constexpr int TextPadding = 16;

} // namespace

void ShowMailStatus(TStatusBar &bar, const QString &text)
{
    QStringList widths = bar.property("panels").toStringList();
    if (widths.size() > 1) {
        // Recorded only on the first call, so later calls made after widening still restore the
        // original width.
        if (!bar.property(DesignWidthProperty).isValid())
            bar.setProperty(DesignWidthProperty, widths.first().toInt());
        const int designWidth = bar.property(DesignWidthProperty).toInt();
        // Example: with a design width of 80 and text measuring 150 pixels, wanted is 166; text
        // measuring 40 keeps 80.
        const int wanted =
            text.isEmpty()
                ? designWidth
                : qMax(designWidth, QFontMetrics(bar.font()).horizontalAdvance(text) + TextPadding);
        if (widths.first().toInt() != wanted) {
            widths.first() = QString::number(wanted);
            bar.setProperty("panels", widths);
        }
    }
    bar.SetPanelText(0, text);
}
