#include "platform/actionbars/TDropDownDragger.h"

#include "platform/actionbars/TActionPopup.h"
#include "platform/actionbars/TCustomActionBar.h"
#include "platform/actions/TActionManager.h"

#include <QApplication>
#include <QChildEvent>
#include <QMouseEvent>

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
    if (event->type() == QEvent::ChildPolished) {
        // A drop-down opened from this one, now fully made (it is not yet when added).
        Watch(qobject_cast<TActionPopup *>(static_cast<QChildEvent *>(event)->child()));
        return false;
    }
    if (!Customizing())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        Pressed(*popup, *static_cast<QMouseEvent *>(event));
        return false;
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        return (mouse->buttons() & Qt::LeftButton) &&
               MovedWithButton(mouse->globalPosition().toPoint());
    }
    case QEvent::MouseButtonRelease:
        pressedRow_ = -1;
        return false;
    default:
        return false;
    }
}

void TDropDownDragger::Pressed(TActionPopup &popup, const QMouseEvent &press)
{
    pressedPopup_ = nullptr;
    pressedRow_ = -1;
    if (press.button() != Qt::LeftButton)
        return;
    pressedAt_ = press.globalPosition().toPoint();
    // The innermost open drop-down gets every press, also one on the title row that opened
    // it: the drop-down under the pointer owns the row.
    for (TActionPopup *under = &popup; under; under = under->ParentPopup()) {
        if (under->MenuRectGlobal().contains(pressedAt_)) {
            pressedPopup_ = under;
            pressedRow_ = under->RowAt(under->mapFromGlobal(pressedAt_));
            return;
        }
    }
}

bool TDropDownDragger::MovedWithButton(const QPoint &globalPos)
{
    if (!pressedPopup_ || pressedRow_ < 0 ||
        (globalPos - pressedAt_).manhattanLength() < QApplication::startDragDistance())
        return false;
    TActionPopup &popup = *pressedPopup_;
    const int row = pressedRow_;
    pressedRow_ = -1;
    const TItemPath path = popup.RowPath(row);
    // The drop-downs close first: the entry is carried to the bars.
    bar_.CloseMenus();
    bar_.DragItem(path);
    return true;
}
