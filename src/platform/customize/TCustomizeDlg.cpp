/*
 * Shows the bars, commands and options pages in tabs above a close button, and refreshes whichever
 * tab becomes current, because dragging onto the bars can change them while the dialog is open.
 * Open places the dialog once, through PlaceClearOf, with the visible bars as the area to keep
 * clear, and switches the manager into customising. Closing by the button, by Escape or by the
 * window's close box, as well as destruction, switches customising off again. Manager and main
 * window are held by QPointer, so each use first checks that they still exist.
 */
#include "platform/customize/TCustomizeDlg.h"

#include "platform/actions/TActionManager.h"
#include "platform/customize/TCustomizeBarsPage.h"
#include "platform/customize/TCustomizeCommandsPage.h"
#include "platform/customize/TCustomizeOptionsPage.h"
#include "platform/customize/TCustomizeTexts.h"
#include "platform/kernel/ScreenPlacement.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// CustomizeWindowHint drops the default decorations, so the title and close button are the only
// ones shown; stayOnTop adds the stay-on-top hint.
Qt::WindowFlags DialogFlags(bool stayOnTop)
{
    Qt::WindowFlags flags =
        Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    if (stayOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    return flags;
}

} // namespace

TCustomizeDlg::TCustomizeDlg(TActionManager &manager, QWidget *mainWindow, bool stayOnTop,
                             const TCustomizeTexts &texts)
    : QWidget(mainWindow, DialogFlags(stayOnTop)), manager_(&manager), mainWindow_(mainWindow)
{
    setObjectName(QStringLiteral("CustomizeDlg"));
    // Closing deletes the dialog, so an accepted close runs EndCustomizing in closeEvent and again
    // in the destructor.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(texts.title);

    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("pages"));
    barsPage_ = new TCustomizeBarsPage(manager, texts, pages_);
    commandsPage_ = new TCustomizeCommandsPage(manager, texts, pages_);
    optionsPage_ = new TCustomizeOptionsPage(manager, texts, pages_);
    pages_->addTab(barsPage_, texts.barsPage);
    pages_->addTab(commandsPage_, texts.commandsPage);
    pages_->addTab(optionsPage_, texts.optionsPage);

    auto *close = new QPushButton(texts.close, this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages_);
    layout->addLayout(buttons);

    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // The bars may have changed by dragging since a page was last shown.
    connect(pages_, &QTabWidget::currentChanged, this, &TCustomizeDlg::RefreshPage);
    // At least 400 by 380, larger in each direction the layout's hint needs: a hint of 420 by 300
    // gives 420 by 380.
    setFixedSize(QSize(400, 380).expandedTo(sizeHint()));
}

TCustomizeDlg::~TCustomizeDlg()
{
    // Covers a dialog deleted without a close event, for instance together with its main window,
    // so the manager does not stay customising.
    EndCustomizing();
}

void TCustomizeDlg::Open()
{
    // Only the first Open positions the dialog; later calls leave it where it is.
    if (!placed_) {
        CentreOnMainWindow();
        placed_ = true;
    }
    if (manager_)
        manager_->SetCustomizing(true);
    // A window shown anew comes up in front; an open one is brought there.
    if (isVisible())
        raise();
    show();
    activateWindow();
}

void TCustomizeDlg::CentreOnMainWindow()
{
    // Without a visible main window the dialog centres on its own screen's available area and
    // keeps nothing clear.
    const bool besideMainWindow = mainWindow_ && mainWindow_->isVisible();
    const QRect around = besideMainWindow ? mainWindow_->frameGeometry()
                         : screen()       ? screen()->availableGeometry()
                                          : QRect();
    // Neither a main window nor a screen: the dialog is not moved.
    if (around.isNull())
        return;
    // Not framed yet: the main window's frame is the best guess of the one this will get.
    QSize outer = frameGeometry().size();
    // A frame size equal to the client size means the window manager has not framed it yet; the
    // main window's margins are added, so a 1000 by 700 frame around a 984 by 669 client adds 16
    // by 31.
    if (besideMainWindow && outer == size()) {
        const QRect frame = mainWindow_->frameGeometry();
        const QRect client = mainWindow_->geometry();
        outer += QSize(frame.width() - client.width(), frame.height() - client.height());
    }
    const QScreen *onScreen = besideMainWindow ? mainWindow_->screen() : screen();
    const QRect available = onScreen ? onScreen->availableGeometry() : QRect();
    // Centred, unless it would then hide the bars it is there to edit.
    const QRect placed =
        PlaceClearOf(outer, around, besideMainWindow ? BarsArea() : QRect(), available);
    // placed is an outer rectangle, and move on a top-level widget sets the top-left of its frame.
    move(placed.topLeft());
}

QRect TCustomizeDlg::BarsArea() const
{
    QRect area;
    if (!manager_)
        return area;
    // Only visible bar widgets count, united in global coordinates; with none visible the area
    // stays empty.
    for (TActionBarView *bar : manager_->BarControls()) {
        const QWidget *widget = bar->BarWidget();
        if (widget && widget->isVisible())
            area = area.united(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()));
    }
    // A few pixels around them: the frames of the bands that hold the toolbars.
    constexpr int Margin = 4;
    // The empty check matters: an empty rectangle widened by 4 on each side would become a
    // non-empty 8 by 8 one and push the dialog aside for nothing.
    return area.isEmpty() ? area : area.adjusted(-Margin, -Margin, Margin, Margin);
}

void TCustomizeDlg::RefreshPage(int page)
{
    // Any index matching neither page, including -1, refreshes the options page.
    if (page == pages_->indexOf(barsPage_))
        barsPage_->Refresh();
    else if (page == pages_->indexOf(commandsPage_))
        commandsPage_->Refresh();
    else
        optionsPage_->Refresh();
}

void TCustomizeDlg::EndCustomizing()
{
    if (manager_)
        manager_->SetCustomizing(false);
}

void TCustomizeDlg::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // Customising ends only when the close actually goes ahead.
    if (event->isAccepted())
        EndCustomizing();
}

void TCustomizeDlg::keyPressEvent(QKeyEvent *event)
{
    // Only a bare Escape closes the dialog; Escape with a modifier goes to the base class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
