/*
 * Builds the menu bar on TCustomActionBar: it lays out and paints the titles, and opens or
 * switches drop-downs as the pointer or Left and Right move. It also runs a keyboard mode. An
 * application-wide event filter sees Alt and F10 before the focused widget does. EnterKeyboardMode
 * remembers the focused widget in focusBefore_, takes the focus and highlights the first enabled
 * title. LeaveKeyboardMode gives the focus back and resets the flags. keyboardMode_, altAlone_ and
 * escaped_ are shared by the handlers: escaped_, set through PopupEscaped, decides in
 * DropDownClosed whether the mode outlives a closing drop-down. Accessibility is told of each
 * change of mode and of highlighted title.
 */
#include "platform/actionbars/TActionMainMenuBar.h"

#include "platform/actionbars/TAccessibleActionBar.h"
#include "platform/actions/AutoHotKeys.h"
#include "platform/actions/TAction.h"
#include "platform/kernel/TApplication.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QPainter>

namespace {
// Sizes in pixels. A title without a picture gets TitlePadding on both sides of its caption; a
// title with a picture gets it only to the right of the caption.
constexpr int LeftMargin = 2;
constexpr int TitlePadding = 7;
constexpr int SeparatorWidth = 6;
// Room beside a picture.
constexpr int PicturePadding = 3;
} // namespace

TActionMainMenuBar::TActionMainMenuBar(QWidget *parent) : TCustomActionBar(parent)
{
    SetDesignCaptionOptions(coAll);
    // Alt and F10 go to whatever has the focus: the bar hears them on their way.
    qApp->installEventFilter(this);
}

QSize TActionMainMenuBar::sizeHint() const
{
    // Adds up the laid-out entry widths, each followed by Spacing(). The height is the font's line
    // height plus 10.
    int width = LeftMargin;
    for (int entry = 0; entry < EntryCount(); ++entry)
        width += EntryRect(entry).width() + Spacing();
    return QSize(width, fontMetrics().height() + 10);
}

