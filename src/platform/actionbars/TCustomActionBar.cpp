/*
 * Shared behaviour of the action bars: builds the shown entries from the manager's arrangement for
 * this bar, tracks which entry is hot, pressed or has its drop-down open, opens TActionPopup
 * drop-downs, runs commands through the manager, and handles drag and drop of entries while
 * customizing. Subclasses fill in LayoutEntries, PaintEntry and EntriesLaidOut; ShownEntries calls
 * the first, and RecreateControls and RefreshEntries call the last. An entry number is a position
 * in entries_, while Entry::index is a position in the arrangement's full item list; paths into
 * the arrangement are built from the latter. Drops and drags-off edit a copy of the manager's
 * bars, and SetActionBars writes that copy back.
 */
#include "platform/actionbars/TCustomActionBar.h"

#include "platform/actionbars/TAccessibleActionBar.h"
#include "platform/actionbars/TActionPopup.h"
#include "platform/actionbars/TDropDownDragger.h"
#include "platform/actions/ArrangementEdit.h"
#include "platform/actions/AutoHotKeys.h"
#include "platform/actions/TAction.h"
#include "platform/actions/TActionManager.h"
#include "platform/controls/TImageList.h"
#include "platform/kernel/FindComponent.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDropEvent>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>

namespace {
// Width of the insertion mark between entries.
constexpr int MarkWidth = 2;

int PictureIndex(const TActionClientItem &item)
{
    // The action's image takes precedence; only an item without an action uses its own image
    // index.
    return item.action ? item.action->ImageIndex() : item.imageIndex;
}
} // namespace

TCustomActionBar::TCustomActionBar(QWidget *parent)
    : QWidget(parent), colors_(TXPColorMap::FromPalette(palette()))
{
    // Mouse tracking lets the hot entry follow the pointer with no button held.
    setMouseTracking(true);
    // paintEvent always fills the whole bar face first, so nothing underneath needs painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAcceptDrops(true);
    dropDownDragger_ = new TDropDownDragger(*this);
    TAccessibleActionBar::Install();
}

TCustomActionBar::~TCustomActionBar()
{
    // The drop-down must not report back to a bar that is half gone.
    if (popup_) {
        // popup_ is cleared before the drop-down is detached and deleted. If it reports hiding
        // while being deleted, PopupHidden sees it is no longer popup_ and does nothing.
        TActionPopup *popup = popup_;
        popup_ = nullptr;
        popup->DetachFromBar();
        delete popup;
    }
}

void TCustomActionBar::SetActionManager(TActionManager *manager)
{
    if (manager == manager_)
        return;
    // Drops every connection from the old manager to this bar before the new one is connected to
    // RefreshEntries.
    if (manager_)
        disconnect(manager_, nullptr, this, nullptr);
    manager_ = manager;
    if (!manager)
        return;
    // The name is kept so that Loaded can look the manager up again.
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
    // The map is rebuilt from the palette each time, and only the overrides that hold a valid
    // colour replace palette values. An invalid QColor therefore means the palette's colour is
    // used.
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
    // A negative spacing is held at 0, and the entries are laid out again.
    spacing_ = std::max(0, spacing);
    RecreateControls();
}

void TCustomActionBar::SetCaptionOptionsValue(int value)
{
    // Out-of-range values are clamped, so 99 becomes coAll and -1 becomes coNone.
    designCaptionOptions_ =
        static_cast<TCaptionOptions>(std::clamp(value, int(coNone), int(coAll)));
}

const TActionBarItem *TCustomActionBar::Client() const
{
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
    std::vector<Entry> entries;
    const TActionBarItem *client = Client();
    if (!client)
        return entries;
    // Captions are gathered in step with entries, with an empty caption for each separator.
    // Caption i is later given to entry i, so the list returned by WithAutoHotKeys must keep the
    // same order and length.
    QStringList captions;
    for (int i = 0; i < static_cast<int>(client->items.size()); ++i) {
        const TActionClientItem &item = client->items[static_cast<std::size_t>(i)];
        if (!item.IsShown())
            continue;
        Entry entry;
        // The index counts every item in the client's list, including hidden ones that are skipped
        // here.
        entry.index = i;
        entries.push_back(entry);
        captions << (item.IsSeparator() ? QString() : item.ShownCaption());
    }
    if (client->autoHotKeys)
        captions = WithAutoHotKeys(captions);
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i].caption = captions[static_cast<qsizetype>(i)];
    LayoutEntries(entries);
    return entries;
}

