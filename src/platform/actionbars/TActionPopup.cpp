/*
 * Builds a drop-down of an action bar as a frameless popup widget: it makes rows from the shown
 * children of the item at path_, lays them out, paints them, and handles the pointer and keys.
 * Drop-downs form a chain through parent_ and child_, with the bar at the root. Pointer moves and
 * presses outside a drop-down are passed up the chain to the bar, and each hiding is reported once
 * to the parent or the bar through NotifyHidden. When the manager hides unused entries, a
 * shortened list with an expand button comes first. Expand rebuilds the rows, places the widget
 * again and keeps the entry under the pointer in place. ShowAt grabs the screen behind for the
 * shadow, places the widget, starts the unfolding and starts the expand timer.
 */
#include "platform/actionbars/TActionPopup.h"

#include "platform/actionbars/TAccessibleActionPopup.h"
#include "platform/actionbars/TCustomActionBar.h"
#include "platform/actionbars/XPStyle.h"
#include "platform/actions/AutoHotKeys.h"
#include "platform/actions/ShortCut.h"
#include "platform/actions/TAction.h"
#include "platform/actions/TActionManager.h"
#include "platform/controls/TImageList.h"
#include "platform/kernel/TApplication.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>

namespace {

// Sizes in pixels. Rows sit inside a one-pixel Border, text begins after the image column plus
// TextGap, and no drop-down is narrower than MinimumMenuWidth.
constexpr int Border = 1;
constexpr int ImagePadding = 4;
constexpr int TextGap = 8;
constexpr int ShortCutGap = 24;
constexpr int RightMargin = 20;
constexpr int SeparatorHeight = 7;
constexpr int ExpandButtonHeight = 16;
constexpr int MinimumMenuWidth = 100;

} // namespace

