#include "platform/kernel/TForm.h"

#include "platform/kernel/TAlign.h"
#include "platform/kernel/TApplication.h"
#include "platform/kernel/TComponent.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QLabel>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

TWindowState FromQt(Qt::WindowStates states)
{
    if (states & Qt::WindowMinimized)
        return wsMinimized;
    if (states & Qt::WindowMaximized)
        return wsMaximized;
    return wsNormal;
}

Qt::WindowStates ToQt(TWindowState state)
{
    switch (state) {
    case wsMinimized:
        return Qt::WindowMinimized;
    case wsMaximized:
        return Qt::WindowMaximized;
    default:
        return Qt::WindowNoState;
    }
}

// The children of a container in tab order: by their "tabOrder" property, else by creation.
std::vector<QWidget *> ChildrenInTabOrder(QWidget *container)
{
    std::vector<QWidget *> children;
    for (QObject *object : container->children()) {
        auto *child = qobject_cast<QWidget *>(object);
        if (child && !child->isWindow())
            children.push_back(child);
    }
    auto orderOf = [](const QWidget *w) {
        bool ok = false;
        const int order = w->property("tabOrder").toInt(&ok);
        return ok ? order : INT_MAX;
    };
    std::stable_sort(children.begin(), children.end(),
                     [&](const QWidget *a, const QWidget *b) { return orderOf(a) < orderOf(b); });
    return children;
}

void CollectTabStops(QWidget *container, std::vector<QWidget *> &stops)
{
    for (QWidget *child : ChildrenInTabOrder(container)) {
        if (child->focusPolicy() & Qt::TabFocus)
            stops.push_back(child);
        // A control with its own focus proxy chain (an edit's inner parts) is one stop.
        if (!child->property("tabOrderLeaf").toBool() && child->focusProxy() == nullptr)
            CollectTabStops(child, stops);
    }
}

// The window walks its containers depth-first, each container's controls in tab order.
void ApplyTabOrder(QWidget *window)
{
    std::vector<QWidget *> stops;
    CollectTabStops(window, stops);
    for (std::size_t i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

bool CanTakeFocus(const QWidget *control, const QWidget *window)
{
    return (control->focusPolicy() & Qt::TabFocus) && control->isEnabled() &&
           control->isVisibleTo(window);
}

// Fonts of the design are given by character height in pixels ("fontHeight", negative as in
// the design tools) at the design's pixels per inch; other resolutions scale them.
void ApplyFontHeights(QWidget *window, int designPixelsPerInch)
{
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    for (QWidget *widget : widgets) {
        const QVariant height = widget->property("fontHeight");
        if (!height.isValid())
            continue;
        QFont font = widget->font();
        font.setPixelSize(std::max(
            1, MulDiv(std::abs(height.toInt()), widget->logicalDpiY(), designPixelsPerInch)));
        widget->setFont(font);
    }
}

// A colour of the design: one of the desktop's named colours, or "#rrggbb".
QColor DesignColor(const QString &name)
{
    // Qt has no title-bar colour role; the selection colour is the scheme's nearest match.
    static const std::pair<const char *, QPalette::ColorRole> roles[] = {
        {"clActiveCaption", QPalette::Highlight},
        {"clHighlight", QPalette::Highlight},
        {"clWindowText", QPalette::WindowText},
        {"clBtnText", QPalette::ButtonText},
        {"clWindow", QPalette::Base},
        {"clBtnFace", QPalette::Button}};
    for (const auto &[text, role] : roles) {
        if (name == QLatin1String(text))
            return QGuiApplication::palette().color(QPalette::Active, role);
    }
    const QColor color(name);
    if (!color.isValid())
        throw Exception(QStringLiteral("Invalid property value: %1").arg(name));
    return color;
}

// A control's own font colour ("fontColor") replaces the one it would inherit.
void ApplyFontColors(QWidget *window)
{
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        const QVariant name = widget->property("fontColor");
        if (!name.isValid())
            continue;
        const QColor color = DesignColor(name.toString());
        QPalette palette = widget->palette();
        palette.setColor(QPalette::WindowText, color);
        palette.setColor(QPalette::Text, color);
        widget->setPalette(palette);
    }
}

// Labels and pictures with "autoSize" take the size of their content.
void ApplyAutoSize(QWidget *window)
{
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        if (!widget->property("autoSize").toBool())
            continue;
        if (auto *label = qobject_cast<QLabel *>(widget))
            label->resize(label->sizeHint());
        else // a control with an autoSize property of its own (a picture) sizes itself on it
            widget->setProperty("autoSize", true);
    }
}