void TActionMainMenuBar::LayoutEntries(std::vector<Entry> &entries) const
{
    // Places the entries left to right from LeftMargin, one pixel below the top and two pixels
    // shorter than the bar. Example: a 16-pixel image and a caption 40 pixels wide give 22 + 40 +
    // 7 = 69; the same caption without a picture gives 40 + 14 = 54.
    const QFontMetrics metrics = fontMetrics();
    const int pictureWidth = ImageSize().width() + 2 * PicturePadding;
    int x = LeftMargin;
    for (Entry &entry : entries) {
        const TActionClientItem *item = Client() ? Client()->Find({entry.index}) : nullptr;
        // A separator, or an entry whose item cannot be found, takes SeparatorWidth. A shown entry
        // with neither picture nor caption ends up 0 wide.
        int width = SeparatorWidth;
        if (item && !item->IsSeparator()) {
            const bool picture = HasPicture(*item);
            width = picture ? pictureWidth : 0;
            if (ShowsCaption(*item))
                width += metrics.horizontalAdvance(StripHotKey(entry.caption)) +
                         (picture ? TitlePadding : 2 * TitlePadding);
        }
        // On a bar less than two pixels tall the height stays at 0 rather than going negative.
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
    // Pressing the title whose drop-down is open closes the menus. Any other title opens its own
    // drop-down with false as the second argument, unlike the keyboard path in PickByKeyboard.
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
    // The open title is painted as joined to its drop-down. A hot or pressed frame appears only on
    // an enabled title, and only while no drop-down is open.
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
    // Without a picture the caption is centred in the whole entry; with one it starts right after
    // the picture column.
    const int align = HasPicture(item) ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter;
    painter.drawText(text, align | Qt::TextShowMnemonic, EntryCaption(entry));
}

void TActionMainMenuBar::PopupPointerMoved(const QPoint &globalPos)
{
    const int entry = EntryAt(mapFromGlobal(globalPos));
    // Pointer moves over the bar, passed on from an open drop-down, switch to a different enabled
    // title that has a drop-down. Moving over the open title or over a plain command does nothing.
    if (entry >= 0 && entry != OpenEntry() && OpensDropDown(entry) && IsEntryEnabled(entry))
        OpenPopup(entry, false);
}

void TActionMainMenuBar::PopupNavigate(int step)
{
    const int count = EntryCount();
    // Does nothing when there are no entries or when no drop-down is open.
    if (count == 0 || OpenEntry() < 0)
        return;
    int entry = OpenEntry();
    // Goes round from the open title until it finds an enabled title with a drop-down, trying each
    // title at most once. Example: with 4 titles and step -1 from title 0, it tries 3, 2, 1 and
    // finally 0.
    for (int tried = 0; tried < count; ++tried) {
        // Adding count keeps the sum from going negative for step -1, which would make % give a
        // negative index.
        entry = (entry + step + count) % count;
        if (OpensDropDown(entry) && IsEntryEnabled(entry)) {
            // Coming back round to the open title means it is the only candidate, so it stays
            // open.
            if (entry == OpenEntry())
                return;
            // In keyboard mode the highlight follows the newly opened title, so that Esc returns
            // to that title.
            if (keyboardMode_)
                SetHotEntry(entry);
            OpenPopup(entry, true);
            return;
        }
    }
}

void TActionMainMenuBar::PopupEscaped()
{
    // Records the Esc only in keyboard mode. DropDownClosed then keeps the title highlighted
    // instead of ending the mode.
    escaped_ = keyboardMode_;
}

void TActionMainMenuBar::RecreateControls()
{
    // The highlighted title may be gone.
    LeaveKeyboardMode();
    TCustomActionBar::RecreateControls();
}

bool TActionMainMenuBar::CanTakeKeyboard() const
{
    // The keyboard can be taken only while the bar is visible and enabled, no popup is active, and
    // any modal widget is the bar's own window.
    const QWidget *modal = QApplication::activeModalWidget();
    return isVisible() && isEnabled() && !QApplication::activePopupWidget() &&
           (!modal || modal == window());
}

int TActionMainMenuBar::NextPickableEntry(int entry, int step) const
{
    const int count = EntryCount();
    for (int tried = 0; tried < count; ++tried) {
        // A start of -1 lies before either end: step 1 begins at entry 0, step -1 at the last
        // entry. Example with 3 entries: (-1, -1) tries 2 first, and (2, 1) wraps round to 0. The
        // result is -1 with no entries or none enabled.
        entry = entry < 0 ? (step > 0 ? 0 : count - 1) : (entry + step + count) % count;
        if (IsEntryEnabled(entry))
            return entry;
    }
    return -1;
}

bool TActionMainMenuBar::EnterKeyboardMode()
{
    if (keyboardMode_)
        return true;
    const int first = NextPickableEntry(-1, 1);
    // Fails before any state changes, so a refused Alt or F10 leaves everything as it was.
    if (first < 0 || !CanTakeKeyboard())
        return false;
    QWidget *focused = QApplication::focusWidget();
    // Only a widget in the bar's own window is remembered, so leaving the mode never moves the
    // focus into another window.
    focusBefore_ = focused && focused->window() == window() ? focused : nullptr;
    keyboardMode_ = true;
    escaped_ = false;
    setFocus(Qt::MenuBarFocusReason);
    // Accessibility hears of the mode before the highlighted title is reported.
    TAccessibleActionBar::MenuModeChanged(this, true);
    // When the first title is already hot, HotEntryChanged is called directly, so the hint and the
    // accessible focus are set for the mode either way.
    if (HotEntry() == first)
        HotEntryChanged();
    else
        SetHotEntry(first);
    return true;
}

void TActionMainMenuBar::LeaveKeyboardMode()
{
    // Cleared even outside the mode, so an Alt release still pending after this call cannot toggle
    // the mode.
    altAlone_ = false;
    if (!keyboardMode_)
        return;
    keyboardMode_ = false;
    escaped_ = false;
    // Back under the pointer's control, the hot title is whichever one the pointer is over, or
    // none.
    SetHotEntry(underMouse() ? EntryAt(mapFromGlobal(QCursor::pos())) : -1);
    // The focus is moved only if the bar still holds it. The remembered widget gets it back while
    // it is visible and enabled; otherwise the focus is cleared. focusBefore_ is a QPointer, so a
    // widget deleted meanwhile reads as null.
    if (hasFocus()) {
        if (focusBefore_ && focusBefore_->isVisible() && focusBefore_->isEnabled())
            focusBefore_->setFocus(Qt::MenuBarFocusReason);
        else
            clearFocus();
    }
    focusBefore_ = nullptr;
    TAccessibleActionBar::MenuModeChanged(this, false);
}

void TActionMainMenuBar::ToggleKeyboardMode()
{
    if (keyboardMode_)
        LeaveKeyboardMode();
    else
        EnterKeyboardMode();
}

void TActionMainMenuBar::HotEntryChanged()
{
    // Outside keyboard mode nothing is reported from here.
    if (!keyboardMode_)
        return;
    // As for the pointer: the entry's command's hint, or none for a title.
    const TActionClientItem *item = EntryItem(HotEntry());
    if (Application)
        Application->SetHint(item && item->action ? GetLongHint(item->action->Hint()) : QString());
    TAccessibleActionBar::EntryFocused(this, HotEntry());
}

void TActionMainMenuBar::DropDownClosed(int entry)
{
    // In keyboard mode, a drop-down closed by anything but Esc ends the mode. After Esc the mode
    // goes on with that title highlighted, and escaped_ is cleared so the next closing is judged
    // afresh.
    if (!keyboardMode_)
        return;
    if (!escaped_) {
        LeaveKeyboardMode();
        return;
    }
    escaped_ = false;
    if (HotEntry() == entry)
        HotEntryChanged();
    else
        SetHotEntry(entry);
}

void TActionMainMenuBar::PickByKeyboard(int entry)
{
    if (entry < 0 || !IsEntryEnabled(entry))
        return;
    // A title with a drop-down becomes hot and opens it for the keyboard, and the mode goes on.
    if (OpensDropDown(entry)) {
        SetHotEntry(entry);
        OpenPopup(entry, true);
        return;
    }
    // A command on the bar itself: the mode ends before it runs, so that it finds the focus
    // where the user left it.
    LeaveKeyboardMode();
    PickEntry(entry);
}

int TActionMainMenuBar::EntryWithAccelerator(const QString &text) const
{
    // Only text of exactly one character is tried. It is lowered before the comparison, and the
    // first enabled title whose caption's HotKeyOf matches it wins.
    if (text.size() != 1)
        return -1;
    const QChar key = text[0].toLower();
    for (int entry = 0; entry < EntryCount(); ++entry) {
        if (HotKeyOf(EntryCaption(entry)) == key && IsEntryEnabled(entry))
            return entry;
    }
    return -1;
}

void TActionMainMenuBar::keyPressEvent(QKeyEvent *event)
{
    if (!keyboardMode_) {
        TCustomActionBar::keyPressEvent(event);
        return;
    }
    // Every key stays with the menu while it has the keyboard.
    event->accept();
    // Left and Right move and wrap round. Home and End jump to the first or last enabled title.
    // Down, Up, Return, Enter and Space pick the hot title. Any other key is tried as an
    // accelerator.
    switch (event->key()) {
    case Qt::Key_Left:
        SetHotEntry(NextPickableEntry(HotEntry(), -1));
        break;
    case Qt::Key_Right:
        SetHotEntry(NextPickableEntry(HotEntry(), 1));
        break;
    case Qt::Key_Home:
        SetHotEntry(NextPickableEntry(-1, 1));
        break;
    case Qt::Key_End:
        SetHotEntry(NextPickableEntry(-1, -1));
        break;
    case Qt::Key_Down:
    case Qt::Key_Up:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        PickByKeyboard(HotEntry());
        break;
    case Qt::Key_Escape:
        LeaveKeyboardMode();
        break;
    default:
        PickByKeyboard(EntryWithAccelerator(event->text()));
        break;
    }
}

void TActionMainMenuBar::focusOutEvent(QFocusEvent *event)
{
    // The base handler runs first, whatever the mode.
    TCustomActionBar::focusOutEvent(event);
    // A drop-down taking the keyboard is part of the mode; anything else ends it.
    if (event->reason() != Qt::PopupFocusReason && !Popup())
        LeaveKeyboardMode();
}

void TActionMainMenuBar::mouseMoveEvent(QMouseEvent *event)
{
    if (!keyboardMode_) {
        TCustomActionBar::mouseMoveEvent(event);
        return;
    }
    // The pointer may move the highlight along the titles, never off them.
    const int entry = EntryAt(event->position().toPoint());
    // A point between titles or over a disabled title leaves the highlight where it is.
    if (entry >= 0 && IsEntryEnabled(entry))
        SetHotEntry(entry);
}

void TActionMainMenuBar::leaveEvent(QEvent *event)
{
    // In keyboard mode only QWidget's handler runs. The base class's leave handling is bypassed,
    // which leaves the keyboard highlight as it is.
    if (keyboardMode_)
        QWidget::leaveEvent(event);
    else
        TCustomActionBar::leaveEvent(event);
}

bool TActionMainMenuBar::eventFilter(QObject *watched, QEvent *event)
{
    // The filter is installed on the whole application, so it sees events for every object; only
    // widgets are looked at.
    if (!watched->isWidgetType())
        return false;
    auto *receiver = static_cast<QWidget *>(watched);
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // Keys are watched only for widgets in the bar's own window. Returning true swallows the
        // key before the receiver gets it.
        return receiver->window() == window() &&
               WatchMenuKeys(receiver, *static_cast<QKeyEvent *>(event));
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // Any click also spoils a pending Alt, so Alt held during a click does not toggle the mode
        // on its release.
        altAlone_ = false;
        // A click elsewhere in the window ends the mode; one on the bar is the bar's.
        if (keyboardMode_ && receiver != this && receiver->window() == window())
            LeaveKeyboardMode();
        return false;
    case QEvent::WindowDeactivate:
        // Deactivating the bar's window ends the mode; the event still goes on.
        if (receiver == window())
            LeaveKeyboardMode();
        return false;
    default:
        return false;
    }
}