TActionPopup::TActionPopup(TCustomActionBar *bar, TItemPath parentPath, TActionPopup *parentPopup)
    : QWidget(parentPopup ? static_cast<QWidget *>(parentPopup) : bar,
              Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      bar_(bar), path_(std::move(parentPath)), parent_(parentPopup)
{
    // Closing also deletes the drop-down, which is why CloseChain holds its members through
    // QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setMouseTracking(true);
    setFont(bar->font());
    // Any changed action repaints the drop-down; the rows themselves are not rebuilt.
    if (TActionManager *manager = bar->ActionManager())
        connect(manager, &TActionManager::ActionChanged, this, qOverload<>(&QWidget::update));
    expandTimer_.setSingleShot(true);
    expandButtonTimer_.setSingleShot(true);
    connect(&expandTimer_, &QTimer::timeout, this, &TActionPopup::ExpandDelayPassed);
    connect(&expandButtonTimer_, &QTimer::timeout, this, &TActionPopup::ExpandButtonRested);
    // expanded_ has to be settled before BuildRows, because MakeRows reads it.
    expanded_ = OpensExpanded(Candidates());
    BuildRows();
}

TActionPopup::~TActionPopup()
{
    // A drop-down opened from this one goes first, while this one can still hear of it.
    delete child_;
    // A drop-down still visible when deleted reports its hiding here. hiddenNotified_ stops a
    // second report if hideEvent has already sent one.
    if (isVisible())
        NotifyHidden();
}

const TActionClientItem *TActionPopup::ParentItem() const
{
    const TActionBarItem *client = bar_ ? bar_->Client() : nullptr;
    return client ? client->Find(path_) : nullptr;
}

bool TActionPopup::HidesUnused() const
{
    const TActionManager *manager = bar_ ? bar_->ActionManager() : nullptr;
    // While customising every entry must be there to be dragged.
    return manager && !manager->Customizing() && manager->HidesUnusedEntries(*bar_);
}

std::vector<TActionPopup::Candidate> TActionPopup::Candidates() const
{
    // Makes one candidate per shown child of the parent item, keeping its index into items.
    // rarelyUsed is worked out only while unused entries are hidden, and never for separators.
    std::vector<Candidate> candidates;
    const TActionClientItem *parent = ParentItem();
    if (!parent)
        return candidates;
    const bool hides = HidesUnused();
    for (int i = 0; i < static_cast<int>(parent->items.size()); ++i) {
        const TActionClientItem &item = parent->items[static_cast<std::size_t>(i)];
        if (!item.IsShown())
            continue;
        Candidate candidate;
        candidate.index = i;
        candidate.separator = item.IsSeparator();
        if (hides && !candidate.separator) {
            const TActionBars &arrangement = bar_->ActionManager()->ActionBars();
            candidate.rarelyUsed =
                IsRarelyUsed(item, arrangement.sessionCount, arrangement.prioritySchedule);
        }
        candidates.push_back(candidate);
    }
    return candidates;
}

bool TActionPopup::OpensExpanded(const std::vector<Candidate> &candidates) const
{
    if (bar_ && bar_->MenusExpanded())
        return true;
    // With nothing to show before expanding, a shortened drop-down would be just a button.
    bool anyEntry = false;
    // Gives false at the first entry in frequent use, and true only when there is at least one
    // entry and all of them are rarely used. Example: a separator and two rarely used entries give
    // true; no entries at all give false.
    for (const Candidate &candidate : candidates) {
        if (candidate.separator)
            continue;
        if (!candidate.rarelyUsed)
            return false;
        anyEntry = true;
    }
    return anyEntry;
}

std::vector<std::size_t> TActionPopup::ShortenedPositions(const std::vector<Candidate> &all)
{
    // Keeps the positions of entries in frequent use. It drops separators at the top, a separator
    // right after a kept separator, and trailing separators. Example: [sep, A, sep, B rare, sep,
    // C, sep] keeps A, sep, C.
    std::vector<std::size_t> shown;
    for (std::size_t position = 0; position < all.size(); ++position) {
        const Candidate &candidate = all[position];
        if (candidate.rarelyUsed)
            continue;
        if (candidate.separator && (shown.empty() || all[shown.back()].separator))
            continue;
        shown.push_back(position);
    }
    while (!shown.empty() && all[shown.back()].separator)
        shown.pop_back();
    return shown;
}

std::vector<TActionPopup::Row> TActionPopup::MakeRows(bool expanded) const
{
    std::vector<Row> rows;
    const TActionClientItem *parent = ParentItem();
    if (!parent)
        return rows;
    const std::vector<Candidate> all = Candidates();
    const std::vector<std::size_t> shortened = ShortenedPositions(all);
    // Only when something is rarely used is there a shortened form with an expand button.
    const bool leavesOut =
        std::any_of(all.begin(), all.end(), [](const Candidate &c) { return c.rarelyUsed; });
    std::vector<bool> inShortened(all.size(), false);
    for (const std::size_t position : shortened)
        inShortened[position] = true;

    // Accelerators are chosen over all entries, so they stay the same on expanding.
    QStringList captions;
    // Captions are indexed by candidate position, with separators holding an empty string, so that
    // position p in all matches captions[p].
    for (const Candidate &candidate : all) {
        const TActionClientItem &item = parent->items[static_cast<std::size_t>(candidate.index)];
        captions << (candidate.separator ? QString() : item.ShownCaption());
    }
    if (bar_->Client()->autoHotKeys)
        captions = WithAutoHotKeys(captions);

    const auto addRow = [&](std::size_t position) {
        const Candidate &candidate = all[position];
        const TActionClientItem &item = parent->items[static_cast<std::size_t>(candidate.index)];
        Row row;
        row.index = candidate.index;
        row.separator = candidate.separator;
        row.caption = captions[static_cast<qsizetype>(position)];
        row.shortCut = item.action ? ShortCutToText(item.action->ShortCut()) : QString();
        // Marks the rows that the shortened list leaves out, and only when something is left out
        // at all; PaintRow gives them the unused image column.
        row.unused = leavesOut && !inShortened[position];
        rows.push_back(row);
    };
    // Expanded, or with nothing left out, every candidate becomes a row. Otherwise the rows are
    // the shortened positions followed by the expand button row.
    if (expanded || !leavesOut) {
        for (std::size_t position = 0; position < all.size(); ++position)
            addRow(position);
    } else {
        for (const std::size_t position : shortened)
            addRow(position);
        Row button;
        button.expandButton = true;
        rows.push_back(button);
    }
    LayOutRows(rows);
    return rows;
}

void TActionPopup::LayOutRows(std::vector<Row> &rows) const
{
    const QFontMetrics metrics = fontMetrics();
    const TImageList *images = bar_->Images();
    const int imageHeight = images ? images->Height() : 16;
    // An entry row is as tall as the larger of text + 8 and image + 6, plus the bar's spacing.
    // Example: 15-pixel text and 16-pixel images give max(23, 22) = 23 with no spacing. Separators
    // take 7 and the button 16.
    const int entryHeight =
        std::max(metrics.height() + 8, imageHeight + 6) + std::max(0, bar_->Spacing());
    int top = Border;
    for (Row &row : rows) {
        int height = entryHeight;
        if (row.separator)
            height = SeparatorHeight;
        else if (row.expandButton)
            height = ExpandButtonHeight;
        row.rect = QRect(Border, top, 0, height);
        top += height;
    }
    // Widths are set only after all heights are known, because MenuSizeFor adds up the row
    // heights.
    const int width = MenuSizeFor(rows).width() - 2 * Border;
    for (Row &row : rows)
        row.rect.setWidth(width);
}

void TActionPopup::BuildRows()
{
    rows_ = MakeRows(expanded_);
}

int TActionPopup::ImageColumnWidth() const
{
    const TImageList *images = bar_ ? bar_->Images() : nullptr;
    // The image list's width plus 4 pixels each side; without an image list, 16 + 8 = 24.
    return (images ? images->Width() : 16) + 2 * ImagePadding;
}

int TActionPopup::TextLeft() const
{
    return Border + ImageColumnWidth() + TextGap;
}

QSize TActionPopup::MenuSizeFor(const std::vector<Row> &rows) const
{
    const QFontMetrics metrics = fontMetrics();
    int captionWidth = 0;
    int shortCutWidth = 0;
    int height = 2 * Border;
    for (const Row &row : rows) {
        captionWidth = std::max(captionWidth, metrics.horizontalAdvance(StripHotKey(row.caption)));
        if (!row.shortCut.isEmpty())
            shortCutWidth = std::max(shortCutWidth, metrics.horizontalAdvance(row.shortCut));
        height += row.rect.height();
    }
    // Width is text left + widest caption without its accelerator mark + RightMargin + Border,
    // plus ShortCutGap and the widest shortcut when any row has one. Example: column 24, caption
    // 60, shortcut 20 give 33 + 60 + 20 + 1 + 24 + 20 = 158.
    int width = TextLeft() + captionWidth + RightMargin + Border;
    if (shortCutWidth > 0)
        width += ShortCutGap + shortCutWidth;
    // At least 100 wide and 6 high, even with no rows.
    return QSize(std::max(width, MinimumMenuWidth), std::max(height, 2 * Border + 4));
}

QSize TActionPopup::MenuSize() const
{
    return MenuSizeFor(rows_);
}

QRect TActionPopup::MenuRect() const
{
    // The menu's own rect, without the shadow strip that Place adds to the widget; hit tests use
    // only this part.
    return QRect(QPoint(0, 0), MenuSize());
}

QRect TActionPopup::MenuRectGlobal() const
{
    return QRect(mapToGlobal(QPoint(0, 0)), MenuSize());
}

void TActionPopup::ShowAt(const QPoint &position, const QRect &anchor, int joinWidth)
{
    // position is the wanted top-left on the screen, and anchor is the rect the drop-down opens
    // from (for a further drop-down, its parent's menu rect). joinWidth is the open join with the
    // title.
    position_ = position;
    anchor_ = anchor;
    requestedJoinWidth_ = joinWidth;
    // The grab has to come before show(), while the screen behind is still uncovered.
    GrabBackground();
    Place();
    // Cleared so that the next hiding is reported again.
    hiddenNotified_ = false;
    pointerInside_ = false;
    StartUnfolding();
    show();
    TAccessibleActionPopup::Shown(this);
    StartExpandTimer();
}

void TActionPopup::StartUnfolding()
{
    const TActionManager *manager = bar_ ? bar_->ActionManager() : nullptr;
    const int duration = bar_ ? bar_->MenuAnimationDuration() : 0;
    // There is no animation without a manager, with menu animation off, or with a duration of zero
    // or less; the drop-down then shows whole at once.
    if (!manager || !manager->ActionBars().menuAnimation || duration <= 0)
        return;
    // Deleted when it stops, so nothing keeps ticking once the drop-down has unfolded.
    auto *unfolding = new QVariantAnimation(this);
    unfolding->setStartValue(0.0);
    unfolding->setEndValue(1.0);
    unfolding->setDuration(duration);
    connect(unfolding, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &share) { ShowTopPart(share.toReal()); });
    // The mask comes off when the animation is done, so the whole widget shows.
    connect(unfolding, &QAbstractAnimation::finished, this, [this] { clearMask(); });
    unfolding_ = unfolding;
    // The first one-line mask is set before show(), so the first frame does not show the whole
    // drop-down.
    ShowTopPart(0.0);
    unfolding->start(QAbstractAnimation::DeleteWhenStopped);
}