// The controls the design description made: named, and not the inner parts of Qt's
// composite widgets (whose names start with "qt_").
void CollectDesignControls(QWidget *container, std::vector<QWidget *> &controls)
{
    for (QObject *object : container->children()) {
        auto *child = qobject_cast<QWidget *>(object);
        if (!child || child->isWindow() || child->objectName().isEmpty() ||
            child->objectName().startsWith(QLatin1String("qt_")))
            continue;
        controls.push_back(child);
        CollectDesignControls(child, controls);
    }
}

// The monitor holding the larger part of an area, else the one nearest to it.
QScreen *MonitorOf(const QRect &area)
{
    QScreen *best = nullptr;
    qint64 bestShare = 0;
    qint64 bestDistance = LLONG_MAX;
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect common = screen->geometry().intersected(area);
        const qint64 share = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        const QPoint offset = screen->geometry().center() - area.center();
        const qint64 distance = qint64(offset.x()) * offset.x() + qint64(offset.y()) * offset.y();
        if (share > bestShare || (bestShare == 0 && share == 0 && distance < bestDistance)) {
            best = screen;
            bestShare = share;
            bestDistance = distance;
        }
    }
    return best;
}

// The frame a window manager has put around the window, or none yet. While it is still
// framing, the window system can report nonsense from the frame's first 1×1 size.
QMargins KnownFrame(const QWidget *widget)
{
    const QWindow *window = widget ? widget->windowHandle() : nullptr;
    const QMargins m = window ? window->frameMargins() : QMargins();
    const bool framed = m.left() >= 0 && m.top() >= 0 && m.right() >= 0 && m.bottom() >= 0;
    return framed ? m : QMargins();
}

} // namespace

int MulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return number;
    const long long product = static_cast<long long>(number) * numerator;
    const long long half = std::llabs(static_cast<long long>(denominator)) / 2;
    // Round half away from zero: shift the product by half the denominator towards its sign.
    const bool negative = (product < 0) != (denominator < 0);
    const long long quotient =
        (std::llabs(product) + half) / std::llabs(static_cast<long long>(denominator));
    const long long result = negative ? -quotient : quotient;
    return static_cast<int>(std::clamp<long long>(result, INT_MIN, INT_MAX));
}

TForm::TForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    new TAligner(this);
}

TForm::~TForm() = default;

void TForm::Loaded()
{
    const int designPixelsPerInch = property("pixelsPerInch").toInt();
    ApplyFontHeights(this, designPixelsPerInch > 0 ? designPixelsPerInch : 96);
    ApplyFontColors(this);
    ScaleToDesignMetrics();
    for (QObject *object : findChildren<QObject *>()) {
        if (auto *component = dynamic_cast<TComponent *>(object))
            component->Loaded();
    }
    ApplyAutoSize(this);
    ConnectModalResultButtons();
    ApplyTabOrder(this);
    loaded_ = true;
    SetBorderStyle(borderStyle_);
    AlignControls(this);
    ApplyDesignPosition();
}

void TForm::ApplyDesignPosition()
{
    // The designed place is an outer position and is not scaled with the design metrics.
    const QVariant left = property("left");
    const QVariant top = property("top");
    if (left.isValid())
        SetLeft(left.toInt());
    if (top.isValid())
        SetTop(top.toInt());
}

void TForm::ScaleToDesignMetrics()
{
    // The design was laid out for a form font of this text height; another height (another
    // resolution, a substitute face) scales the whole layout with it.
    const int designTextHeight = property("textHeight").toInt();
    if (designTextHeight > 0)
        ScaleBy(QFontMetrics(font()).height(), designTextHeight);
}

