/*
 * Finds components by name within one window: OwnerWindow climbs the parent chain to the first
 * window widget, FindComponent searches that window and all its descendants, and RequireComponent
 * turns a miss into an Exception.
 */
#include "platform/kernel/FindComponent.h"

#include "platform/core/Exception.h"

#include <QWidget>

QWidget *OwnerWindow(const QObject *component)
{
    for (QObject *object = const_cast<QObject *>(component); object; object = object->parent()) {
        auto *widget = qobject_cast<QWidget *>(object);
        if (widget && widget->isWindow())
            return widget;
    }
    return nullptr;
}

QObject *FindComponent(const QObject *component, const QString &name)
{
    QWidget *window = OwnerWindow(component);
    // No window, or an empty name, finds nothing.
    if (!window || name.isEmpty())
        return nullptr;
    // The window itself can be the named component; findChild then searches all descendants, not
    // only direct children.
    if (window->objectName() == name)
        return window;
    return window->findChild<QObject *>(name);
}

QObject *RequireComponent(const QObject *component, const QString &name)
{
    QObject *found = FindComponent(component, name);
    if (!found)
        throw Exception(QStringLiteral("Component %1 not found").arg(name));
    return found;
}