void TCustomActionBar::RecreateControls()
{
    // Menus are closed first because the open drop-down is tied to an entry number that the new
    // list may no longer mean.
    CloseMenus();
    entries_ = ShownEntries();
    openEntry_ = -1;
    dragEntry_ = -1;
    SetHotEntry(-1);
    updateGeometry();
    update();
    // This runs after the new entries are in place, so a subclass can size itself from their
    // rectangles.
    EntriesLaidOut();
    TAccessibleActionBar::EntriesReplaced(this);
}

void TCustomActionBar::RefreshEntries()
{
    std::vector<Entry> entries = ShownEntries();
    // Only the sequence of indices is compared. If the same items are shown but a caption or state
    // changed, the hot and open entries are kept; otherwise everything is rebuilt and the menus
    // are closed.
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
    EntriesLaidOut();
}

QRect TCustomActionBar::EntryRect(int entry) const
{
    if (entry < 0 || entry >= EntryCount())
        return QRect();
    return entries_[static_cast<std::size_t>(entry)].rect;
}

int TCustomActionBar::EntryAt(const QPoint &position) const
{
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
        // The caption's hotkey is compared with the lowercased key. The first enabled entry that
        // matches wins.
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
    // An entry with sub-items opens its drop-down. An entry without sub-items runs its command if
    // it has one; otherwise nothing happens.
    if (item->HasItems())
        OpenPopup(entry, byKeyboard);
    else if (item->action)
        RunEntry({entries_[static_cast<std::size_t>(entry)].index});
}

void TCustomActionBar::OpenPopup(int entry, bool byKeyboard)
{
    // The flag tells PopupHidden that the old drop-down is being replaced, so it skips resetting
    // the hot entry and calling DropDownClosed.
    replacingPopup_ = true;
    CloseMenus();
    replacingPopup_ = false;
    const Entry &opened = entries_[static_cast<std::size_t>(entry)];
    auto *popup = new TActionPopup(this, {opened.index}, nullptr);
    dropDownDragger_->Watch(popup);
    popup_ = popup;
    openEntry_ = entry;
    update();
    const QRect anchor(mapToGlobal(opened.rect.topLeft()), opened.rect.size());
    // Example: an entry at global (140,100) sized 50x22 has bottomLeft (140,121), so the drop-down
    // opens at (140,122). The 50-pixel top edge stays open towards the title.
    popup->ShowAt(anchor.bottomLeft() + QPoint(0, 1), anchor, opened.rect.width());
    TAccessibleActionBar::EntryExpandedChanged(this, entry);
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
    const int closed = openEntry_;
    openEntry_ = -1;
    TAccessibleActionBar::EntryExpandedChanged(this, closed);
    update();
    // Another drop-down opening in its place keeps the highlight where it is going.
    if (replacingPopup_)
        return;
    SetHotEntry(EntryAt(mapFromGlobal(QCursor::pos())));
    DropDownClosed(closed);
    // Moving to another title opens its drop-down right away; only a menu that stays
    // closed forgets that its drop-downs were expanded.
    QTimer::singleShot(0, this, [this] {
        if (!popup_)
            menusExpanded_ = false;
    });
}

void TCustomActionBar::PopupPointerMoved(const QPoint &) {}

bool TCustomActionBar::PopupPressedAt(const QPoint &globalPos)
{
    const QPoint local = mapFromGlobal(globalPos);
    // A press outside the bar is left for the drop-down to handle.
    if (!rect().contains(local))
        return false;
    const int entry = EntryAt(local);
    const bool sameEntry = entry == openEntry_;
    // Pressing the title whose drop-down is open only closes it. Pressing another title closes the
    // menus and opens that title's drop-down.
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

bool TCustomActionBar::OpensDropDown(int entry) const
{
    const TActionClientItem *item = EntryItem(entry);
    return item && item->HasItems();
}

void TCustomActionBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    XPStyle::PaintBarFace(painter, rect(), colors_);
    for (int entry = 0; entry < EntryCount(); ++entry) {
        const TActionClientItem *item = EntryItem(entry);
        if (!item)
            continue;
        if (item->IsSeparator())
            XPStyle::PaintVerticalSeparator(painter, EntryRect(entry), colors_);
        else
            PaintEntry(painter, entry, *item);
    }
    PaintInsertionMark(painter);
}