void TActionPopup::ShowTopPart(qreal share)
{
    // An empty mask would mean no mask at all: at least one line shows.
    const int shown = std::clamp(qRound(share * height()), 1, height());
    setMask(QRegion(0, 0, width(), shown));
}

int TActionPopup::ShownHeight() const
{
    const QRegion shown = mask();
    // QWidget::mask() is empty when no mask is set, which means the whole height shows.
    return shown.isEmpty() ? height() : shown.boundingRect().height();
}

QPoint TActionPopup::PlaceFor(const QSize &menu) const
{
    // Uses the screen under the wanted position, or else the bar's screen; without either, the
    // position stands as asked.
    QScreen *screen = QGuiApplication::screenAt(position_);
    if (!screen && bar_)
        screen = bar_->screen();
    QPoint place = position_;
    if (!screen)
        return place;
    const QRect area = screen->availableGeometry();
    // A further drop-down that runs past the right edge flips to the left of its anchor; a first
    // one is pushed left to end at the edge.
    if (place.x() + menu.width() > area.right() + 1)
        place.setX(parent_ ? anchor_.left() - menu.width() : area.right() + 1 - menu.width());
    // Running past the bottom, a further drop-down is raised to end at the bottom, while a first
    // one opens above its anchor. Example: bottom edge at 767, y 700 and height 100 put it at
    // anchor top - 100.
    if (place.y() + menu.height() > area.bottom() + 1)
        place.setY(parent_ ? area.bottom() + 1 - menu.height() : anchor_.top() - menu.height());
    // Finally it is kept from crossing the left or top edge.
    place.setX(std::max(place.x(), area.left()));
    place.setY(std::max(place.y(), area.top()));
    return place;
}

