#pragma once

#include "platform/actions/TActionClient.h"

#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>
#include <vector>

class TCustomActionBar;

// The drop-down of a bar entry: a pop-up window painted in the XP look with an image column,
// the captions, the shortcut texts at the right and a shadow. It shows the entries below
// `parentPath` in its bar's arrangement; an entry with entries of its own opens a further
// drop-down beside it.
//
// While the menus hide unused entries, the drop-down first leaves out the rarely used ones
// and ends with an expand button; expanding shows them all, the formerly hidden ones with
// the colour map's unused colour in their image column. With the menu animation on, the
// drop-down unfolds downwards when it opens.
class TActionPopup : public QWidget
{
    Q_OBJECT

public:
    TActionPopup(TCustomActionBar *bar, TItemPath parentPath, TActionPopup *parentPopup);
    ~TActionPopup() override;

    // Shows the drop-down with its top-left corner at `position` (global), kept on the
    // screen; when it does not fit below, it goes above `anchor`, when not to the right,
    // to the left of it. `joinWidth` pixels of the top edge stay open towards the title
    // when the drop-down hangs right below it.
    void ShowAt(const QPoint &position, const QRect &anchor, int joinWidth);

    TCustomActionBar *Bar() const { return bar_; }
    TActionPopup *ParentPopup() const { return parent_; }
    TActionPopup *SubMenu() const { return child_; }
    // Where its entries lie in the bar's arrangement.
    const TItemPath &Path() const { return path_; }

    // The shown entries: count, paths in the arrangement, places and captions as drawn.
    int RowCount() const { return static_cast<int>(rows_.size()); }
    TItemPath RowPath(int row) const;
    const TActionClientItem *RowItem(int row) const;
    QRect RowRect(int row) const;
    QString RowCaption(int row) const;
    QString RowShortCutText(int row) const;
    int RowAt(const QPoint &localPos) const;
    // The expand button's row (-1: the drop-down leaves nothing out).
    int ExpandButtonRow() const;
    // Whether the row's entry is shown only because the drop-down is expanded.
    bool IsUnusedRow(int row) const;

    // Whether all entries are shown although some are rarely used.
    bool Expanded() const { return expanded_; }
    // Shows the entries left out; the keyboard then highlights the first of them. The entry
    // under the pointer stays under it: the drop-down moves up by what was put in above it.
    void Expand(bool byKeyboard = false);

    // The highlighted entry (-1: none). Highlighting an entry with a command makes the
    // command's hint the application's hint.
    int Highlighted() const { return highlighted_; }
    void SetHighlighted(int row);
    void HighlightFirst();
    // Picks a row as Enter does: its command runs, its drop-down opens, or the expand button
    // expands; and opens the drop-down of a row that has one, with its first entry highlighted.
    void PickRow(int row) { ChooseRow(row, true); }
    void ShowRowMenu(int row) { OpenSubMenu(row, true); }
    // The drop-down itself, without its shadow, in global coordinates.
    QRect MenuRectGlobal() const;
    bool JoinsTitle() const { return joinWidth_ > 0; }
    // Whether it is still unfolding, and how much of its height shows so far.
    bool Unfolding() const { return !unfolding_.isNull(); }
    int ShownHeight() const;

    // Closes this drop-down and every one it was opened from.
    void CloseChain();
    // Forgets the bar, which is going away.
    void DetachFromBar();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    struct Row
    {
        int index = -1; // in the parent entry's list; -1 for the expand button
        QRect rect;
        QString caption;
        QString shortCut;
        bool separator = false;
        bool unused = false; // left out until the drop-down is expanded
        bool expandButton = false;
    };
    struct Candidate
    {
        int index = -1;
        bool separator = false;
        bool rarelyUsed = false;
    };
    const TActionClientItem *ParentItem() const;
    std::vector<Candidate> Candidates() const;
    bool HidesUnused() const;
    bool OpensExpanded(const std::vector<Candidate> &candidates) const;
    // Positions in `all` of the entries a shortened drop-down shows: the used ones with the
    // separators between them, none at either end and never two in a row.
    static std::vector<std::size_t> ShortenedPositions(const std::vector<Candidate> &all);
    std::vector<Row> MakeRows(bool expanded) const;
    void LayOutRows(std::vector<Row> &rows) const;
    void BuildRows();
    QSize MenuSizeFor(const std::vector<Row> &rows) const;
    QSize MenuSize() const;
    QRect MenuRect() const;
    QPoint PlaceFor(const QSize &menu) const;
    void Place();
    void GrabBackground();
    QPixmap BackgroundUnderWidget() const;
    void StartUnfolding();
    void ShowTopPart(qreal share);
    void StartExpandTimer();
    void ExpandDelayPassed();
    void ExpandButtonRested();
    // After expanding: moves the drop-down so that the entry at `index` has its top at the
    // global `top` again, and highlights what is under the pointer.
    void KeepEntryAt(int index, int top);
    QRect AvailableArea() const;
    int ImageColumnWidth() const;
    int TextLeft() const;
    void PaintRow(QPainter &painter, int row) const;
    void PointerMovedTo(const QPoint &globalPos);
    void ReleasedAt(const QPoint &globalPos);
    void HighlightByPointer(int row);
    void MoveHighlight(int step);
    void ChooseRow(int row, bool byKeyboard);
    bool ChooseByAccelerator(const QString &text);
    void OpenSubMenu(int row, bool byKeyboard);
    void CloseSubMenu();
    void SubMenuHidden(TActionPopup *child);
    void NotifyHidden();
    TActionPopup *RootPopup();

    QPointer<TCustomActionBar> bar_;
    TItemPath path_;
    QPointer<TActionPopup> parent_;
    QPointer<TActionPopup> child_;
    std::vector<Row> rows_;
    int highlighted_ = -1;
    bool expanded_ = false;
    // Where ShowAt was asked to put the drop-down, kept for placing it again on expanding.
    QPoint position_;
    QRect anchor_;
    int requestedJoinWidth_ = 0;
    int joinWidth_ = 0;
    // The screen under the drop-down, shortened and expanded, for the shadow.
    QPixmap background_;
    QPoint backgroundOrigin_;
    bool hiddenNotified_ = false;
    // Where the pointer last moved, and whether that was over this drop-down.
    QPoint pointer_;
    bool pointerInside_ = false;
    QTimer expandTimer_;       // the bar's expand delay, while shortened
    QTimer expandButtonTimer_; // the pointer resting on the expand button
    QPointer<QVariantAnimation> unfolding_;
};
