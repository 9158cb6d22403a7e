#include "platform/actionbars/TActionMainMenuBar.h"

#include "platform/actions/AutoHotKeys.h"

#include <QPainter>

namespace {
constexpr int LeftMargin = 2;
constexpr int TitlePadding = 7;
constexpr int SeparatorWidth = 6;
// Room beside a picture.
constexpr int PicturePadding = 3;
} // namespace

TActionMainMenuBar::TActionMainMenuBar(QWidget *parent) : TCustomActionBar(parent)
{
    SetDesignCaptionOptions(coAll);
}

QSize TActionMainMenuBar::sizeHint() const
{
    int width = LeftMargin;
    for (int entry = 0; entry < EntryCount(); ++entry)
        width += EntryRect(entry).width() + Spacing();
    return QSize(width, fontMetrics().height() + 10);
}

void TActionMainMenuBar::LayoutEntries(std::vector<Entry> &entries) const
{
    const QFontMetrics metrics = fontMetrics();
    const int pictureWidth = ImageSize().width() + 2 * PicturePadding;
    int x = LeftMargin;
    for (Entry &entry : entries) {
        const TActionClientItem *item = Client() ? Client()->Find({entry.index}) : nullptr;
        int width = SeparatorWidth;
        if (item && !item->IsSeparator()) {
            const bool picture = HasPicture(*item);
            width = picture ? pictureWidth : 0;
            if (ShowsCaption(*item))
                width += metrics.horizontalAdvance(StripHotKey(entry.caption)) +
                         (picture ? TitlePadding : 2 * TitlePadding);
        }
        entry.rect = QRect(x, 1, width, std::max(0, height() - 2));
        x += width + Spacing();
    }
}

bool TActionMainMenuBar::OpensDropDown(int entry) const
{
    const TActionClientItem *item = EntryItem(entry);
    return item && item->HasItems() && item->IsShown();
}

void TActionMainMenuBar::DropDownEntryPressed(int entry)
{
    if (entry == OpenEntry())
        CloseMenus();
    else
        OpenPopup(entry, false);
}

void TActionMainMenuBar::PaintEntry(QPainter &painter, int entry,
                                    const TActionClientItem &item) const
{
    const TXPColorMap &colors = ColorMap();
    const QRect area = EntryRect(entry);
    const bool enabled = IsEntryEnabled(entry);
    if (entry == OpenEntry())
        XPStyle::PaintOpenTitle(painter, area, colors);
    else if (enabled && OpenEntry() < 0 && (entry == HotEntry() || entry == PressedEntry()))
        XPStyle::PaintHotFrame(painter, area, colors, entry == PressedEntry());
    QRect text = area;
    if (HasPicture(item)) {
        const int pictureWidth = ImageSize().width() + 2 * PicturePadding;
        DrawEntryImage(painter, QRect(area.left(), area.top(), pictureWidth, area.height()), item);
        text.setLeft(area.left() + pictureWidth);
    }
    if (!ShowsCaption(item))
        return;
    painter.setPen(enabled ? colors.fontColor : colors.disabledFontColor);
    const int align = HasPicture(item) ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter;
    painter.drawText(text, align | Qt::TextShowMnemonic, EntryCaption(entry));
}

void TActionMainMenuBar::PopupPointerMoved(const QPoint &globalPos)
{
    const int entry = EntryAt(mapFromGlobal(globalPos));
    if (entry >= 0 && entry != OpenEntry() && OpensDropDown(entry) && IsEntryEnabled(entry))
        OpenPopup(entry, false);
}

void TActionMainMenuBar::PopupNavigate(int step)
{
    const int count = EntryCount();
    if (count == 0 || OpenEntry() < 0)
        return;
    int entry = OpenEntry();
    for (int tried = 0; tried < count; ++tried) {
        entry = (entry + step + count) % count;
        if (OpensDropDown(entry) && IsEntryEnabled(entry)) {
            if (entry != OpenEntry())
                OpenPopup(entry, true);
            return;
        }
    }
}
