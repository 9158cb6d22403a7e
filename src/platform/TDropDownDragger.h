#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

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
    // True when the move started a drag.
    bool MovedWithButton(TActionPopup &popup, const QPoint &position);

    TCustomActionBar &bar_;
    QPointer<TActionPopup> pressedPopup_;
    int pressedRow_ = -1;
    QPoint pressedAt_;
};
