#pragma once

#include "platform/actionbars/TAccessibleEntryList.h"

#include <QAccessibleWidget>

class TActionPopup;

// What assistive technology sees of a drop-down: a pop-up menu whose children are its rows
// (menu items, separators, the expand button), and whose parent is the entry that opened it.
// The drop-down reports its changes through the static calls below.
class TAccessibleActionPopup : public QAccessibleWidget, public TAccessibleEntryList
{
public:
    explicit TAccessibleActionPopup(TActionPopup *popup);

    static void Shown(TActionPopup *popup);
    static void Hidden(TActionPopup *popup);
    static void RowFocused(TActionPopup *popup, int row);
    static void RowsReplaced(TActionPopup *popup);

    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QString text(QAccessible::Text t) const override;

    int EntryCount() const override;
    TAccessibleEntryFacts EntryFacts(int entry) const override;
    void PressEntry(int entry) override;
    void ShowEntryMenu(int entry) override;
    QAccessibleInterface *EntryMenu(int entry) const override;

protected:
    QWidget *EntryOwner() const override { return widget(); }

private:
    TActionPopup *Popup() const;
    // The row of the parent drop-down that opened this one (-1: none).
    int OpeningRow() const;
};