void TActionPopup::Place()
{
    const QSize menu = MenuSize();
    const QPoint place = PlaceFor(menu);
    // The open join only makes sense where the drop-down hangs right below its title.
    joinWidth_ = place == position_ ? requestedJoinWidth_ : 0;
    // The widget is ShadowSize larger than the menu rect in both directions.
    setGeometry(QRect(place, menu + QSize(XPStyle::ShadowSize, XPStyle::ShadowSize)));
}

void TActionPopup::GrabBackground()
{
    // Taken once, before the drop-down covers the screen: enough for the expanded size too.
    const QSize shadow(XPStyle::ShadowSize, XPStyle::ShadowSize);
    QRect covered(PlaceFor(MenuSize()), MenuSize() + shadow);
    // With a button row the grab also covers the expanded size where it would be placed, and that
    // rect shifted by the growth. Example: 120 high shortened and 300 expanded shift it up by 180,
    // matching the move KeepEntryAt may make.
    if (ExpandButtonRow() >= 0) {
        const QSize expanded = MenuSizeFor(MakeRows(true));
        const QRect below(PlaceFor(expanded), expanded + shadow);
        covered |= below;
        // Expanding under the pointer may move it up by as much as it grows.
        covered |= below.translated(0, MenuSize().height() - expanded.height());
    }
    QScreen *screen = QGuiApplication::screenAt(position_);
    if (!screen && bar_)
        screen = bar_->screen();
    background_ = QPixmap();
    backgroundOrigin_ = covered.topLeft();
    if (screen)
        background_ = screen->grabWindow(0, covered.x() - screen->geometry().x(),
                                         covered.y() - screen->geometry().y(), covered.width(),
                                         covered.height());
}

QPixmap TActionPopup::BackgroundUnderWidget() const
{
    if (background_.isNull())
        return background_;
    // Cuts out the part under the widget's current position, measured from where the grab began;
    // the pixmap is null when nothing was grabbed.
    return background_.copy(QRect(pos() - backgroundOrigin_, size()));
}

void TActionPopup::StartExpandTimer()
{
    // The delayed expand runs only while a button row exists and the bar's delay is positive.
    if (ExpandButtonRow() >= 0 && bar_ && bar_->ExpandDelay() > 0)
        expandTimer_.start(bar_->ExpandDelay());
}

void TActionPopup::ExpandDelayPassed()
{
    // Rebuilding the rows would pull the ground from under an open further drop-down.
    if (child_ && child_->isVisible()) {
        // It waits one more full delay rather than expanding under the open further drop-down.
        StartExpandTimer();
        return;
    }
    Expand();
}

void TActionPopup::ExpandButtonRested()
{
    // Expands only if the button is still highlighted when its rest timer fires.
    if (highlighted_ >= 0 && highlighted_ == ExpandButtonRow())
        Expand();
}

int TActionPopup::ExpandButtonRow() const
{
    for (int row = 0; row < RowCount(); ++row) {
        if (rows_[static_cast<std::size_t>(row)].expandButton)
            return row;
    }
    return -1;
}

