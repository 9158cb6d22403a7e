#pragma once

#include <QAccessible>
#include <QRect>
#include <QString>
#include <map>

class QWidget;

// What assistive technology is told about one entry of a bar or a drop-down.
struct TAccessibleEntryFacts
{
    QAccessible::Role role = QAccessible::MenuItem;
    QString name;        // the caption, without its accelerator mark
    QString description; // the command's hint
    QString shortCut;    // as the drop-down shows it ("F1")
    bool enabled = true;
    bool opensMenu = false; // a title or an entry with a further drop-down
    bool menuOpen = false;  // ... whose drop-down is open
    bool current = false;   // highlighted by the pointer or the keyboard
    bool focused = false;   // highlighted while the keyboard is in the menu
    QRect rect;             // on the screen
};

// The accessible side of a painted widget made of entries (a bar, a drop-down): it answers
// for its entries by number, and hands out one child interface per entry, made when first
// asked for and kept until the widget's interface goes.
class TAccessibleEntryList
{
public:
    virtual ~TAccessibleEntryList();

    virtual int EntryCount() const = 0;
    virtual TAccessibleEntryFacts EntryFacts(int entry) const = 0;
    // The entry's own action: its command runs, its drop-down opens.
    virtual void PressEntry(int entry) = 0;
    // Opens the entry's drop-down, if it has one.
    virtual void ShowEntryMenu(int entry) = 0;
    // The entry's open drop-down, or null.
    virtual QAccessibleInterface *EntryMenu(int entry) const = 0;

    // The entry's interface, or null for a number out of range.
    QAccessibleInterface *EntryInterface(int entry) const;
    // The entry's number, or -1 for an interface that is not one of this list's entries.
    int EntryIndexOf(const QAccessibleInterface *child) const;

protected:
    // The widget that paints the entries.
    virtual QWidget *EntryOwner() const = 0;

private:
    mutable std::map<int, QAccessible::Id> entries_;
};