void TCustomActionBar::mousePressEvent(QMouseEvent *event)
{
    // While customizing, the press only records a possible drag.
    if (CustomizingPress(event) || event->button() != Qt::LeftButton)
        return;
    const int entry = EntryAt(event->position().toPoint());
    // A greyed entry takes no clicks.
    if (!IsEntryEnabled(entry))
        return;
    if (OpensDropDown(entry)) {
        DropDownEntryPressed(entry);
        return;
    }
    pressedEntry_ = entry;
    update();
}

void TCustomActionBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (CustomizingRelease(event) || event->button() != Qt::LeftButton || pressedEntry_ < 0)
        return;
    const int pressed = pressedEntry_;
    pressedEntry_ = -1;
    update();
    // The command runs only if the button is released over the entry it was pressed on, so sliding
    // off cancels the click.
    if (EntryAt(event->position().toPoint()) == pressed && IsEntryEnabled(pressed))
        ActivateEntry(pressed, false);
}

void TCustomActionBar::RunEntry(const TItemPath &path)
{
    if (manager_)
        manager_->ExecuteItem(*this, path);
}

bool TCustomActionBar::HasPicture(const TActionClientItem &item) const
{
    const TImageList *images = Images();
    const int index = PictureIndex(item);
    return images && !item.IsSeparator() && index >= 0 && index < images->Count();
}

QSize TCustomActionBar::ImageSize() const
{
    const TImageList *images = Images();
    const QSize size = images ? images->Size() : QSize(16, 16);
    const TActionBarItem *client = Client();
    // Large pictures are twice the size: drawn so, or the small ones with doubled pixels.
    if (client && !client->smallIcons && CanShowLargeIcons())
        return size * 2;
    return size;
}

bool TCustomActionBar::ShowsCaption(const TActionClientItem &item) const
{
    // An entry without a picture always shows its caption, whatever the options say.
    if (!HasPicture(item))
        return true;
    const TActionBarItem *client = Client();
    switch (client ? client->captionOptions : coNone) {
    case coAll:
        return true;
    case coSelective:
        return item.showCaption;
    default:
        return false;
    }
}

void TCustomActionBar::DrawEntryImage(QPainter &painter, const QRect &area,
                                      const TActionClientItem &item) const
{
    if (!HasPicture(item))
        return;
    const TImageList *images = Images();
    const int index = PictureIndex(item);
    const QSize size = ImageSize();
    const QPoint topLeft(area.left() + (area.width() - size.width()) / 2,
                         area.top() + (area.height() - size.height()) / 2);
    // Pictures at the list's own size are drawn directly; a doubled size goes through DrawLarge.
    if (size == images->Size())
        images->Draw(painter, topLeft, index, item.IsEnabled());
    else
        images->DrawLarge(painter, topLeft, index, item.IsEnabled());
}

void TCustomActionBar::SetHotEntry(int entry)
{
    // HotEntryChanged fires only when the hot entry actually changes.
    if (entry == hotEntry_)
        return;
    hotEntry_ = entry;
    update();
    HotEntryChanged();
}

bool TCustomActionBar::event(QEvent *event)
{
    // The base class handles the event first; the manager hears about the show or hide afterwards.
    const bool handled = QWidget::event(event);
    // Shown or hidden on its own (not with its window): whoever did it, the arrangement
    // must say the same.
    const QEvent::Type type = event->type();
    if ((type == QEvent::ShowToParent || type == QEvent::HideToParent) && manager_)
        manager_->BarShownOrHidden(*this);
    return handled;
}

void TCustomActionBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Entry widths depend on font metrics, so the entries are rebuilt.
    if (event->type() == QEvent::FontChange)
        RecreateControls();
    if (event->type() == QEvent::PaletteChange)
        ApplyColors();
}

void TCustomActionBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The existing entries are laid out again in place; the toolbar's vertical centring, for
    // instance, depends on the height.
    LayoutEntries(entries_);
}

void TCustomActionBar::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint position = event->position().toPoint();
    // A drag starts only after the left button has moved startDragDistance from the press.
    // dragEntry_ is cleared, so one press gives at most one drag.
    if (dragEntry_ >= 0 && (event->buttons() & Qt::LeftButton) &&
        (position - dragStart_).manhattanLength() >= QApplication::startDragDistance()) {
        const int entry = dragEntry_;
        dragEntry_ = -1;
        if (Customizing()) {
            DragEntry(entry);
            return;
        }
    }
    SetHotEntry(EntryAt(position));
}

