#pragma once

#include "platform/kernel/TEvents.h"
#include "platform/kernel/TShortCutHandler.h"

#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

class QEventLoop;

enum TWindowState
{
    wsNormal = 0,
    wsMinimized = 1,
    wsMaximized = 2
};
enum TPosition
{
    poDesigned,
    poMainFormCenter
};
enum TBorderStyle
{
    bsSizeable,
    bsSingle
};

// Modal results: 0 while a modal window is open.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;

// number * numerator / denominator, rounded half away from zero, as design metrics are scaled.
// A zero denominator leaves the number unchanged.
int MulDiv(int number, int numerator, int denominator);

// A top-level window built from its design description. Sizes and positions are outer ones
// (frame included); the design's controls are arranged by their "align" property. The design
// places the window by its "left" and "top" properties. While the window is minimised or
// maximised, setting its size or position changes only the bounds it takes when normal again.
class TForm : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int position READ PositionValue WRITE SetPositionValue)
    Q_PROPERTY(int borderStyle READ BorderStyleValue WRITE SetBorderStyleValue)

public:
    explicit TForm(QWidget *parent = nullptr);
    ~TForm() override;

    TNotifyEvent OnShow;
    TCloseEvent OnClose;

    // The bounds the window has now, maximised or minimised ones included.
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    // The outer bounds the window has in the normal state, or takes when it returns to it.
    QRect NormalBounds() const;
    void SetLeft(int left);
    void SetTop(int top);
    void SetWidth(int width);
    void SetHeight(int height);

    TWindowState WindowState() const;
    void SetWindowState(TWindowState state);

    TPosition Position() const { return position_; }
    void SetPosition(TPosition position) { position_ = position; }
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle style);

    // Shows the window (running OnShow first when it passes from hidden to visible).
    void Show();
    // Shows the window as a minimised start: only the taskbar button; OnShow waits for the restore.
    void ShowMinimizedAtStart();
    // Shows the window modally and returns its modal result once it closes; the window is
    // hidden, never destroyed. The other windows take no input meanwhile; the end of the
    // application closes it with mrCancel. Raises Exception for a window already visible.
    // At activation Qt focuses the first control of the tab cycle (set up by Loaded) the
    // first time, afterwards the control that had the focus when the window was hidden.
    int ShowModal();
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int result);
    bool IsModal() const { return modalLoop_ != nullptr; }

    void AddShortCutHandler(TShortCutHandler *handler);
    void RemoveShortCutHandler(TShortCutHandler *handler);
    // Offers a key press to the window's command lists; true when a command ran. A window
    // beneath a modal one runs none.
    bool IsShortCut(const QKeyEvent &key);

    // Scales the positions and sizes of all controls, and the client size, by M / D.
    void ScaleBy(int M, int D);

protected:
    // Finishes the construction once the design description has been read: fonts and colours,
    // the design metrics, auto-sized controls, buttons with a modal result, tab order,
    // alignment and the design's border style.
    void Loaded();
    // Focuses the first control of the container (the window when null) in tab order that is
    // visible, enabled and a tab stop; false when there is none.
    bool SelectFirst(QWidget *container = nullptr);

    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int PositionValue() const { return position_; }
    void SetPositionValue(int value) { position_ = static_cast<TPosition>(value); }
    int BorderStyleValue() const { return borderStyle_; }
    void SetBorderStyleValue(int value) { SetBorderStyle(static_cast<TBorderStyle>(value)); }
    void ApplyDesignPosition();
    // While the window is not normal, applies `change` to the bounds it takes when normal again
    // instead of to the window; false when the window is normal.
    bool ChangeNormalBoundsOnly(void (QRect::*change)(int), int value);
    void ApplyPendingNormalBounds();
    void DoShow();
    void PlaceAtFirstShowing();
    void CentreOnMonitorOfActiveWindow();
    void RunModalLoop();
    void ScaleToDesignMetrics();
    void ResizeClient(const QSize &size);
    void KeepFixedSize();
    void ConnectModalResultButtons();
    QMargins FrameMargins() const;
    QPoint OuterPosition() const;
    void CorrectOuterSize();

    TPosition position_ = poDesigned;
    TBorderStyle borderStyle_ = bsSizeable;
    bool loaded_ = false;
    int modalResult_ = 0;
    QEventLoop *modalLoop_ = nullptr;
    bool deferShowHandler_ = false;
    bool showHandlerPending_ = false;
    // Outer size asked for before the window manager's frame was known.
    QSize wantedOuterSize_;
    std::optional<QPoint> wantedOuterPos_;
    // Bounds set while minimised or maximised, applied when the window is next normal.
    std::optional<QRect> pendingNormalBounds_;
    std::vector<TShortCutHandler *> shortCutHandlers_;
};
