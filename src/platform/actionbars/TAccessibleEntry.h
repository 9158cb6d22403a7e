#pragma once

#include "platform/actionbars/TAccessibleEntryList.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

// One entry of a bar or a drop-down: a child interface without an object of its own, valid
// while its list has that many entries. Its actions are "press" and, for entries that open a
// drop-down, "showMenu"; the key binding is the shortcut, in the AT-SPI form
// "mnemonic;path;accelerator" that screen readers take apart.
class TAccessibleEntry : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    TAccessibleEntry(QWidget *owner, int entry);

    bool isValid() const override;
    QObject *object() const override { return nullptr; }
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

    int Entry() const { return entry_; }

private:
    TAccessibleEntryList *List() const;
    TAccessibleEntryFacts Facts() const;

    QPointer<QWidget> owner_;
    int entry_;
};
