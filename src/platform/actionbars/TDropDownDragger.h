#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

class QMouseEvent;
class TActionPopup;
class TCustomActionBar;

// While the bars are customised, the entries of a bar's drop-downs can be dragged out of
// them: onto a bar, into a title, or off to remove them. Watches the drop-downs of one bar
// (and those opened from them) and starts the drag through the bar.
class TDropDownDragger : public QObject
{
    Q_OBJECT

public:
    explicit TDropDownDragger(TCustomActionBar &bar);

    void Watch(TActionPopup *popup);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool Customizing() const;
    // Notes the row pressed; `popup` got the press, which may lie on one it was opened from.
    void Pressed(TActionPopup &popup, const QMouseEvent &press);
    // True when the move started a drag.
    bool MovedWithButton(const QPoint &globalPos);

    TCustomActionBar &bar_;
    // The drop-down under the press (not always the one that got it) and its row.
    QPointer<TActionPopup> pressedPopup_;
    int pressedRow_ = -1;
    QPoint pressedAt_; // global
};
