/*
 * Installs a Qt accessibility factory that gives command bars and their drop-downs their own
 * interfaces, and implements the bar's interface. The bar's children are its entries, served
 * through TAccessibleEntryList from facts gathered from the bar on every query. Actions press an
 * entry or open its drop-down through PickEntry. The static Notify helpers raise accessibility
 * events only while an assistive client is active. A main menu bar reports as MenuBar, and every
 * other bar as ToolBar.
 */
#include "platform/actionbars/TAccessibleActionBar.h"

#include "platform/actionbars/TAccessibleActionPopup.h"
#include "platform/actionbars/TActionMainMenuBar.h"
#include "platform/actionbars/TActionPopup.h"
#include "platform/actionbars/TCustomActionBar.h"
#include "platform/actions/AutoHotKeys.h"
#include "platform/actions/ShortCut.h"
#include "platform/actions/TAction.h"
#include "platform/kernel/TApplication.h"

namespace {

// The key name is ignored and only the object's type decides; nullptr leaves every other object to
// Qt's own interfaces.
QAccessibleInterface *ActionBarsFactory(const QString &, QObject *object)
{
    if (auto *bar = qobject_cast<TCustomActionBar *>(object))
        return new TAccessibleActionBar(bar);
    if (auto *popup = qobject_cast<TActionPopup *>(object))
        return new TAccessibleActionPopup(popup);
    return nullptr;
}

QAccessible::Role BarRole(const TCustomActionBar *bar)
{
    return qobject_cast<const TActionMainMenuBar *>(bar) ? QAccessible::MenuBar
                                                         : QAccessible::ToolBar;
}

void Notify(QObject *object, QAccessible::Event type, int child = -1)
{
    // No event is built when nothing listens.
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(object, type);
    // A child of -1 makes the event concern the bar itself.
    if (child >= 0)
        event.setChild(child);
    QAccessible::updateAccessibility(&event);
}

} // namespace

TAccessibleActionBar::TAccessibleActionBar(TCustomActionBar *bar)
    : QAccessibleWidget(bar, BarRole(bar))
{
}

void TAccessibleActionBar::Install()
{
    // A function-local static is initialised once, thread-safely, so the factory is installed at
    // most once however often Install runs.
    static const bool installed = [] {
        QAccessible::installFactory(ActionBarsFactory);
        return true;
    }();
    Q_UNUSED(installed)
}

void TAccessibleActionBar::EntryFocused(TCustomActionBar *bar, int entry)
{
    if (entry >= 0)
        Notify(bar, QAccessible::Focus, entry);
}

void TAccessibleActionBar::EntryExpandedChanged(TCustomActionBar *bar, int entry)
{
    if (!QAccessible::isActive() || entry < 0)
        return;
    // Both flags mark the expanded and collapsed states as changed; the receiver reads the current
    // values from the entry's state.
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(bar, changed);
    event.setChild(entry);
    QAccessible::updateAccessibility(&event);
}

void TAccessibleActionBar::EntriesReplaced(TCustomActionBar *bar)
{
    Notify(bar, QAccessible::ObjectReorder);
}

void TAccessibleActionBar::MenuModeChanged(TCustomActionBar *bar, bool on)
{
    Notify(bar, on ? QAccessible::MenuStart : QAccessible::MenuEnd);
}

TCustomActionBar *TAccessibleActionBar::Bar() const
{
    // The static_cast relies on the factory creating this interface only for TCustomActionBar
    // objects.
    return static_cast<TCustomActionBar *>(widget());
}

bool TAccessibleActionBar::InMenuMode() const
{
    const auto *menuBar = qobject_cast<const TActionMainMenuBar *>(Bar());
    return menuBar && menuBar->InMenuMode();
}

QAccessibleInterface *TAccessibleActionBar::child(int index) const
{
    return EntryInterface(index);
}

int TAccessibleActionBar::childCount() const
{
    return EntryCount();
}

int TAccessibleActionBar::indexOfChild(const QAccessibleInterface *child) const
{
    return EntryIndexOf(child);
}

QAccessibleInterface *TAccessibleActionBar::childAt(int x, int y) const
{
    // x and y are screen coordinates; a point between entries gives entry -1.
    return EntryInterface(Bar()->EntryAt(Bar()->mapFromGlobal(QPoint(x, y))));
}

QString TAccessibleActionBar::text(QAccessible::Text t) const
{
    const QString own = QAccessibleWidget::text(t);
    // An empty accessible name falls back to the bar's caption.
    if (t == QAccessible::Name && own.isEmpty())
        return Bar()->Caption();
    return own;
}

QAccessible::State TAccessibleActionBar::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    // A main menu bar is reported as focusable even when the widget is not, since its keyboard
    // mode highlights entries.
    state.focusable = state.focusable || qobject_cast<const TActionMainMenuBar *>(Bar());
    return state;
}

int TAccessibleActionBar::EntryCount() const
{
    return Bar() ? Bar()->EntryCount() : 0;
}

TAccessibleEntryFacts TAccessibleActionBar::EntryFacts(int entry) const
{
    TAccessibleEntryFacts facts;
    const TCustomActionBar *bar = Bar();
    const TActionClientItem *item = bar->EntryItem(entry);
    // An unknown entry returns the default facts.
    if (!item)
        return facts;
    const QRect area = bar->EntryRect(entry);
    // Accessible rects are in screen coordinates.
    facts.rect = QRect(bar->mapToGlobal(area.topLeft()), area.size());
    if (item->IsSeparator()) {
        facts.role = QAccessible::Separator;
        return facts;
    }
    const bool menuBar = BarRole(bar) == QAccessible::MenuBar;
    facts.opensMenu = bar->OpensDropDown(entry);
    // On a menu bar, the role stays as TAccessibleEntryFacts sets it by default.
    if (!menuBar)
        facts.role = facts.opensMenu ? QAccessible::ButtonMenu : QAccessible::PushButton;
    // The hot-key marker is stripped from the caption to form the spoken name.
    facts.name = StripHotKey(bar->EntryCaption(entry));
    if (item->action) {
        facts.description = GetLongHint(item->action->Hint());
        facts.shortCut = ShortCutToText(item->action->ShortCut());
    }
    facts.enabled = bar->IsEntryEnabled(entry);
    facts.menuOpen = facts.opensMenu && bar->OpenEntry() == entry;
    facts.current = bar->HotEntry() == entry || facts.menuOpen;
    // Focused only in keyboard menu mode with no drop-down open, because an open drop-down takes
    // the keyboard.
    facts.focused = InMenuMode() && bar->HotEntry() == entry && !bar->Popup();
    return facts;
}

void TAccessibleActionBar::PressEntry(int entry)
{
    Bar()->PickEntry(entry);
}

void TAccessibleActionBar::ShowEntryMenu(int entry)
{
    // Avoids picking an entry whose drop-down is already open.
    if (Bar()->OpensDropDown(entry) && Bar()->OpenEntry() != entry)
        Bar()->PickEntry(entry);
}

QAccessibleInterface *TAccessibleActionBar::EntryMenu(int entry) const
{
    TActionPopup *popup = Bar()->Popup();
    // Only the entry whose drop-down is open has it as a child.
    if (!popup || Bar()->OpenEntry() != entry)
        return nullptr;
    return QAccessible::queryAccessibleInterface(popup);
}
