#pragma once

#include "platform/actionbars/TCustomActionBar.h"

// The menu bar: a row of titles, each opening its drop-down. While one is open, moving the
// pointer to another title or pressing Left or Right opens that one instead. An entry with a
// picture (a command put on the bar) shows it, with its caption as the caption option says.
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
    // A menu bar keeps the height of its text.
    bool CanShowLargeIcons() const override { return false; }
    void PaintEntry(QPainter &painter, int entry, const TActionClientItem &item) const override;
    // A title opens its drop-down when it has shown entries; pressed again, it closes it.
    bool OpensDropDown(int entry) const override;
    void DropDownEntryPressed(int entry) override;
};