bool TCustomActionBar::Customizing() const
{
    return manager_ && manager_->Customizing();
}

bool TCustomActionBar::CustomizingPress(QMouseEvent *event)
{
    if (!Customizing())
        return false;
    // A title opens its drop-down on release, so that pressing it can start a drag.
    dragEntry_ = event->button() == Qt::LeftButton ? EntryAt(event->position().toPoint()) : -1;
    dragStart_ = event->position().toPoint();
    return true;
}

bool TCustomActionBar::CustomizingRelease(QMouseEvent *event)
{
    if (!Customizing())
        return false;
    const int pressed = dragEntry_;
    dragEntry_ = -1;
    if (event->button() != Qt::LeftButton || pressed < 0)
        return true;
    const TActionClientItem *item = EntryItem(pressed);
    // The drop-down opens only when the button is released over the same title that was pressed.
    if (EntryAt(event->position().toPoint()) == pressed && item && item->HasItems())
        OpenPopup(pressed, false);
    return true;
}

void TCustomActionBar::DragEntry(int entry)
{
    DragItem({entries_[static_cast<std::size_t>(entry)].index});
}

QPixmap TCustomActionBar::DragPictureOf(const TItemPath &path) const
{
    const TActionBarItem *client = Client();
    const TActionClientItem *item = client ? client->Find(path) : nullptr;
    QPixmap picture;
    QString caption;
    if (item && !item->IsSeparator()) {
        if (HasPicture(*item))
            picture = Images()->Pixmap(PictureIndex(*item));
        caption = StripHotKey(item->ShownCaption());
    }
    return XPStyle::DragPicture(picture, caption, font(), colors_);
}

void TCustomActionBar::DragItem(const TItemPath &path)
{
    const QPixmap picture = DragPictureOf(path);
    CloseMenus();
    TActionDragData data;
    data.kind = TDragKind::BarEntry;
    data.barName = objectName();
    data.path = path;
    auto *drag = new QDrag(this);
    drag->setMimeData(data.ToMimeData());
    drag->setPixmap(picture);
    drag->setHotSpot(QPoint(0, 0));
    // This cursor shows while the pointer is over places that refuse the drop.
    drag->setDragCursor(XPStyle::RemovalCursor(), Qt::IgnoreAction);
    emit EntryDragStarted(data);
    // exec blocks until the drag ends.
    const Qt::DropAction result = drag->exec(Qt::MoveAction);
    // Each drag is done with once it ends; the bar would otherwise gather them.
    drag->deleteLater();
    // Let go where nothing takes it, the entry leaves the bar; Esc (the button still
    // down) leaves it where it was.
    if (result == Qt::IgnoreAction && !(QGuiApplication::mouseButtons() & Qt::LeftButton))
        EntryDraggedOff(path);
}

bool TCustomActionBar::IsTitle(int index) const
{
    const TActionBarItem *client = Client();
    const TActionClientItem *item = client ? client->Find({index}) : nullptr;
    return item && !item->action && !item->IsSeparator();
}

TItemPath TCustomActionBar::DropPlaceAt(const QPoint &position) const
{
    const TActionBarItem *client = Client();
    if (!client)
        return {};
    for (const Entry &entry : entries_) {
        const QRect &area = entry.rect;
        // A title takes drops into its drop-down over its middle half.
        const bool title = IsTitle(entry.index);
        // Example: a title at x 40, 48 wide, has before = 12 and area.right() = 87. x < 52 drops
        // before it, x from 52 up to 74 drops at the end of its drop-down, and anything further
        // right goes to the next entry's test.
        const int before = title ? area.width() / 4 : area.width() / 2;
        if (position.x() < area.left() + before)
            return {entry.index};
        if (title && position.x() < area.right() - area.width() / 4) {
            const int count = static_cast<int>(client->Find({entry.index})->items.size());
            return {entry.index, count};
        }
    }
    // Past every entry, the place follows the last shown entry, or the end of the list when none
    // are shown.
    return {entries_.empty() ? static_cast<int>(client->items.size()) : entries_.back().index + 1};
}

bool TCustomActionBar::DropOn(const TActionDragData &data, const TItemPath &where)
{
    if (!manager_ || where.empty())
        return false;
    TActionBars bars = manager_->ActionBars();
    if (!DropEntry(bars, data, objectName(), where, manager_->Actions()))
        return false;
    manager_->SetActionBars(bars);
    return true;
}

