#pragma once

#include "platform/actionbars/TAccessibleEntryList.h"

#include <QAccessibleWidget>

class TCustomActionBar;

// What assistive technology sees of a command bar, which paints its entries itself: a menu
// bar or a toolbar whose children are its entries (menu items, buttons, separators), each
// with its caption, hint, shortcut, state and actions; a title's open drop-down is that
// entry's child. The bars report their changes through the static calls below.
class TAccessibleActionBar : public QAccessibleWidget, public TAccessibleEntryList
{
public:
    explicit TAccessibleActionBar(TCustomActionBar *bar);

    // Makes the bars and their drop-downs answer with these interfaces; once is enough.
    static void Install();

    // Notifications from a bar: the keyboard highlights an entry; a title's drop-down opened
    // or closed; the entries were laid out anew; keyboard mode began or ended.
    static void EntryFocused(TCustomActionBar *bar, int entry);
    static void EntryExpandedChanged(TCustomActionBar *bar, int entry);
    static void EntriesReplaced(TCustomActionBar *bar);
    static void MenuModeChanged(TCustomActionBar *bar, bool on);

    QAccessibleInterface *child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;

    int EntryCount() const override;
    TAccessibleEntryFacts EntryFacts(int entry) const override;
    void PressEntry(int entry) override;
    void ShowEntryMenu(int entry) override;
    QAccessibleInterface *EntryMenu(int entry) const override;

protected:
    QWidget *EntryOwner() const override { return widget(); }

private:
    TCustomActionBar *Bar() const;
    bool InMenuMode() const;
};