void TForm::ScaleBy(int M, int D)
{
    if (M <= 0 || D <= 0 || M == D)
        return;
    std::vector<QWidget *> controls;
    CollectDesignControls(this, controls);
    for (QWidget *control : controls) {
        const QRect r = control->geometry();
        control->setGeometry(MulDiv(r.x(), M, D), MulDiv(r.y(), M, D), MulDiv(r.width(), M, D),
                             MulDiv(r.height(), M, D));
    }
    ResizeClient(QSize(MulDiv(width(), M, D), MulDiv(height(), M, D)));
}

void TForm::ResizeClient(const QSize &size)
{
    // A fixed frame keeps the user from resizing the window, not the program.
    if (borderStyle_ == bsSingle) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    resize(size);
    KeepFixedSize();
}

void TForm::KeepFixedSize()
{
    // Until the design has been read, its size may still change.
    if (loaded_ && borderStyle_ == bsSingle)
        setFixedSize(size());
}

void TForm::ConnectModalResultButtons()
{
    // A button with a modal result hands it to its window when clicked, before its own
    // click handlers run (they are connected after the design has been loaded).
    for (QAbstractButton *button : findChildren<QAbstractButton *>()) {
        if (!button->property("modalResult").isValid())
            continue;
        connect(button, &QAbstractButton::clicked, this,
                [this, button] { SetModalResult(button->property("modalResult").toInt()); });
    }
}

