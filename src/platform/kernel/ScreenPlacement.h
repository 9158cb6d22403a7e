#pragma once

#include <QList>
#include <QRect>

// Where a window's stored outer bounds may go on the current desktop: a size no larger than
// the desktop can show, and a window that would lie wholly outside every screen brought back
// onto the primary screen. Anything that is already reachable is left unchanged.
QSize ClampToDesktop(const QSize &size, const QList<QRect> &screens);
QRect BringOntoScreens(const QRect &bounds, const QList<QRect> &screens, const QRect &primary);

// Where a window of `size` goes beside the window `owner` (outer bounds) without covering
// `keepClear` (controls of the owner that must stay in sight), within `available`: centred on the
// owner when that covers nothing of keepClear; else just below keepClear, right of the owner,
// left of it or below it, the first of these that covers nothing of it; else the one that covers
// least.
QRect PlaceClearOf(const QSize &size, const QRect &owner, const QRect &keepClear,
                   const QRect &available);

// The available geometries of the screens now attached, the primary one first.
QList<QRect> AvailableScreens();
