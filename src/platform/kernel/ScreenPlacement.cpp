/*
 * Window-placement helpers that work on plain rectangles; only AvailableScreens asks Qt about
 * screens. ClampToDesktop limits a size to the bounding box of all screens, and BringOntoScreens
 * moves a window that touches no screen onto the primary one. PlaceClearOf tries five positions in
 * order, pulls each into the available area, and returns the first that covers nothing of
 * keepClear, else the one that covers least.
 */
#include "platform/kernel/ScreenPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace {
// Where a window brought back lands, inside the primary screen's available area.
constexpr int ReturnOffset = 10;
} // namespace

// Gaps between screens count as desktop: two 1920 by 1080 screens side by side give 3840 by 1080,
// so 4000 by 900 becomes 3840 by 900.
QSize ClampToDesktop(const QSize &size, const QList<QRect> &screens)
{
    QRect desktop;
    for (const QRect &screen : screens)
        desktop = desktop.united(screen);
    if (desktop.isEmpty())
        return size;
    return QSize(std::min(size.width(), desktop.width()),
                 std::min(size.height(), desktop.height()));
}

QRect BringOntoScreens(const QRect &bounds, const QList<QRect> &screens, const QRect &primary)
{
    const bool reachable = std::any_of(screens.begin(), screens.end(), [&](const QRect &screen) {
        return screen.intersects(bounds);
    });
    // Overlapping any screen by a single pixel is enough to stay put; an empty primary leaves
    // nowhere to bring the window.
    if (reachable || primary.isEmpty())
        return bounds;
    // A primary area at (0, 0) puts the window's top-left at (10, 10), size unchanged.
    return QRect(primary.topLeft() + QPoint(ReturnOffset, ReturnOffset), bounds.size());
}

namespace {

QRect KeptWithin(QRect bounds, const QRect &available)
{
    // The max pins a window wider than the area at its left edge; otherwise, with x from 0 to 1919
    // and width 400, a left of 1800 becomes 1520.
    bounds.moveLeft(std::clamp(bounds.left(), available.left(),
                               std::max(available.left(), available.right() + 1 - bounds.width())));
    bounds.moveTop(std::clamp(bounds.top(), available.top(),
                              std::max(available.top(), available.bottom() + 1 - bounds.height())));
    return bounds;
}

qint64 AreaOf(const QRect &r)
{
    return r.isEmpty() ? 0 : qint64(r.width()) * r.height();
}

} // namespace

QRect PlaceClearOf(const QSize &size, const QRect &owner, const QRect &keepClear,
                   const QRect &available)
{
    QRect centred(QPoint(), size);
    centred.moveCenter(owner.center());
    const QPoint ownerCentre = owner.center();
    // With keepClear empty, the first candidate covers nothing and is returned, so the others,
    // whose positions rest on keepClear, are never used.
    const QRect candidates[] = {
        centred,
        QRect(QPoint(centred.left(), keepClear.bottom() + 1), size),
        QRect(QPoint(owner.right() + 1, ownerCentre.y() - size.height() / 2), size),
        QRect(QPoint(owner.left() - size.width(), ownerCentre.y() - size.height() / 2), size),
        QRect(QPoint(centred.left(), owner.bottom() + 1), size),
    };
    QRect best;
    // -1 means no candidate yet; because the comparison is strict, ties keep the earlier
    // candidate.
    qint64 leastCovered = -1;
    for (const QRect &candidate : candidates) {
        const QRect placed = available.isEmpty() ? candidate : KeptWithin(candidate, available);
        const qint64 covered = keepClear.isEmpty() ? 0 : AreaOf(placed.intersected(keepClear));
        if (covered == 0)
            return placed;
        if (leastCovered < 0 || covered < leastCovered) {
            best = placed;
            leastCovered = covered;
        }
    }
    return best;
}

QList<QRect> AvailableScreens()
{
    QList<QRect> areas;
    // The primary screen goes first, then the others in Qt's order.
    if (QScreen *primary = QGuiApplication::primaryScreen())
        areas << primary->availableGeometry();
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen())
            areas << screen->availableGeometry();
    }
    return areas;
}
