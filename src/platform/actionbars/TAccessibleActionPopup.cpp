/*
 * Gives a drop-down the PopupMenu role and serves its rows as children through
 * TAccessibleEntryList. parent() places a sub-drop-down under the row that opened it and a
 * first-level one under the bar's open title. When no such row or title is found, it falls back to
 * the widget's own interface or the application. Row facts are read fresh from the popup on every
 * query, and the expand-button row becomes a push button named by the bar. The static calls raise
 * events only when accessibility is active.
 */
#include "platform/actionbars/TAccessibleActionPopup.h"

#include "platform/actionbars/TActionPopup.h"
#include "platform/actionbars/TCustomActionBar.h"
#include "platform/actions/AutoHotKeys.h"
#include "platform/actions/TAction.h"
#include "platform/kernel/TApplication.h"

#include <QApplication>

namespace {

void Notify(QObject *object, QAccessible::Event type, int child = -1)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(object, type);
    if (child >= 0)
        event.setChild(child);
    QAccessible::updateAccessibility(&event);
}

} // namespace

TAccessibleActionPopup::TAccessibleActionPopup(TActionPopup *popup)
    : QAccessibleWidget(popup, QAccessible::PopupMenu)
{
}

void TAccessibleActionPopup::Shown(TActionPopup *popup)
{
    Notify(popup, QAccessible::PopupMenuStart);
}

void TAccessibleActionPopup::Hidden(TActionPopup *popup)
{
    Notify(popup, QAccessible::PopupMenuEnd);
}

void TAccessibleActionPopup::RowFocused(TActionPopup *popup, int row)
{
    if (row >= 0)
        Notify(popup, QAccessible::Focus, row);
}

void TAccessibleActionPopup::RowsReplaced(TActionPopup *popup)
{
    Notify(popup, QAccessible::ObjectReorder);
}

TActionPopup *TAccessibleActionPopup::Popup() const
{
    return static_cast<TActionPopup *>(widget());
}

int TAccessibleActionPopup::OpeningRow() const
{
    // A first-level drop-down has no opening row.
    const TActionPopup *parent = Popup()->ParentPopup();
    if (!parent)
        return -1;
    for (int row = 0; row < parent->RowCount(); ++row) {
        // The opener is the row whose path equals this drop-down's path; rows without an item are
        // skipped.
        if (parent->RowItem(row) && parent->RowPath(row) == Popup()->Path())
            return row;
    }
    return -1;
}

QAccessibleInterface *TAccessibleActionPopup::parent() const
{
    TActionPopup *popup = Popup();
    if (TActionPopup *parentPopup = popup->ParentPopup()) {
        auto *list = dynamic_cast<TAccessibleEntryList *>(
            QAccessible::queryAccessibleInterface(parentPopup));
        QAccessibleInterface *row = list ? list->EntryInterface(OpeningRow()) : nullptr;
        // Without a matching row, the parent drop-down itself is used.
        return row ? row : QAccessible::queryAccessibleInterface(parentPopup);
    }
    TCustomActionBar *bar = popup->Bar();
    // A drop-down without a bar hangs under the application object.
    if (!bar)
        return QAccessible::queryAccessibleInterface(qApp);
    auto *barList =
        dynamic_cast<TAccessibleEntryList *>(QAccessible::queryAccessibleInterface(bar));
    QAccessibleInterface *title =
        barList && bar->Popup() == popup ? barList->EntryInterface(bar->OpenEntry()) : nullptr;
    return title ? title : QAccessible::queryAccessibleInterface(bar);
}

QAccessibleInterface *TAccessibleActionPopup::child(int index) const
{
    return EntryInterface(index);
}

int TAccessibleActionPopup::childCount() const
{
    return EntryCount();
}

int TAccessibleActionPopup::indexOfChild(const QAccessibleInterface *child) const
{
    return EntryIndexOf(child);
}

QAccessibleInterface *TAccessibleActionPopup::childAt(int x, int y) const
{
    // x and y are screen coordinates.
    return EntryInterface(Popup()->RowAt(Popup()->mapFromGlobal(QPoint(x, y))));
}

QString TAccessibleActionPopup::text(QAccessible::Text t) const
{
    if (t != QAccessible::Name)
        return QAccessibleWidget::text(t);
    // Named as the entry that opened it, as a desktop menu is.
    const QAccessibleInterface *opener = parent();
    // Under the application there is no opener, so the name is empty.
    return opener && opener->role() != QAccessible::Application ? opener->text(t) : QString();
}

int TAccessibleActionPopup::EntryCount() const
{
    return Popup() ? Popup()->RowCount() : 0;
}

TAccessibleEntryFacts TAccessibleActionPopup::EntryFacts(int entry) const
{
    TAccessibleEntryFacts facts;
    TActionPopup *popup = Popup();
    const QRect area = popup->RowRect(entry);
    facts.rect = QRect(popup->mapToGlobal(area.topLeft()), area.size());
    facts.current = popup->Highlighted() == entry;
    // A row is focused only while this drop-down is Qt's active popup, which receives the
    // keyboard.
    facts.focused = facts.current && QApplication::activePopupWidget() == popup;
    // The expand button is checked before RowItem and takes its name from the bar.
    if (entry == popup->ExpandButtonRow()) {
        facts.role = QAccessible::PushButton;
        facts.name = popup->Bar() ? popup->Bar()->ExpandButtonCaption() : QString();
        return facts;
    }
    const TActionClientItem *item = popup->RowItem(entry);
    // A row without an item is also reported as a separator.
    if (!item || item->IsSeparator()) {
        facts.role = QAccessible::Separator;
        return facts;
    }
    facts.name = StripHotKey(popup->RowCaption(entry));
    facts.shortCut = popup->RowShortCutText(entry);
    if (item->action)
        facts.description = GetLongHint(item->action->Hint());
    facts.enabled = item->IsEnabled();
    facts.opensMenu = item->HasItems();
    const TActionPopup *sub = popup->SubMenu();
    // The sub-drop-down pointer may be hidden or belong to another row, so both visibility and
    // path must match.
    facts.menuOpen =
        facts.opensMenu && sub && sub->isVisible() && sub->Path() == popup->RowPath(entry);
    return facts;
}

void TAccessibleActionPopup::PressEntry(int entry)
{
    Popup()->PickRow(entry);
}

void TAccessibleActionPopup::ShowEntryMenu(int entry)
{
    const TActionClientItem *item = Popup()->RowItem(entry);
    // Only rows with sub-items can show a menu.
    if (item && item->HasItems())
        Popup()->ShowRowMenu(entry);
}

QAccessibleInterface *TAccessibleActionPopup::EntryMenu(int entry) const
{
    TActionPopup *sub = Popup()->SubMenu();
    // Same test as menuOpen in EntryFacts, so the child and the expanded state agree.
    if (!sub || !sub->isVisible() || sub->Path() != Popup()->RowPath(entry))
        return nullptr;
    return QAccessible::queryAccessibleInterface(sub);
}
