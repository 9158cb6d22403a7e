/*
 * An event filter on one bar's drop-downs. Only while the bar's manager is customising, it turns a
 * left press and drag on a row into a drag of that row's item, started through the bar. A press
 * records the popup, position and row, a release forgets the row, and a move beyond the start
 * distance starts the drag. Drop-downs opened from watched ones are added as they are polished.
 */
#include "TDropDownDragger.h"

#include "TActionManager.h"
#include "TActionPopup.h"
#include "TCustomActionBar.h"

#include <QApplication>
#include <QChildEvent>
#include <QMouseEvent>

// Parented to the bar, so it is deleted with it and bar_ stays valid for its whole life.
TDropDownDragger::TDropDownDragger(TCustomActionBar &bar) : QObject(&bar), bar_(bar) {}

void TDropDownDragger::Watch(TActionPopup *popup)
{
    if (popup)
        popup->installEventFilter(this);
}

bool TDropDownDragger::Customizing() const
{
    const TActionManager *manager = bar_.ActionManager();
    return manager && manager->Customizing();
}

bool TDropDownDragger::eventFilter(QObject *watched, QEvent *event)
{
    auto *popup = qobject_cast<TActionPopup *>(watched);
    if (!popup)
        return false;
    // Handled before the customising check, so drop-downs opened earlier are already watched when
    // customising starts.
    if (event->type() == QEvent::ChildPolished) {
        // A drop-down opened from this one, now fully made (it is not yet when added).
        Watch(qobject_cast<TActionPopup *>(static_cast<QChildEvent *>(event)->child()));
        return false;
    }
    if (!Customizing())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        pressedPopup_ = popup;
        pressedAt_ = mouse->position().toPoint();
        // A press with another button stores -1, so no drag can follow.
        pressedRow_ = mouse->button() == Qt::LeftButton ? popup->RowAt(pressedAt_) : -1;
        return false;
    }
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // The move is consumed only when it actually started a drag.
        return (mouse->buttons() & Qt::LeftButton) &&
               MovedWithButton(*popup, mouse->position().toPoint());
    }
    case QEvent::MouseButtonRelease:
        pressedRow_ = -1;
        return false;
    default:
        return false;
    }
}

bool TDropDownDragger::MovedWithButton(TActionPopup &popup, const QPoint &position)
{
    // pressedPopup_ is a QPointer, so it becomes null if that drop-down is destroyed. The distance
    // is Manhattan, so a move of (3,4) counts as 7.
    if (pressedPopup_ != &popup || pressedRow_ < 0 ||
        (position - pressedAt_).manhattanLength() < QApplication::startDragDistance())
        return false;
    const int row = pressedRow_;
    // Reset before dragging, so one press starts at most one drag.
    pressedRow_ = -1;
    const QRect area = popup.RowRect(row);
    const QPixmap picture = popup.grab(area);
    const TItemPath path = popup.RowPath(row);
    // The drop-downs close first: the entry is carried to the bars.
    bar_.CloseMenus();
    // Passes where the press fell inside the row, so the picture keeps its place under the cursor.
    bar_.DragItem(path, picture, pressedAt_ - area.topLeft());
    return true;
}