bool TActionPopup::IsUnusedRow(int row) const
{
    return row >= 0 && row < RowCount() && rows_[static_cast<std::size_t>(row)].unused;
}

void TActionPopup::Expand(bool byKeyboard)
{
    if (expanded_ || ExpandButtonRow() < 0)
        return;
    // By pointer, the entry under the pointer is remembered by its item index and its global top,
    // for KeepEntryAt once the rows have changed. By keyboard, the first formerly left-out entry
    // takes the highlight.
    int keptIndex = -1;
    int keptTop = 0;
    const int underPointer = pointerInside_ ? RowAt(mapFromGlobal(pointer_)) : -1;
    if (!byKeyboard && underPointer >= 0 && underPointer != ExpandButtonRow()) {
        keptIndex = rows_[static_cast<std::size_t>(underPointer)].index;
        keptTop = mapToGlobal(RowRect(underPointer).topLeft()).y();
    }
    expanded_ = true;
    expandTimer_.stop();
    expandButtonTimer_.stop();
    // Drop-downs opened from the bar afterwards start expanded, as OpensExpanded then returns
    // true.
    if (bar_)
        bar_->SetMenusExpanded(true);
    // The further drop-down closes before the rows are rebuilt, since the row it hangs from may
    // move.
    CloseSubMenu();
    BuildRows();
    // Row numbers change with the rebuild, so the old highlight no longer means anything.
    highlighted_ = -1;
    Place();
    update();
    TAccessibleActionPopup::RowsReplaced(this);
    if (keptIndex >= 0)
        KeepEntryAt(keptIndex, keptTop);
    if (!byKeyboard)
        return;
    for (int row = 0; row < RowCount(); ++row) {
        const Row &entry = rows_[static_cast<std::size_t>(row)];
        if (entry.unused && !entry.separator) {
            SetHighlighted(row);
            return;
        }
    }
}

QRect TActionPopup::AvailableArea() const
{
    QScreen *screen = QGuiApplication::screenAt(position_);
    if (!screen && bar_)
        screen = bar_->screen();
    return screen ? screen->availableGeometry() : QRect();
}

void TActionPopup::KeepEntryAt(int index, int top)
{
    const auto kept = std::find_if(rows_.begin(), rows_.end(), [index](const Row &row) {
        // The button row is skipped, because its index is never set from an item.
        return !row.expandButton && row.index == index;
    });
    if (kept == rows_.end())
        return;
    // Puts the kept row's top at the remembered y, clamped so the whole drop-down stays inside the
    // available area. Example: the row now at 40 within the widget and remembered at screen y 300
    // give a top of 260.
    int newTop = top - kept->rect.top();
    const QRect area = AvailableArea();
    if (area.isValid())
        newTop = std::clamp(newTop, area.top(),
                            std::max(area.top(), area.bottom() + 1 - MenuSize().height()));
    if (newTop != y()) {
        move(x(), newTop);
        // Moved off its title, the drop-down no longer joins it.
        joinWidth_ = 0;
    }
    // The rows moved under the pointer, so the highlight follows the row now beneath it.
    const int row = RowAt(mapFromGlobal(pointer_));
    if (row >= 0)
        SetHighlighted(row);
}

TItemPath TActionPopup::RowPath(int row) const
{
    // The parent's path plus the row's item index; a row out of range gives the parent's own path.
    TItemPath path = path_;
    if (row >= 0 && row < RowCount())
        path.push_back(rows_[static_cast<std::size_t>(row)].index);
    return path;
}

const TActionClientItem *TActionPopup::RowItem(int row) const
{
    // Null for the button row, a row out of range, or an index that no longer fits the parent's
    // items.
    if (row < 0 || row >= RowCount() || rows_[static_cast<std::size_t>(row)].expandButton)
        return nullptr;
    const TActionClientItem *parent = ParentItem();
    if (!parent)
        return nullptr;
    const auto index = static_cast<std::size_t>(rows_[static_cast<std::size_t>(row)].index);
    return index < parent->items.size() ? &parent->items[index] : nullptr;
}

QRect TActionPopup::RowRect(int row) const
{
    return row >= 0 && row < RowCount() ? rows_[static_cast<std::size_t>(row)].rect : QRect();
}

QString TActionPopup::RowCaption(int row) const
{
    return row >= 0 && row < RowCount() ? rows_[static_cast<std::size_t>(row)].caption : QString();
}

QString TActionPopup::RowShortCutText(int row) const
{
    return row >= 0 && row < RowCount() ? rows_[static_cast<std::size_t>(row)].shortCut : QString();
}

