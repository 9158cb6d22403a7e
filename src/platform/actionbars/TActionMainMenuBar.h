#pragma once

#include "platform/actionbars/TCustomActionBar.h"
#include "platform/kernel/TMenuMode.h"

#include <QPointer>

// The menu bar: a row of titles, each opening its drop-down. While one is open, moving the
// pointer to another title or pressing Left or Right opens that one instead. An entry with a
// picture (a command put on the bar) shows it, with its caption as the caption option says.
//
// F10, or Alt pressed and released with nothing in between, puts the bar into keyboard mode
// with its first title highlighted: Left and Right move along the titles, Down, Up or Enter
// open the highlighted one's drop-down with its first entry highlighted, Esc (or F10, or Alt)
// leaves. Esc in a drop-down opened this way goes back to its title. While the mode lasts the
// bar holds the keyboard focus, takes every key before the command lists do, and the
// highlighted title decides the hint.
class TActionMainMenuBar : public TCustomActionBar, public TMenuMode
{
    Q_OBJECT

public:
    explicit TActionMainMenuBar(QWidget *parent = nullptr);

    bool CanHide() const override { return false; }
    QSize sizeHint() const override;

    void PopupPointerMoved(const QPoint &globalPos) override;
    void PopupNavigate(int step) override;
    void PopupEscaped() override;
    void RecreateControls() override;

    bool InMenuMode() const override { return keyboardMode_; }
    // Starts keyboard mode on the first title that can be picked; false when there is none
    // or the bar cannot take the keyboard now (hidden, disabled, under a modal window).
    bool EnterKeyboardMode();
    // Ends keyboard mode; the focus goes back where it was.
    void LeaveKeyboardMode();

protected:
    void LayoutEntries(std::vector<Entry> &entries) const override;
    // A menu bar keeps the height of its text.
    bool CanShowLargeIcons() const override { return false; }
    void PaintEntry(QPainter &painter, int entry, const TActionClientItem &item) const override;
    // A title opens its drop-down when it has shown entries; pressed again, it closes it.
    bool OpensDropDown(int entry) const override;
    void DropDownEntryPressed(int entry) override;
    void DropDownClosed(int entry) override;
    void HotEntryChanged() override;

    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    // Alt and F10 seen anywhere in the bar's window; true when the key was taken.
    bool WatchMenuKeys(QWidget *receiver, const QKeyEvent &key);
    bool CanTakeKeyboard() const;
    void ToggleKeyboardMode();
    // The next entry from `entry` in direction `step` that can be picked, going round.
    int NextPickableEntry(int entry, int step) const;
    int EntryWithAccelerator(const QString &text) const;
    void PickByKeyboard(int entry);

    bool keyboardMode_ = false;
    // Alt is down with nothing else pressed since: its release enters or leaves the mode.
    bool altAlone_ = false;
    // The drop-down open in keyboard mode was closed with Esc: its title stays highlighted.
    bool escaped_ = false;
    QPointer<QWidget> focusBefore_;
};
