#pragma once

#include "TCustomActionBar.h"

// The menu bar: a row of titles, each opening its drop-down. While one is open, moving the
// pointer to another title or pressing Left or Right opens that one instead.
class TActionMainMenuBar : public TCustomActionBar
{
    Q_OBJECT

public:
    explicit TActionMainMenuBar(QWidget *parent = nullptr);

    bool CanHide() const override { return false; }
    QSize sizeHint() const override;

    void PopupPointerMoved(const QPoint &globalPos) override;
    void PopupNavigate(int step) override;

protected:
    void LayoutEntries(std::vector<Entry> &entries) const override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool OpensMenu(int entry) const;

    int pressedEntry_ = -1;
};
