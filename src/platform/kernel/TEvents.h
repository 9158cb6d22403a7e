#pragma once

#include <QObject>
#include <functional>

// A handler of a component event, given the object that raised it.
using TNotifyEvent = std::function<void(QObject *Sender)>;

// What becomes of a window that is asked to close.
enum TCloseAction
{
    caNone,
    caHide,
    caFree,
    caMinimize
};
using TCloseEvent = std::function<void(QObject *Sender, TCloseAction &Action)>;
