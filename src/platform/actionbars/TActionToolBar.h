#pragma once

#include "platform/actionbars/TCustomActionBar.h"

// The toolbar: flat buttons in a row, separated by thin lines, showing images and, as the
// bar's caption option says, captions. Buttons carry their command's hint as tooltip. The
// bar grows to hold its buttons (wider, or taller for large pictures) and shrinks back no
// further than the size it had before.
class TActionToolBar : public TCustomActionBar
{
    Q_OBJECT

public:
    explicit TActionToolBar(QWidget *parent = nullptr);

    std::vector<TAction *> CommandsToRefresh() const override;
    QSize sizeHint() const override;

    // The tooltip of a button: the command's hint, with the shortcut text in brackets when
    // the command has one and the option is on; empty when tooltips are off.
    QString ToolTipText(int entry) const;

protected:
    void LayoutEntries(std::vector<Entry> &entries) const override;
    void EntriesLaidOut() override;
    bool event(QEvent *event) override;
    void PaintEntry(QPainter &painter, int entry, const TActionClientItem &item) const override;

private:
    QSize ButtonSize() const;

    // The size before the bar first fitted itself to its buttons (invalid until then).
    QSize ownSize_;
};
