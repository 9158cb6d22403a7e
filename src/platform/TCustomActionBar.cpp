/*
 * A bar widget that shows the entries of the action-bar item its manager keeps for it. It opens a
 * drop-down for entries that have sub-items and runs the action of the others through the manager.
 * ShownEntries builds the list of entries, each holding its item index, caption and rect.
 * RecreateControls replaces that list and resets the hot and open entry, while RefreshEntries
 * keeps them when the same item indexes remain. popup_ and openEntry_ track the one open drop-down
 * until PopupHidden clears them. ApplyColors merges palette defaults with any colours set
 * explicitly.
 */
#include "TCustomActionBar.h"

#include "AutoHotKeys.h"
#include "FindComponent.h"
#include "TAction.h"
#include "TActionManager.h"
#include "TActionPopup.h"
#include "TImageList.h"

#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>

TCustomActionBar::TCustomActionBar(QWidget *parent)
    : QWidget(parent), colors_(TXPColorMap::FromPalette(palette()))
{
    // Tracking makes mouseMoveEvent arrive without a button held, which is what keeps the hot
    // entry following the cursor.
    setMouseTracking(true);
    // With this attribute Qt does not clear the background first, so painting has to cover the
    // whole bar.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TCustomActionBar::~TCustomActionBar()
{
    // The drop-down must not report back to a bar that is half gone.
    if (popup_) {
        TActionPopup *popup = popup_;
        // Cleared before the drop-down is detached and deleted, so a PopupHidden call made
        // meanwhile no longer matches popup_ and returns early.
        popup_ = nullptr;
        popup->DetachFromBar();
        delete popup;
    }
}

void TCustomActionBar::SetActionManager(TActionManager *manager)
{
    // Without this early return, setting the same manager twice would connect ActionChanged twice
    // and refresh twice per change.
    if (manager == manager_)
        return;
    if (manager_)
        disconnect(manager_, nullptr, this, nullptr);
    manager_ = manager;
    if (!manager)
        return;
    // The name is kept so that Loaded can find the manager by name when none is attached.
    managerName_ = manager->objectName();
    connect(manager, &TActionManager::ActionChanged, this, &TCustomActionBar::RefreshEntries);
}

void TCustomActionBar::SetHighlightColor(const QColor &color)
{
    highlightColor_ = color;
    ApplyColors();
}

void TCustomActionBar::SetUnusedColor(const QColor &color)
{
    unusedColor_ = color;
    ApplyColors();
}

void TCustomActionBar::SetBtnSelectedColor(const QColor &color)
{
    btnSelectedColor_ = color;
    ApplyColors();
}

void TCustomActionBar::ApplyColors()
{
    // The colours are rebuilt from the palette each time, so any override left invalid falls back
    // to the palette's colour, and a palette change keeps only the overrides that were set.
    colors_ = TXPColorMap::FromPalette(palette());
    if (highlightColor_.isValid())
        colors_.highlightColor = highlightColor_;
    if (unusedColor_.isValid())
        colors_.unusedColor = unusedColor_;
    if (btnSelectedColor_.isValid())
        colors_.btnSelectedColor = btnSelectedColor_;
    update();
}

void TCustomActionBar::SetSpacing(int spacing)
{
    // Negative spacing becomes 0, for example -3 gives 0; the rebuild also closes any open
    // drop-down.
    spacing_ = std::max(0, spacing);
    RecreateControls();
}

void TCustomActionBar::SetCaptionOptionsValue(int value)
{
    // Out-of-range values snap to the nearest end of coNone..coAll.
    designCaptionOptions_ =
        static_cast<TCaptionOptions>(std::clamp(value, int(coNone), int(coAll)));
}

const TActionBarItem *TCustomActionBar::Client() const
{
    // Without a manager there is no client, and everything built from it is empty or null.
    return manager_ ? manager_->BarItemFor(*this) : nullptr;
}

TImageList *TCustomActionBar::Images() const
{
    return manager_ ? manager_->Images() : nullptr;
}

void TCustomActionBar::Loaded()
{
    // The manager may have attached the bar already, when it was loaded first.
    if (!manager_ && !managerName_.isEmpty())
        SetActionManager(qobject_cast<TActionManager *>(RequireComponent(this, managerName_)));
}

std::vector<TCustomActionBar::Entry> TCustomActionBar::ShownEntries() const
{
    // entry.index is the item's position in client->items, not in entries. For items [A hidden, B,
    // C], entries 0 and 1 hold indexes 1 and 2.
    std::vector<Entry> entries;
    const TActionBarItem *client = Client();
    if (!client)
        return entries;
    QStringList captions;
    for (int i = 0; i < static_cast<int>(client->items.size()); ++i) {
        const TActionClientItem &item = client->items[static_cast<std::size_t>(i)];
        if (!item.IsShown())
            continue;
        Entry entry;
        entry.index = i;
        entries.push_back(entry);
        // Separators get an empty caption so that captions stays aligned one to one with entries
        // for the copy loop below.
        captions << (item.IsSeparator() ? QString() : item.ShownCaption());
    }
    // Hot keys are assigned over the whole list at once; the copy loop relies on the result having
    // the same count.
    if (client->autoHotKeys)
        captions = WithAutoHotKeys(captions);
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i].caption = captions[static_cast<qsizetype>(i)];
    // Fills each entry's rect before the list is returned.
    LayoutEntries(entries);
    return entries;
}

