#pragma once

#include <QPointer>
#include <QWidget>

class QTabWidget;
class TActionManager;
class TCustomizeBarsPage;
class TCustomizeCommandsPage;
class TCustomizeOptionsPage;
struct TCustomizeTexts;

// The customisation dialog of the menus and toolbars: a tool window of the main window with
// the bars, commands and options pages. It does not block the main window, so that entries
// can be dragged between it and the bars; while it is open the manager is customising.
// Closing it destroys it.
class TCustomizeDlg : public QWidget
{
    Q_OBJECT

public:
    TCustomizeDlg(TActionManager &manager, QWidget *mainWindow, bool stayOnTop,
                  const TCustomizeTexts &texts);
    ~TCustomizeDlg() override;

    TActionManager *ActionManager() const { return manager_; }
    // Shows the dialog centred on the main window (the first time; moved below the bars or
    // beside the window when it would cover them) and brings it to the front; the manager
    // starts customising.
    void Open();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void CentreOnMainWindow();
    // Where the bars of the manager are on the screen, so that the dialog leaves them in sight.
    QRect BarsArea() const;
    void RefreshPage(int page);
    void EndCustomizing();

    QPointer<TActionManager> manager_;
    QPointer<QWidget> mainWindow_;
    QTabWidget *pages_ = nullptr;
    TCustomizeBarsPage *barsPage_ = nullptr;
    TCustomizeCommandsPage *commandsPage_ = nullptr;
    TCustomizeOptionsPage *optionsPage_ = nullptr;
    bool placed_ = false;
};