bool TActionMainMenuBar::WatchMenuKeys(QWidget *receiver, const QKeyEvent &key)
{
    Q_UNUSED(receiver)
    const bool press = key.type() == QEvent::KeyPress;
    // KeypadModifier is dropped, so a key pressed on the keypad counts as unmodified.
    const Qt::KeyboardModifiers others = key.modifiers() & ~Qt::KeypadModifier;
    if (key.key() == Qt::Key_Alt) {
        // Repeats of a held Alt are skipped, so altAlone_ survives holding the key down.
        if (key.isAutoRepeat())
            return false;
        if (press) {
            // The Alt press may carry AltModifier itself, so only Ctrl, Shift or Meta spoil it.
            // Example: with Ctrl held, pressing Alt leaves altAlone_ false.
            altAlone_ = (others & ~Qt::AltModifier) == Qt::NoModifier;
            return false;
        }
        // On release the flag is read and cleared. The release is swallowed only when it toggles
        // the mode; outside the mode that also needs CanTakeKeyboard.
        const bool alone = altAlone_;
        altAlone_ = false;
        if (!alone || (!keyboardMode_ && !CanTakeKeyboard()))
            return false;
        ToggleKeyboardMode();
        return true;
    }
    if (!press)
        return false;
    // Any other key in between makes Alt a modifier (Alt+F4, Alt+letter), not the menu key.
    altAlone_ = false;
    // F10 toggles only without other modifiers; Shift+F10 and the like go on to the receiver.
    if (key.key() != Qt::Key_F10 || others != Qt::NoModifier)
        return false;
    if (!keyboardMode_ && !CanTakeKeyboard())
        return false;
    ToggleKeyboardMode();
    return true;
}