int TActionPopup::RowAt(const QPoint &localPos) const
{
    for (int row = 0; row < RowCount(); ++row) {
        if (rows_[static_cast<std::size_t>(row)].rect.contains(localPos))
            return row;
    }
    return -1;
}

void TActionPopup::SetHighlighted(int row)
{
    // Accepts -1 for none, or any row that is not a separator; anything else is ignored.
    if (row < -1 || row >= RowCount() ||
        (row >= 0 && rows_[static_cast<std::size_t>(row)].separator))
        return;
    // Repaints and tells accessibility only on a change, while the rest timer and the hint are
    // seen to on every call.
    if (row != highlighted_) {
        highlighted_ = row;
        update();
        TAccessibleActionPopup::RowFocused(this, row);
    }
    // Any row other than the button, or none, stops the button's rest timer.
    if (row < 0 || row != ExpandButtonRow())
        expandButtonTimer_.stop();
    // An entry without a command leaves the hint as it is.
    const TActionClientItem *item = RowItem(row);
    if (item && item->action && Application)
        Application->SetHint(GetLongHint(item->action->Hint()));
}

void TActionPopup::HighlightFirst()
{
    highlighted_ = -1;
    MoveHighlight(1);
}

void TActionPopup::MoveHighlight(int step)
{
    // Steps from the highlight, wrapping round, skipping separators and trying each row at most
    // once. With none highlighted, step 1 starts at the top and -1 at the bottom. Example: with 5
    // rows, highlight 4 and step 1 go to 0.
    const int count = RowCount();
    int row = highlighted_;
    for (int tried = 0; tried < count; ++tried) {
        if (row < 0)
            row = step > 0 ? 0 : count - 1;
        else
            row = (row + step + count) % count;
        if (!rows_[static_cast<std::size_t>(row)].separator) {
            SetHighlighted(row);
            return;
        }
    }
}

void TActionPopup::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!bar_)
        return;
    const TXPColorMap &colors = bar_->ColorMap();
    const QRect menu = MenuRect();
    // The shadow is drawn from the grabbed background, then the face with its image column and the
    // join gap.
    XPStyle::PaintShadow(painter, menu, BackgroundUnderWidget(), colors);
    XPStyle::PaintMenuFace(painter, menu, ImageColumnWidth(), colors, 0, joinWidth_);
    for (int row = 0; row < RowCount(); ++row)
        PaintRow(painter, row);
}

void TActionPopup::PaintRow(QPainter &painter, int row) const
{
    const Row &entry = rows_[static_cast<std::size_t>(row)];
    const TXPColorMap &colors = bar_->ColorMap();
    // Left-out rows shown after expanding get a different image column.
    if (entry.unused)
        XPStyle::PaintUnusedImageColumn(painter, entry.rect, ImageColumnWidth(), colors);
    if (entry.expandButton) {
        XPStyle::PaintExpandButton(painter, entry.rect.adjusted(1, 0, -1, 0), colors,
                                   row == highlighted_);
        return;
    }
    if (entry.separator) {
        XPStyle::PaintMenuSeparator(painter, entry.rect, TextLeft(), colors);
        return;
    }
    const TActionClientItem *item = RowItem(row);
    if (!item)
        return;
    const bool enabled = item->IsEnabled();
    if (row == highlighted_)
        XPStyle::PaintMenuSelection(painter, entry.rect.adjusted(1, 0, -1, 0), colors);
    if (const TImageList *images = bar_->Images()) {
        // The action's image when there is an action, otherwise the item's own index; it is
        // centred vertically in the row.
        const int index = item->action ? item->action->ImageIndex() : item->imageIndex;
        const QPoint topLeft(Border + ImagePadding,
                             entry.rect.top() + (entry.rect.height() - images->Height()) / 2);
        images->Draw(painter, topLeft, index, enabled);
    }
    painter.setPen(enabled ? colors.fontColor : colors.disabledFontColor);
    // Caption and right-aligned shortcut share one rect that ends RightMargin before the row's
    // end, leaving room for the arrow.
    const QRect text(TextLeft(), entry.rect.top(), entry.rect.right() - TextLeft() - RightMargin,
                     entry.rect.height());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, entry.caption);
    if (!entry.shortCut.isEmpty())
        painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter, entry.shortCut);
    if (item->HasItems()) {
        const QRect arrow(entry.rect.right() - RightMargin + 4, entry.rect.top(), RightMargin - 8,
                          entry.rect.height());
        // The arrow takes the pen's colour, so it greys out along with a disabled caption.
        XPStyle::PaintSubMenuArrow(painter, arrow, painter.pen().color());
    }
}