bool TCustomActionBar::EntryDraggedOff(const TItemPath &path)
{
    if (!manager_)
        return false;
    TActionBars bars = manager_->ActionBars();
    if (!RemoveEntry(bars, objectName(), path))
        return false;
    manager_->SetActionBars(bars);
    return true;
}

void TCustomActionBar::SetDropPlace(const TItemPath &place)
{
    if (place == dropPlace_)
        return;
    dropPlace_ = place;
    update();
}

QRect TCustomActionBar::InsertionMarkRect() const
{
    if (dropPlace_.empty())
        return QRect();
    // Finds the first shown entry at or after the drop index. A drop into a title's drop-down
    // marks that whole title.
    const auto at = std::find_if(entries_.begin(), entries_.end(), [this](const Entry &entry) {
        return entry.index >= dropPlace_.front();
    });
    if (dropPlace_.size() > 1 && at != entries_.end())
        return at->rect;
    // The mark runs from the top to the bottom of the first entry's rectangle, or nearly the bar's
    // full height when there are no entries.
    const int top = entries_.empty() ? 1 : entries_.front().rect.top();
    const int bottom = entries_.empty() ? height() - 2 : entries_.front().rect.bottom();
    int x = 1;
    if (at != entries_.end())
        x = at->rect.left();
    else if (!entries_.empty())
        x = entries_.back().rect.right() + 1;
    return QRect(QPoint(std::max(0, x - MarkWidth / 2), top), QPoint(x + MarkWidth / 2, bottom));
}

void TCustomActionBar::PaintInsertionMark(QPainter &painter) const
{
    const QRect mark = InsertionMarkRect();
    if (mark.isNull())
        return;
    const QColor color = ColorMap().fontColor;
    if (dropPlace_.size() > 1) {
        // Into a title's drop-down: the title is framed.
        painter.setPen(QPen(color, MarkWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(mark.adjusted(1, 1, -1, -1));
        return;
    }
    painter.fillRect(mark, color);
    // Short bars across both ends, as an I-beam.
    painter.fillRect(QRect(mark.left() - 2, mark.top(), mark.width() + 4, MarkWidth), color);
    painter.fillRect(
        QRect(mark.left() - 2, mark.bottom() - MarkWidth + 1, mark.width() + 4, MarkWidth), color);
}

bool TCustomActionBar::AcceptDrag(QDropEvent *event)
{
    // Only entry drag data is taken, and only while customizing. Entries from a bar are moved;
    // anything else is copied.
    const std::optional<TActionDragData> data = TActionDragData::FromMimeData(event->mimeData());
    if (!Customizing() || !data) {
        event->ignore();
        return false;
    }
    const Qt::DropAction action =
        data->kind == TDragKind::BarEntry ? Qt::MoveAction : Qt::CopyAction;
    if (!(event->possibleActions() & action)) {
        event->ignore();
        return false;
    }
    event->setDropAction(action);
    event->accept();
    return true;
}

void TCustomActionBar::dragEnterEvent(QDragEnterEvent *event)
{
    if (AcceptDrag(event)) {
        // Menus are closed so that an open drop-down does not cover the bar while a drop target is
        // chosen.
        CloseMenus();
        SetDropPlace(DropPlaceAt(event->position().toPoint()));
    }
}

void TCustomActionBar::dragMoveEvent(QDragMoveEvent *event)
{
    // Each move chooses the place again; a refused move clears the mark.
    SetDropPlace(AcceptDrag(event) ? DropPlaceAt(event->position().toPoint()) : TItemPath());
}

void TCustomActionBar::dragLeaveEvent(QDragLeaveEvent *event)
{
    QWidget::dragLeaveEvent(event);
    SetDropPlace({});
}

void TCustomActionBar::dropEvent(QDropEvent *event)
{
    // The mark is cleared first, whether or not the drop is taken.
    SetDropPlace({});
    if (!AcceptDrag(event))
        return;
    // Taken even when nothing changes (an entry let go where it was), so that the bar it
    // came from keeps it.
    DropOn(*TActionDragData::FromMimeData(event->mimeData()),
           DropPlaceAt(event->position().toPoint()));
}

void TCustomActionBar::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // With the pointer gone, no entry stays hot.
    SetHotEntry(-1);
}