void TCustomActionBar::RecreateControls()
{
    CloseMenus();
    entries_ = ShownEntries();
    // Old entry numbers may now name other items, so the hot and open state is dropped.
    hotEntry_ = -1;
    openEntry_ = -1;
    updateGeometry();
    update();
}

void TCustomActionBar::RefreshEntries()
{
    std::vector<Entry> entries = ShownEntries();
    // Only item indexes are compared, and the four-iterator form also requires equal lengths. When
    // they match, captions and rects are renewed while the hot entry and any open drop-down
    // survive.
    const bool sameEntries =
        std::equal(entries.begin(), entries.end(), entries_.begin(), entries_.end(),
                   [](const Entry &a, const Entry &b) { return a.index == b.index; });
    if (!sameEntries) {
        RecreateControls();
        return;
    }
    entries_ = std::move(entries);
    updateGeometry();
    update();
}

QRect TCustomActionBar::EntryRect(int entry) const
{
    // An out-of-range entry gives an empty rect.
    if (entry < 0 || entry >= EntryCount())
        return QRect();
    return entries_[static_cast<std::size_t>(entry)].rect;
}

int TCustomActionBar::EntryAt(const QPoint &position) const
{
    // Returns the first entry containing the point; gaps and separators outside every rect give
    // -1.
    for (int entry = 0; entry < EntryCount(); ++entry) {
        if (entries_[static_cast<std::size_t>(entry)].rect.contains(position))
            return entry;
    }
    return -1;
}

const TActionClientItem *TCustomActionBar::EntryItem(int entry) const
{
    const TActionBarItem *client = Client();
    if (!client || entry < 0 || entry >= EntryCount())
        return nullptr;
    // A one-element path names a top-level item of the client.
    return client->Find({entries_[static_cast<std::size_t>(entry)].index});
}

QString TCustomActionBar::EntryCaption(int entry) const
{
    if (entry < 0 || entry >= EntryCount())
        return QString();
    return entries_[static_cast<std::size_t>(entry)].caption;
}

bool TCustomActionBar::IsEntryEnabled(int entry) const
{
    const TActionClientItem *item = EntryItem(entry);
    // Separators never count as enabled.
    return item && !item->IsSeparator() && item->IsEnabled();
}

QString TCustomActionBar::HintAt(const QPoint &localPos) const
{
    const TActionClientItem *item = EntryItem(EntryAt(localPos));
    return item && item->action ? item->action->Hint() : QString();
}

bool TCustomActionBar::OpenByAccelerator(QChar key)
{
    for (int entry = 0; entry < EntryCount(); ++entry) {
        // The first enabled entry in bar order wins, so a letter shared by two entries opens the
        // leftmost one. A disabled match is skipped rather than stopping the search.
        if (HotKeyOf(EntryCaption(entry)) == key.toLower() && IsEntryEnabled(entry)) {
            ActivateEntry(entry, true);
            return true;
        }
    }
    return false;
}

void TCustomActionBar::ActivateEntry(int entry, bool byKeyboard)
{
    const TActionClientItem *item = EntryItem(entry);
    if (!item || item->IsSeparator())
        return;
    // An item with sub-items opens its drop-down even when it also has an action.
    if (item->HasItems())
        OpenPopup(entry, byKeyboard);
    else if (item->action)
        RunEntry({entries_[static_cast<std::size_t>(entry)].index});
}