void TActionPopup::mouseMoveEvent(QMouseEvent *event)
{
    PointerMovedTo(event->globalPosition().toPoint());
}

void TActionPopup::PointerMovedTo(const QPoint &globalPos)
{
    // Remembered for Expand and KeepEntryAt, which need the pointer's last place.
    pointer_ = globalPos;
    pointerInside_ = MenuRectGlobal().contains(globalPos);
    if (pointerInside_) {
        const int row = RowAt(mapFromGlobal(globalPos));
        // A point on the border hits no row and leaves the highlight as it is.
        if (row >= 0)
            HighlightByPointer(row);
        return;
    }
    // The pointer is over a drop-down further up, or over the bar.
    if (parent_)
        parent_->PointerMovedTo(globalPos);
    else if (bar_)
        bar_->PopupPointerMoved(globalPos);
}

void TActionPopup::HighlightByPointer(int row)
{
    if (rows_[static_cast<std::size_t>(row)].separator)
        return;
    // A further drop-down opens or closes only when the highlighted row changes, so moving within
    // one row does not reopen it.
    if (row != highlighted_) {
        SetHighlighted(row);
        const TActionClientItem *item = RowItem(row);
        if (item && item->HasItems())
            OpenSubMenu(row, false);
        else
            CloseSubMenu();
    }
    // The rest starts when the pointer comes onto the button; moving on it goes on resting.
    if (row == ExpandButtonRow() && !expandButtonTimer_.isActive() && bar_ &&
        bar_->ExpandButtonDelay() > 0)
        expandButtonTimer_.start(bar_->ExpandButtonDelay());
}

void TActionPopup::mousePressEvent(QMouseEvent *event)
{
    const QPoint globalPos = event->globalPosition().toPoint();
    for (TActionPopup *popup = this; popup; popup = popup->parent_) {
        // Inside a drop-down of the chain: the release decides.
        if (popup->MenuRectGlobal().contains(globalPos))
            return;
    }
    // As a desktop menu does, a press outside only closes: it reaches nothing below.
    setAttribute(Qt::WA_NoMouseReplay);
    // The press goes to the bar of the root drop-down; when PopupPressedAt takes it, the chain
    // stays open.
    TCustomActionBar *bar = RootPopup()->bar_;
    if (bar && bar->PopupPressedAt(globalPos))
        return;
    CloseChain();
}

void TActionPopup::mouseReleaseEvent(QMouseEvent *event)
{
    ReleasedAt(event->globalPosition().toPoint());
}

void TActionPopup::ReleasedAt(const QPoint &globalPos)
{
    // Walks from this drop-down outwards. The first one containing the point chooses the row
    // there, and a release outside them all does nothing.
    for (TActionPopup *popup = this; popup; popup = popup->parent_) {
        if (popup->MenuRectGlobal().contains(globalPos)) {
            const int row = popup->RowAt(popup->mapFromGlobal(globalPos));
            if (row >= 0)
                popup->ChooseRow(row, false);
            return;
        }
    }
}

void TActionPopup::ChooseRow(int row, bool byKeyboard)
{
    if (row >= 0 && row == ExpandButtonRow()) {
        Expand(byKeyboard);
        return;
    }
    const TActionClientItem *item = RowItem(row);
    if (!item || item->IsSeparator())
        return;
    // An entry with children opens its drop-down instead of running.
    if (item->HasItems()) {
        SetHighlighted(row);
        OpenSubMenu(row, byKeyboard);
        return;
    }
    // A disabled entry runs nothing, and the drop-down stays open.
    if (!item->action || !item->IsEnabled() || !bar_)
        return;
    // The bar receives the full path of the chosen entry from the bar's root item.
    bar_->EntryChosen(RowPath(row));
}

