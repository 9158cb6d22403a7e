#pragma once

#include <QString>

class QObject;
class QWidget;

// The window a component belongs to: the nearest window among its ancestors (or itself).
QWidget *OwnerWindow(const QObject *component);

// The component named `name` in the same window as `component`, or null.
QObject *FindComponent(const QObject *component, const QString &name);

// As FindComponent, but throws Exception when the window has no such component: a design
// description that names a missing component is broken.
QObject *RequireComponent(const QObject *component, const QString &name);
