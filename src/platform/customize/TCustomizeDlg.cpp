#include "platform/customize/TCustomizeDlg.h"

#include "platform/actions/TActionManager.h"
#include "platform/customize/TCustomizeBarsPage.h"
#include "platform/customize/TCustomizeCommandsPage.h"
#include "platform/customize/TCustomizeOptionsPage.h"
#include "platform/customize/TCustomizeTexts.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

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
    setFixedSize(QSize(400, 380).expandedTo(sizeHint()));
}

TCustomizeDlg::~TCustomizeDlg()
{
    EndCustomizing();
}

void TCustomizeDlg::Open()
{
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
    const QRect around = mainWindow_ && mainWindow_->isVisible() ? mainWindow_->frameGeometry()
                         : screen()                              ? screen()->availableGeometry()
                                                                 : QRect();
    if (around.isNull())
        return;
    QRect placed(QPoint(), frameGeometry().size());
    placed.moveCenter(around.center());
    // Kept on the screen the main window is on.
    if (const QScreen *onScreen = mainWindow_ ? mainWindow_->screen() : screen()) {
        const QRect available = onScreen->availableGeometry();
        placed.moveLeft(std::clamp(placed.left(), available.left(),
                                   std::max(available.left(), available.right() - placed.width())));
        placed.moveTop(std::clamp(placed.top(), available.top(),
                                  std::max(available.top(), available.bottom() - placed.height())));
    }
    move(placed.topLeft());
}

void TCustomizeDlg::RefreshPage(int page)
{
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
    if (event->isAccepted())
        EndCustomizing();
}

void TCustomizeDlg::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