void TCustomActionBar::OpenPopup(int entry, bool byKeyboard)
{
    // Closing first keeps at most one drop-down chain open from this bar.
    CloseMenus();
    const Entry &opened = entries_[static_cast<std::size_t>(entry)];
    auto *popup = new TActionPopup(this, {opened.index}, nullptr);
    popup_ = popup;
    openEntry_ = entry;
    update();
    // Global anchor: an entry at (10,0), 40x20 on a bar whose origin is at global (100,50), gives
    // (110,50,40x20). Its bottomLeft is (110,69), so the drop-down is placed at (110,70).
    const QRect anchor(mapToGlobal(opened.rect.topLeft()), opened.rect.size());
    popup->ShowAt(anchor.bottomLeft() + QPoint(0, 1), anchor, opened.rect.width());
    // Opening from the keyboard highlights the first row so that keyboard use continues inside the
    // drop-down.
    if (byKeyboard)
        popup->HighlightFirst();
}

void TCustomActionBar::CloseMenus()
{
    if (popup_)
        popup_->CloseChain();
}

void TCustomActionBar::PopupHidden(TActionPopup *popup)
{
    // Reports from a drop-down that is no longer the current one are ignored.
    if (popup_ != popup)
        return;
    popup_ = nullptr;
    openEntry_ = -1;
    // The cursor may have moved while the drop-down held the input, so the hot entry is worked out
    // again.
    SetHotEntry(EntryAt(mapFromGlobal(QCursor::pos())));
    update();
    // Moving to another title opens its drop-down right away; only a menu that stays
    // closed forgets that its drop-downs were expanded.
    QTimer::singleShot(0, this, [this] {
        if (!popup_)
            menusExpanded_ = false;
    });
}

// The bar does nothing with pointer moves over its drop-downs.
void TCustomActionBar::PopupPointerMoved(const QPoint &) {}

// Returns true when the press landed on the bar, so the caller treats it as handled. Pressing the
// open title only closes it; pressing another title that has sub-items switches to it.
bool TCustomActionBar::PopupPressedAt(const QPoint &globalPos)
{
    const QPoint local = mapFromGlobal(globalPos);
    if (!rect().contains(local))
        return false;
    const int entry = EntryAt(local);
    // Read before CloseMenus, which may reset openEntry_ through PopupHidden.
    const bool sameEntry = entry == openEntry_;
    CloseMenus();
    if (entry >= 0 && !sameEntry) {
        const TActionClientItem *item = EntryItem(entry);
        if (item && item->HasItems())
            OpenPopup(entry, false);
    }
    return true;
}

void TCustomActionBar::PopupNavigate(int) {}

void TCustomActionBar::EntryChosen(const TItemPath &path)
{
    CloseMenus();
    // The command runs once the menus are gone and their events are done with.
    QMetaObject::invokeMethod(
        this, [this, path] { RunEntry(path); }, Qt::QueuedConnection);
}

void TCustomActionBar::RunEntry(const TItemPath &path)
{
    // Without a manager, choosing an entry does nothing.
    if (manager_)
        manager_->ExecuteItem(*this, path);
}

void TCustomActionBar::DrawEntryImage(QPainter &painter, const QRect &area,
                                      const TActionClientItem &item) const
{
    const TImageList *images = Images();
    if (!images)
        return;
    // The action's image index takes precedence over the item's own.
    const int index = item.action ? item.action->ImageIndex() : item.imageIndex;
    // Centred with integer division: a 24x24 area at (0,0) with 16x16 images gives (4,4). An odd
    // leftover rounds toward the top-left.
    const QPoint topLeft(area.left() + (area.width() - images->Width()) / 2,
                         area.top() + (area.height() - images->Height()) / 2);
    images->Draw(painter, topLeft, index, item.IsEnabled());
}

void TCustomActionBar::SetHotEntry(int entry)
{
    // Repaints only when the hot entry actually changes.
    if (entry == hotEntry_)
        return;
    hotEntry_ = entry;
    update();
}

void TCustomActionBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A new font changes entry sizes, so the entries are fully rebuilt, which also closes any open
    // drop-down.
    if (event->type() == QEvent::FontChange)
        RecreateControls();
    if (event->type() == QEvent::PaletteChange)
        ApplyColors();
}

void TCustomActionBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only the rects are laid out again; the hot and open entries and any drop-down stay.
    LayoutEntries(entries_);
}

void TCustomActionBar::mouseMoveEvent(QMouseEvent *event)
{
    SetHotEntry(EntryAt(event->position().toPoint()));
}

void TCustomActionBar::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // Leaving the bar clears the hot entry.
    SetHotEntry(-1);
}