void TActionPopup::keyPressEvent(QKeyEvent *event)
{
    TCustomActionBar *bar = RootPopup()->bar_;
    switch (event->key()) {
    case Qt::Key_Up:
        MoveHighlight(-1);
        break;
    case Qt::Key_Down:
        MoveHighlight(1);
        break;
    case Qt::Key_Home:
        HighlightFirst();
        break;
    case Qt::Key_End:
        highlighted_ = -1;
        MoveHighlight(-1);
        break;
    // Left closes a further drop-down and goes back to its parent; on the first drop-down it moves
    // the bar to the previous title.
    case Qt::Key_Left:
        if (parent_)
            close();
        else if (bar)
            bar->PopupNavigate(-1);
        break;
    // Right opens the highlighted entry's drop-down when it has one, otherwise it moves the bar to
    // the next title.
    case Qt::Key_Right: {
        const TActionClientItem *item = RowItem(highlighted_);
        if (item && item->HasItems())
            OpenSubMenu(highlighted_, true);
        else if (bar)
            bar->PopupNavigate(1);
        break;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (highlighted_ >= 0)
            ChooseRow(highlighted_, true);
        break;
    case Qt::Key_Escape:
        // Only the first drop-down tells the bar about Esc; in a further one Esc just closes that
        // one.
        if (!parent_ && bar)
            bar->PopupEscaped();
        close();
        break;
    // Alt and F10 close the whole chain.
    case Qt::Key_Alt:
    case Qt::Key_F10:
        CloseChain();
        break;
    default:
        // A key that matches no accelerator is left unaccepted, so Qt passes it on.
        if (!ChooseByAccelerator(event->text()))
            event->ignore();
        return;
    }
    event->accept();
}

bool TActionPopup::ChooseByAccelerator(const QString &text)
{
    if (text.size() != 1)
        return false;
    const QChar key = text[0].toLower();
    for (int row = 0; row < RowCount(); ++row) {
        // The first row whose caption's HotKeyOf equals the lowered typed letter is highlighted
        // and chosen as by keyboard.
        if (HotKeyOf(rows_[static_cast<std::size_t>(row)].caption) == key) {
            SetHighlighted(row);
            ChooseRow(row, true);
            return true;
        }
    }
    return false;
}

void TActionPopup::OpenSubMenu(int row, bool byKeyboard)
{
    // With the same path already open, only the keyboard acts again, highlighting its first entry.
    if (child_ && child_->isVisible() && child_->path_ == RowPath(row)) {
        if (byKeyboard)
            child_->HighlightFirst();
        return;
    }
    CloseSubMenu();
    if (!bar_)
        return;
    auto *child = new TActionPopup(bar_, RowPath(row), this);
    child_ = child;
    const QRect rowGlobal(mapToGlobal(RowRect(row).topLeft()), RowRect(row).size());
    // The child opens just right of the row, raised by Border so that its first row lines up with
    // this one. It is anchored to this whole drop-down, so PlaceFor can flip it to the left, and
    // it has no join.
    child->ShowAt(QPoint(rowGlobal.right() + 1, rowGlobal.top() - Border), MenuRectGlobal(), 0);
    if (byKeyboard)
        child->HighlightFirst();
}

void TActionPopup::CloseSubMenu()
{
    if (child_)
        child_->close();
}

void TActionPopup::SubMenuHidden(TActionPopup *child)
{
    // Only the current child clears child_, so a late report from an older child cannot drop a
    // newer one.
    if (child_ == child)
        child_ = nullptr;
}

void TActionPopup::CloseChain()
{
    // From the innermost drop-down outwards, as the pop-ups were opened.
    std::vector<QPointer<TActionPopup>> chain;
    // Collects the chain from the root down through child_ first. A QPointer turns null if closing
    // one drop-down deletes another before its turn.
    for (TActionPopup *popup = RootPopup(); popup; popup = popup->child_)
        chain.emplace_back(popup);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (*it)
            (*it)->close();
    }
}

TActionPopup *TActionPopup::RootPopup()
{
    TActionPopup *root = this;
    while (root->parent_)
        root = root->parent_;
    return root;
}

void TActionPopup::DetachFromBar()
{
    // Clears bar_ down the whole chain, after which every method that checks bar_ leaves the bar
    // alone and paintEvent draws nothing.
    bar_ = nullptr;
    if (child_)
        child_->DetachFromBar();
}

void TActionPopup::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The animation is stopped and its mask removed, so a drop-down shown again is not left
    // half-masked.
    if (unfolding_) {
        unfolding_->stop();
        clearMask();
    }
    expandTimer_.stop();
    expandButtonTimer_.stop();
    CloseSubMenu();
    TAccessibleActionPopup::Hidden(this);
    NotifyHidden();
}

void TActionPopup::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    pointerInside_ = false;
    // Resting means resting on the button, not somewhere outside.
    expandButtonTimer_.stop();
}

void TActionPopup::NotifyHidden()
{
    // Reports once per showing; ShowAt clears the flag again.
    if (hiddenNotified_)
        return;
    hiddenNotified_ = true;
    if (parent_)
        parent_->SubMenuHidden(this);
    else if (bar_)
        bar_->PopupHidden(this);
}
