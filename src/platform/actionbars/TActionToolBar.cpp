/*
 * Sizes, lays out, paints and tooltips the toolbar's buttons on top of the shared bar code in
 * TCustomActionBar. The base class gathers the shown entries and passes them to LayoutEntries,
 * which gives each one its rectangle from left to right. After a layout, EntriesLaidOut grows the
 * widget to sizeHint, which reads those rectangles back. The base paintEvent calls PaintEntry for
 * each entry that is not a separator, and ToolTip events are answered from ToolTipText.
 */
#include "platform/actionbars/TActionToolBar.h"

#include "platform/actions/AutoHotKeys.h"
#include "platform/actions/ShortCut.h"
#include "platform/actions/TAction.h"
#include "platform/actions/TActionManager.h"
#include "platform/controls/TImageList.h"
#include "platform/kernel/TApplication.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace {

// A button is its picture with this much room around it.
constexpr int ButtonMarginX = 7;
constexpr int ButtonMarginY = 6;
// Room above and below the buttons.
constexpr int BarMarginY = 4;
constexpr int SeparatorWidth = 6;
constexpr int CaptionPadding = 6;

// The hint's short part: what comes before "|".
QString ShortHint(const QString &hint)
{
    // Keeps the short part only: "Open|Opens a file" gives "Open", and a hint without "|" is
    // returned whole.
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.left(bar);
}

} // namespace

TActionToolBar::TActionToolBar(QWidget *parent) : TCustomActionBar(parent) {}

QSize TActionToolBar::ButtonSize() const
{
    return ImageSize() + QSize(ButtonMarginX, ButtonMarginY);
}

void TActionToolBar::LayoutEntries(std::vector<Entry> &entries) const
{
    const QFontMetrics metrics = fontMetrics();
    const QSize button = ButtonSize();
    // Centres the buttons vertically; when the bar is shorter than a button, the value is held at
    // 0 rather than going negative.
    const int top = std::max(0, (height() - button.height()) / 2);
    int x = 0;
    for (Entry &entry : entries) {
        const TActionClientItem *item = Client() ? Client()->Find({entry.index}) : nullptr;
        int width = 0;
        // An item that cannot be found (for example, with no client) is laid out like a separator.
        // With 16x16 pictures a button is 23x22, so a caption-only entry is its text width plus
        // 12, and a picture with caption is 23 plus the text width plus 6.
        if (!item || item->IsSeparator())
            width = SeparatorWidth;
        else if (!HasPicture(*item))
            width = metrics.horizontalAdvance(StripHotKey(entry.caption)) + 2 * CaptionPadding;
        else if (ShowsCaption(*item))
            width = button.width() + metrics.horizontalAdvance(StripHotKey(entry.caption)) +
                    CaptionPadding;
        else
            width = button.width();
        entry.rect = QRect(x, top, width, button.height());
        // Spacing follows every entry, including the last. sizeHint measures to the last
        // rectangle's right edge, so the trailing spacing does not widen the bar.
        x += width + Spacing();
    }
}

QSize TActionToolBar::sizeHint() const
{
    int width = 0;
    for (int entry = 0; entry < EntryCount(); ++entry)
        width = std::max(width, EntryRect(entry).right() + 1);
    // With 16x16 pictures this is 22 + 4 = 26 pixels high.
    return QSize(width, ButtonSize().height() + BarMarginY);
}

void TActionToolBar::EntriesLaidOut()
{
    // The first time the bar has to change size, its current size is saved in ownSize_, and later
    // fits start from that saved size. Example: saved 100x26 with a hint of 150x48 gives 150x48; a
    // later hint of 80x26 shrinks it back to 100x26, never smaller.
    const QSize own = ownSize_.isValid() ? ownSize_ : size();
    const QSize fitted = own.expandedTo(sizeHint());
    if (fitted == size())
        return;
    if (!ownSize_.isValid())
        ownSize_ = size();
    resize(fitted);
}

std::vector<TAction *> TActionToolBar::CommandsToRefresh() const
{
    std::vector<TAction *> actions;
    // A hidden toolbar asks for no commands to be refreshed.
    if (!isVisible())
        return actions;
    for (int entry = 0; entry < EntryCount(); ++entry) {
        const TActionClientItem *item = EntryItem(entry);
        if (item && item->action)
            actions.push_back(item->action);
    }
    return actions;
}

QString TActionToolBar::ToolTipText(int entry) const
{
    const TActionClientItem *item = EntryItem(entry);
    const TActionBarItem *client = Client();
    const TActionManager *manager = ActionManager();
    // Any of these missing, or hints turned off for the application, means no tooltip at all.
    if (!item || !item->action || !client || !manager || !Application || !Application->ShowHint())
        return QString();
    if (!manager->ActionBars().showHints)
        return QString();
    QString hint = ShortHint(item->action->Hint());
    if (hint.isEmpty())
        hint = StripHotKey(item->ShownCaption());
    const QString shortCut = ShortCutToText(item->action->ShortCut());
    // For example "Save (Ctrl+S)"; the brackets are added only when both the hint and the shortcut
    // text are non-empty.
    if (manager->ActionBars().hintShortCuts && !shortCut.isEmpty() && !hint.isEmpty())
        return QStringLiteral("%1 (%2)").arg(hint, shortCut);
    return hint;
}

bool TActionToolBar::event(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return TCustomActionBar::event(event);
    auto *help = static_cast<QHelpEvent *>(event);
    const int entry = EntryAt(help->pos());
    const QString text = ToolTipText(entry);
    // Any tooltip already showing is hidden. Returning true keeps the base class from showing one
    // of its own.
    if (text.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    // Passing the button's rectangle makes the tooltip go away once the pointer leaves that
    // button.
    QToolTip::showText(help->globalPos(), text, this, EntryRect(entry));
    return true;
}

void TActionToolBar::PaintEntry(QPainter &painter, int entry, const TActionClientItem &item) const
{
    const TXPColorMap &colors = ColorMap();
    const QRect area = EntryRect(entry);
    const bool enabled = IsEntryEnabled(entry);
    // The sunken look appears only while the pressed button is still under the pointer; dragging
    // off it shows the plain hot frame.
    const bool pressed = entry == PressedEntry() && entry == HotEntry();
    if (enabled && (entry == HotEntry() || entry == OpenEntry() || pressed))
        XPStyle::PaintHotFrame(painter, area, colors, pressed);
    const int buttonWidth = ButtonSize().width();
    const QRect imageArea(area.left(), area.top(), buttonWidth, area.height());
    DrawEntryImage(painter, imageArea, item);
    if (ShowsCaption(item)) {
        // Text starts after the button-wide picture column, or just after the padding when there
        // is no picture.
        const QRect text = HasPicture(item) ? area.adjusted(buttonWidth, 0, 0, 0)
                                            : area.adjusted(CaptionPadding, 0, 0, 0);
        painter.setPen(enabled ? colors.fontColor : colors.disabledFontColor);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
                         EntryCaption(entry));
    }
}