bool TForm::SelectFirst(QWidget *container)
{
    std::vector<QWidget *> stops;
    CollectTabStops(container ? container : this, stops);
    for (QWidget *stop : stops) {
        if (CanTakeFocus(stop, this)) {
            stop->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return false;
}

void TForm::SetBorderStyle(TBorderStyle style)
{
    borderStyle_ = style;
    if (style != bsSingle)
        return;
    // A fixed dialog frame: system menu with close box and minimise, no maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    KeepFixedSize();
}

QMargins TForm::FrameMargins() const
{
    if (const QMargins own = KnownFrame(this); !own.isNull())
        return own;
    // A window not yet on screen has no frame yet; the main window's is the best guess.
    const TForm *mainForm = Application ? Application->MainForm() : nullptr;
    return mainForm != this ? KnownFrame(mainForm) : QMargins();
}

QPoint TForm::OuterPosition() const
{
    // The widget's own idea of its frame lags behind the window manager's framing; the
    // window handle asks the window system.
    if (const QWindow *window = windowHandle(); window && isVisible())
        return window->framePosition();
    return pos();
}

int TForm::Left() const
{
    return OuterPosition().x();
}

int TForm::Top() const
{
    return OuterPosition().y();
}

int TForm::Width() const
{
    const QMargins m = FrameMargins();
    return width() + m.left() + m.right();
}

int TForm::Height() const
{
    const QMargins m = FrameMargins();
    return height() + m.top() + m.bottom();
}

QRect TForm::NormalBounds() const
{
    if (pendingNormalBounds_)
        return *pendingNormalBounds_;
    if (WindowState() == wsNormal || !normalGeometry().isValid())
        return {Left(), Top(), Width(), Height()};
    // Qt keeps the client area a maximised window returns to.
    return normalGeometry().marginsAdded(FrameMargins());
}

bool TForm::ChangeNormalBoundsOnly(void (QRect::*change)(int), int value)
{
    if (WindowState() == wsNormal)
        return false;
    // Resizing or moving a maximised window would make Qt drop its state.
    QRect bounds = NormalBounds();
    (bounds.*change)(value);
    pendingNormalBounds_ = bounds;
    return true;
}

void TForm::ApplyPendingNormalBounds()
{
    if (!pendingNormalBounds_ || WindowState() != wsNormal)
        return;
    const QRect bounds = *pendingNormalBounds_;
    pendingNormalBounds_.reset();
    SetWidth(bounds.width());
    SetHeight(bounds.height());
    SetLeft(bounds.left());
    SetTop(bounds.top());
}

void TForm::SetLeft(int left)
{
    if (ChangeNormalBoundsOnly(&QRect::moveLeft, left))
        return;
    move(left, y());
    wantedOuterPos_ = QPoint(left, Top());
}

void TForm::SetTop(int top)
{
    if (ChangeNormalBoundsOnly(&QRect::moveTop, top))
        return;
    move(x(), top);
    wantedOuterPos_ = QPoint(Left(), top);
}

void TForm::SetWidth(int width)
{
    if (ChangeNormalBoundsOnly(&QRect::setWidth, width))
        return;
    const QMargins m = FrameMargins();
    ResizeClient(QSize(std::max(0, width - m.left() - m.right()), height()));
    wantedOuterSize_ = QSize(width, Height());
}

void TForm::SetHeight(int height)
{
    if (ChangeNormalBoundsOnly(&QRect::setHeight, height))
        return;
    const QMargins m = FrameMargins();
    ResizeClient(QSize(width(), std::max(0, height - m.top() - m.bottom())));
    wantedOuterSize_ = QSize(Width(), height);
}

void TForm::CorrectOuterSize()
{
    // The frame becomes known only once the window manager has framed the window; then the
    // outer bounds asked for earlier are made true.
    QWindow *window = windowHandle();
    if (WindowState() != wsNormal || !window)
        return;
    const QMargins m = KnownFrame(this);
    if (m.isNull())
        return;
    // On X11 the window manager answers late: a size or place it settled before it saw the
    // correction can still arrive, so the wishes stand until the window is on screen; then
    // the bounds are the user's to change. The widget's own idea of its bounds can lag behind
    // the window system's, so the window handle's are compared.
    const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    // A window manager that maximises a window as it maps it, or restores it, can report the
    // normal state while the window still has its maximised size and frame. Fitted to that
    // frame, the wishes would become the bounds the window returns to; they wait instead.
    const QScreen *onScreen = window->screen();
    if (onScreen && window->geometry().size().grownBy(m) == onScreen->availableGeometry().size())
        return;
    const bool settled = !x11 || window->isExposed();
    if (wantedOuterSize_.isValid()) {
        const QSize client(wantedOuterSize_.width() - m.left() - m.right(),
                           wantedOuterSize_.height() - m.top() - m.bottom());
        if (size() != client)
            ResizeClient(client);
        else if (window->geometry().size() != client)
            window->resize(client);
        if (settled)
            wantedOuterSize_ = QSize();
    }
    // A window placed before the window manager framed it lands with its client area, not
    // its frame, at the position.
    if (wantedOuterPos_ && x11) {
        if (window->framePosition() != *wantedOuterPos_)
            window->setPosition(*wantedOuterPos_ + QPoint(m.left(), m.top()));
        if (settled)
            wantedOuterPos_.reset();
    }
}

bool TForm::eventFilter(QObject *watched, QEvent *event)
{
    // Coming on screen follows the window manager's placing: the last chance to correct it.
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed())
        CorrectOuterSize();
    return QWidget::eventFilter(watched, event);
}

TWindowState TForm::WindowState() const
{
    return FromQt(windowState());
}

void TForm::SetWindowState(TWindowState state)
{
    if (state == WindowState())
        return;
    setWindowState(ToQt(state));
}

void TForm::Show()
{
    if (!isVisible())
        show();
    raise();
}

void TForm::ShowMinimizedAtStart()
{
    deferShowHandler_ = true;
    showMinimized();
}

void TForm::DoShow()
{
    if (position_ == poMainFormCenter)
        PlaceAtFirstShowing();
    if (!OnShow)
        return;
    // An error in the show handler is reported, and the window is shown all the same.
    try {
        OnShow(this);
    } catch (const std::exception &error) {
        Application->ShowException(error);
    }
}

void TForm::PlaceAtFirstShowing()
{
    TForm *mainForm = Application->MainForm();
    if (!mainForm || mainForm == this)
        return;
    // Outer sizes; the division truncates toward zero; a negative coordinate becomes 0.
    const int left = mainForm->Left() + (mainForm->Width() - Width()) / 2;
    const int top = mainForm->Top() + (mainForm->Height() - Height()) / 2;
    SetLeft(std::max(0, left));
    SetTop(std::max(0, top));
    CentreOnMonitorOfActiveWindow();
    // Later showings keep wherever the user left the window.
    position_ = poDesigned;
}

void TForm::CentreOnMonitorOfActiveWindow()
{
    QWidget *active = QApplication::activeWindow();
    if (!active || active == this)
        active = Application->MainForm();
    QScreen *activeMonitor = MonitorOf(active->frameGeometry());
    QScreen *ownMonitor = MonitorOf(QRect(Left(), Top(), Width(), Height()));
    if (!activeMonitor || !ownMonitor || ownMonitor == activeMonitor)
        return;
    const QRect area = activeMonitor->geometry();
    SetLeft(area.x() + (area.width() - Width()) / 2);
    SetTop(area.y() + (area.height() - Height()) / 2);
}

int TForm::ShowModal()
{
    if (isVisible() || IsModal())
        throw Exception(QStringLiteral("Cannot make a visible window modal"));
    modalResult_ = mrNone;
    QPointer<QWidget> previouslyActive = QApplication::activeWindow();
    if (!previouslyActive)
        previouslyActive = Application->MainForm();
    // The other windows take no input while this one is open.
    setWindowModality(Qt::ApplicationModal);
    Show();
    activateWindow();
    RunModalLoop();
    hide();
    setWindowModality(Qt::NonModal);
    // The window the user came from is active again, whatever the window manager picks.
    if (previouslyActive && previouslyActive != this && previouslyActive->isVisible())
        previouslyActive->activateWindow();
    return modalResult_;
}

void TForm::RunModalLoop()
{
    QEventLoop loop;
    modalLoop_ = &loop;
    // Ends when a modal result is set, or when the application ends (which ends every loop,
    // and makes any loop started afterwards return at once).
    loop.exec();
    modalLoop_ = nullptr;
    if (modalResult_ == mrNone)
        modalResult_ = mrCancel;
}

void TForm::SetModalResult(int result)
{
    modalResult_ = result;
    if (result != mrNone && modalLoop_)
        modalLoop_->quit();
}

void TForm::AddShortCutHandler(TShortCutHandler *handler)
{
    shortCutHandlers_.push_back(handler);
}

void TForm::RemoveShortCutHandler(TShortCutHandler *handler)
{
    shortCutHandlers_.erase(
        std::remove(shortCutHandlers_.begin(), shortCutHandlers_.end(), handler),
        shortCutHandlers_.end());
}

bool TForm::IsShortCut(const QKeyEvent &key)
{
    // Beneath a modal window the other windows run none of their commands.
    const QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal != this)
        return false;
    return std::any_of(shortCutHandlers_.begin(), shortCutHandlers_.end(),
                       [&](TShortCutHandler *handler) { return handler->IsShortCut(key); });
}

void TForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // For the moment it comes on screen; installing twice keeps one filter.
    windowHandle()->installEventFilter(this);
    if (event->spontaneous())
        return;
    if (deferShowHandler_) {
        deferShowHandler_ = false;
        showHandlerPending_ = true;
        return;
    }
    DoShow();
}

void TForm::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        ApplyPendingNormalBounds();
    if (event->type() == QEvent::WindowStateChange && showHandlerPending_ &&
        WindowState() != wsMinimized) {
        // A minimised start: the show handler runs at the first restore.
        showHandlerPending_ = false;
        DoShow();
    }
}

void TForm::closeEvent(QCloseEvent *event)
{
    event->ignore();
    if (modalLoop_) {
        SetModalResult(mrCancel);
        return;
    }
    TCloseAction action = caHide;
    if (OnClose)
        OnClose(this, action);
    if (action == caNone)
        return;
    if (this == Application->MainForm()) {
        // The main window stays on screen until the teardown destroys it.
        Application->Terminate();
        return;
    }
    if (action == caMinimize)
        SetWindowState(wsMinimized);
    else
        hide();
}

bool TForm::event(QEvent *event)
{
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
        event->type() == QEvent::WindowActivate)
        CorrectOuterSize();
    return QWidget::event(event);
}
