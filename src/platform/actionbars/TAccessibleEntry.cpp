/*
 * Accessible object for one entry of a bar or drop-down, known only by its owner widget and entry
 * number. Each query fetches the owner's interface as TAccessibleEntryList and asks it for fresh
 * facts, so state follows the widget without any notification. An entry past the count is invalid
 * and yields default facts. Its only possible child is the entry's open drop-down. The action
 * interface offers press and, for entries that open menus, show-menu.
 */
#include "platform/actionbars/TAccessibleEntry.h"

#include <QWindow>

TAccessibleEntry::TAccessibleEntry(QWidget *owner, int entry) : owner_(owner), entry_(entry) {}

TAccessibleEntryList *TAccessibleEntry::List() const
{
    // Without an owner there is no list, and every query answers empty.
    if (!owner_)
        return nullptr;
    return dynamic_cast<TAccessibleEntryList *>(QAccessible::queryAccessibleInterface(owner_));
}

TAccessibleEntryFacts TAccessibleEntry::Facts() const
{
    const TAccessibleEntryList *list = List();
    // An entry number past the count gives the default facts.
    return list && entry_ < list->EntryCount() ? list->EntryFacts(entry_) : TAccessibleEntryFacts();
}

bool TAccessibleEntry::isValid() const
{
    const TAccessibleEntryList *list = List();
    return list && entry_ >= 0 && entry_ < list->EntryCount();
}

QWindow *TAccessibleEntry::window() const
{
    // The window of the owner's top-level widget.
    return owner_ ? owner_->window()->windowHandle() : nullptr;
}

QAccessibleInterface *TAccessibleEntry::parent() const
{
    return owner_ ? QAccessible::queryAccessibleInterface(owner_) : nullptr;
}

QAccessibleInterface *TAccessibleEntry::child(int index) const
{
    const TAccessibleEntryList *list = List();
    // Only index 0 exists, and only while the entry's drop-down is open.
    return index == 0 && list && isValid() ? list->EntryMenu(entry_) : nullptr;
}

int TAccessibleEntry::childCount() const
{
    // Always 0 or 1.
    return child(0) ? 1 : 0;
}

int TAccessibleEntry::indexOfChild(const QAccessibleInterface *child) const
{
    return child && child == this->child(0) ? 0 : -1;
}

QAccessibleInterface *TAccessibleEntry::childAt(int x, int y) const
{
    QAccessibleInterface *menu = child(0);
    // x and y are screen coordinates, like the drop-down's rect.
    return menu && menu->rect().contains(x, y) ? menu : nullptr;
}

QString TAccessibleEntry::text(QAccessible::Text t) const
{
    const TAccessibleEntryFacts facts = Facts();
    switch (t) {
    case QAccessible::Name:
        return facts.name;
    case QAccessible::Description:
        return facts.description;
    case QAccessible::Accelerator:
        return facts.shortCut;
    default:
        return QString();
    }
}

QRect TAccessibleEntry::rect() const
{
    return Facts().rect;
}

QAccessible::Role TAccessibleEntry::role() const
{
    return Facts().role;
}

QAccessible::State TAccessibleEntry::state() const
{
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    const TAccessibleEntryFacts facts = Facts();
    // A separator reports an empty state.
    if (facts.role == QAccessible::Separator)
        return state;
    state.disabled = !facts.enabled;
    state.focusable = facts.enabled;
    state.focused = facts.focused;
    state.hotTracked = facts.current;
    state.selectable = facts.enabled;
    state.selected = facts.current;
    state.hasPopup = facts.opensMenu;
    state.expandable = facts.opensMenu;
    state.expanded = facts.menuOpen;
    // Only entries that open a menu are collapsed or expanded; plain entries are neither.
    state.collapsed = facts.opensMenu && !facts.menuOpen;
    return state;
}

void *TAccessibleEntry::interface_cast(QAccessible::InterfaceType type)
{
    // The action interface is the only extra interface offered.
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface *>(this);
    return nullptr;
}

QStringList TAccessibleEntry::actionNames() const
{
    const TAccessibleEntryFacts facts = Facts();
    // A greyed entry keeps its actions (they do nothing), so that its shortcut is still read.
    if (!isValid() || facts.role == QAccessible::Separator)
        return {};
    // Press is always first, and show-menu is added only for entries that open a menu.
    QStringList names{pressAction()};
    if (facts.opensMenu)
        names << showMenuAction();
    return names;
}

void TAccessibleEntry::doAction(const QString &actionName)
{
    TAccessibleEntryList *list = List();
    // A disabled entry or an unknown action name does nothing.
    if (!list || !isValid() || !Facts().enabled || !actionNames().contains(actionName))
        return;
    if (actionName == showMenuAction())
        list->ShowEntryMenu(entry_);
    else
        list->PressEntry(entry_);
}

QStringList TAccessibleEntry::keyBindingsForAction(const QString &actionName) const
{
    const QString shortCut = Facts().shortCut;
    // Only press has a key binding, and only when the entry has a shortcut.
    if (actionName != pressAction() || shortCut.isEmpty())
        return {};
    // Joined with ";" on the way to AT-SPI: no mnemonic, no path, the accelerator.
    return {QString(), QString(), shortCut};
}
