// The main window's six shell commands as the user meets them: the bars' entries, tooltips, the hint
// line, the greyed help command, shortcuts and the home page command.
#include "platform/actionbars/TActionPopup.h"
#include "support/ArrangementText.h"
#include "support/TestSupport.h"
#include "ui/MainUnit.h"
#include "ui/ProjectInfo.h"

#include <QCursor>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>

namespace {

// The toolbar entry that presents a command.
int ToolbarEntryOf(const TActionToolBar &bar, const TAction *action)
{
    for (int entry = 0; entry < bar.EntryCount(); ++entry) {
        // Returns the first entry that presents the command, or -1 when the bar has none.
        if (bar.EntryItem(entry)->action == action)
            return entry;
    }
    return -1;
}

// The shell's own commands in command order.
QStringList SixCommands()
{
    return {"ExitAction",           "HelpHowUseAction", "HomePageAction", "AboutAction",
            "CustomizeActionBars1", "NewmailBoxAction"};
}

// "Помощь" on the menu bar: after "Файл", "Ящик", "Письмо" and "Сервис".
constexpr int HelpMenuEntry = 4;

} // namespace

// Every test works on the single main window made in initTestCase(), so a test that leaves a menu
// open or changes a command would affect the ones after it. Only the opener's record and result
// are reset for each test.
class TestCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void commands_data();
    void commands();
    void bars();
    void helpIsGreyedFromTheFirstIdleMoment();
    void clickingHelpRunsNothing();
    void f1DoesNothing();
    void tooltips_data();
    void tooltips();
    void hintLineFollowsToolbarButtons_data();
    void hintLineFollowsToolbarButtons();
    void hintLineFollowsKeyboardInMenus();
    void homePagePassesTheAddressToTheOpener();
    void failingOpenerReportsNothing();
    // Last: it ends the application.
    void altF4RunsExitAndClosesOnce();

private:
    // The hint line is panel 1 of the main window's status bar.
    QString HintLine() const { return TeskMailerForm->StatusBar1->PanelText(1); }

    // Each request that reaches the shell opener is appended here. openerSucceeds_ is what the
    // opener reports back; init() resets it to success.
    std::vector<TShellRequest> opened_;
    bool openerSucceeds_ = true;
};

// The opener is installed before the main window is created. Its lambda captures this, and the
// test object outlives every test function.
void TestCommands::initTestCase()
{
    Application->SetTitle("Tesk - Vadederar");
    Application->SetShellOpener([this](const TShellRequest &request) {
        opened_.push_back(request);
        return openerSucceeds_;
    });
    Application->CreateForm(TeskMailerForm);
    TeskMailerForm->Show();
    TeskMailerForm->SetWindowState(wsNormal);
    QVERIFY(QTest::qWaitForWindowExposed(TeskMailerForm));
    TeskMailerForm->activateWindow();
    ProcessUntilIdle();
}

void TestCommands::init()
{
    opened_.clear();
    openerSucceeds_ = true;
}

void TestCommands::commands_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<int>("image");
    QTest::addColumn<int>("shortCut");
    QTest::newRow("exit") << "ExitAction"
                          << "Файл"
                          << "Выход"
                          << "Выйти из программы" << 0 << 32883;
    QTest::newRow("help") << "HelpHowUseAction"
                          << "Помощь"
                          << "Помощь"
                          << "Как пользоваться программой" << 1 << 112;
    QTest::newRow("home page") << "HomePageAction"
                               << "Помощь"
                               << "Домашняя страничка"
                               << "Домашняя страничка проекта" << 3 << 0;
    QTest::newRow("about") << "AboutAction"
                           << "Помощь"
                           << "О программе"
                           << "Информация о программе" << 2 << 0;
    QTest::newRow("customize") << "CustomizeActionBars1"
                               << "Сервис"
                               << "Настройки"
                               << "Настроить панели быстрого доступа" << 5 << 0;
    QTest::newRow("new mailbox") << "NewmailBoxAction"
                                 << "Ящик"
                                 << "Создать новый"
                                 << "Создать новый почтовый ящик" << 6 << 0;
}

// QTEST compares against the column of the same name in the current row without a separate QFETCH.
void TestCommands::commands()
{
    QFETCH(QString, name);
    TAction *action = TeskMailerForm->ActionManager1->FindAction(name);
    QVERIFY(action);
    QTEST(action->Category(), "category");
    QTEST(action->Caption(), "caption");
    QTEST(action->Hint(), "hint");
    QTEST(action->ImageIndex(), "image");
    QTEST(int(action->ShortCut()), "shortCut");
    QVERIFY(action->Visible());
}

void TestCommands::bars()
{
    const TActionManager &manager = *TeskMailerForm->ActionManager1;
    QStringList order;
    for (const TAction *action : manager.Actions())
        order << action->objectName();
    // The six come first, in their order; the mail commands follow them.
    QCOMPARE(order.mid(0, 6), SixCommands());
    QCOMPARE(order.mid(6),
             QStringList({"MailboxPropertiesAction", "DeleteMailboxAction", "ReceiveMailAction",
                          "SendMailAction", "StopAction", "ImportMailAction", "ComposeAction",
                          "ReplyAction", "ReplyAllAction", "ForwardAction", "DeleteMailAction",
                          "MarkUnreadAction", "SaveAttachmentsAction", "EncodingAction"}));

    const TActionBars &arrangement = manager.ActionBars();
    QCOMPARE(int(arrangement.bars.size()), 3);
    const TActionBarItem &menu = arrangement.bars[0];
    const TActionBarItem &tools = arrangement.bars[1];
    const TActionBarItem &mailTools = arrangement.bars[2];
    QCOMPARE(menu.caption, QString("Menu"));
    QCOMPARE(Describe(menu.items),
             QString("Файл[ExitAction],"
                     "Ящик[NewmailBoxAction,MailboxPropertiesAction,DeleteMailboxAction,-,"
                     "ReceiveMailAction,SendMailAction,StopAction,-,ImportMailAction],"
                     "Письмо[ComposeAction,ReplyAction,ReplyAllAction,ForwardAction,-,"
                     "DeleteMailAction,MarkUnreadAction,SaveAttachmentsAction,EncodingAction],"
                     "Сервис[CustomizeActionBars1],"
                     "Помощь[HelpHowUseAction,HomePageAction,AboutAction]"));
    QCOMPARE(tools.caption, QString("File"));
    QCOMPARE(tools.captionOptions, coNone);
    QCOMPARE(Describe(tools.items),
             QString("CustomizeActionBars1,-,HelpHowUseAction,HomePageAction,-,ExitAction"));
    // Entries repeat their command's picture and shortcut.
    QCOMPARE(menu.items[0].items[0].shortCut, quint16(32883));
    // Item 2 under "Помощь" is AboutAction, whose image index in commands_data() is also 2.
    QCOMPARE(menu.items[HelpMenuEntry].items[2].imageIndex, 2);
    QCOMPARE(mailTools.caption, QString("Почта"));
    QCOMPARE(Describe(mailTools.items),
             QString("ReceiveMailAction,SendMailAction,-,ComposeAction,ReplyAction,"
                     "ReplyAllAction,ForwardAction,-,DeleteMailAction"));

    // Every bar control the manager holds must share the same colours and zero spacing.
    for (const TActionBarView *view : manager.BarControls()) {
        const auto *bar = static_cast<const TCustomActionBar *>(view);
        QCOMPARE(bar->HighlightColor(), QColor(253, 252, 252));
        QCOMPARE(bar->UnusedColor(), QColor(253, 252, 252));
        QCOMPARE(bar->Spacing(), 0);
    }
    const QFont menuFont = TeskMailerForm->ActionMainMenuBar1->font();
    QCOMPARE(menuFont.family(), QString("Tahoma"));
    QCOMPARE(menuFont.pixelSize(), 11);
    QCOMPARE(manager.StyleName(), QString("XP Style"));
}

// ProcessUntilIdle() runs first so the idle-time state of each command is what gets checked. Of
// the six shell commands, only help may be disabled, both as a command and on its toolbar entry.
void TestCommands::helpIsGreyedFromTheFirstIdleMoment()
{
    ProcessUntilIdle();
    QVERIFY(!TeskMailerForm->HelpHowUseAction->Enabled());
    // The other shell commands stay enabled (the mail commands follow what is selected).
    for (const QString &name : SixCommands()) {
        TAction *action = TeskMailerForm->ActionManager1->FindAction(name);
        if (action != TeskMailerForm->HelpHowUseAction)
            QVERIFY2(action->Enabled(), qPrintable(name));
    }
    const TActionToolBar &bar = *TeskMailerForm->FileToolBar;
    const int help = ToolbarEntryOf(bar, TeskMailerForm->HelpHowUseAction);
    QVERIFY(help >= 0);
    QVERIFY(!bar.EntryItem(help)->IsEnabled());
}

// MessageRecorder collects the message boxes shown while it exists. Clicking the greyed entry must
// show no box, leave help disabled and not end the application; the same holds when the entry is
// chosen from the "Помощь" popup.
void TestCommands::clickingHelpRunsNothing()
{
    MessageRecorder messages;
    TActionToolBar *bar = TeskMailerForm->FileToolBar;
    const int help = ToolbarEntryOf(*bar, TeskMailerForm->HelpHowUseAction);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->EntryRect(help).center());
    ProcessUntilIdle();
    QVERIFY(messages.Boxes().empty());
    QVERIFY(!TeskMailerForm->HelpHowUseAction->Enabled());
    QVERIFY(!Application->Terminated());
    QVERIFY(TeskMailerForm->isVisible());
    // Nor does choosing its greyed entry in "Помощь".
    TActionMainMenuBar *menu = TeskMailerForm->ActionMainMenuBar1;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->EntryRect(HelpMenuEntry).center());
    QTRY_VERIFY(menu->Popup());
    TActionPopup *popup = menu->Popup();
    QCOMPARE(popup->RowItem(0)->action, TeskMailerForm->HelpHowUseAction);
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->RowRect(0).center());
    ProcessUntilIdle();
    QVERIFY(messages.Boxes().empty());
    // The popup is closed and waited out so later tests start with no menu open.
    menu->CloseMenus();
    QTRY_VERIFY(!menu->Popup());
}

// Help's tooltip names F1 as its shortcut, yet IsShortCut must not claim the key, and pressing it
// in the folder tree may show no box and no other visible top-level window.
void TestCommands::f1DoesNothing()
{
    MessageRecorder messages;
    TeskMailerForm->twFolders->setFocus();
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QVERIFY(!TeskMailerForm->IsShortCut(f1));
    QTest::keyClick(TeskMailerForm->twFolders, Qt::Key_F1);
    ProcessUntilIdle();
    QVERIFY(messages.Boxes().empty());
    const QWidgetList windows = QApplication::topLevelWidgets();
    QVERIFY(std::none_of(windows.begin(), windows.end(), [](const QWidget *window) {
        return window->isVisible() && window != TeskMailerForm;
    }));
    QVERIFY(TeskMailerForm->isVisible());
}

// A tooltip is the hint followed by the shortcut in parentheses when the command has one. These
// four commands are the ones on the toolbar.
void TestCommands::tooltips_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("exit") << "ExitAction"
                          << "Выйти из программы (Alt+F4)";
    QTest::newRow("help") << "HelpHowUseAction"
                          << "Как пользоваться программой (F1)";
    QTest::newRow("home page") << "HomePageAction"
                               << "Домашняя страничка проекта";
    QTest::newRow("customize") << "CustomizeActionBars1"
                               << "Настроить панели быстрого доступа";
}

void TestCommands::tooltips()
{
    QFETCH(QString, command);
    const TActionToolBar &bar = *TeskMailerForm->FileToolBar;
    const int entry = ToolbarEntryOf(bar, TeskMailerForm->ActionManager1->FindAction(command));
    QVERIFY(entry >= 0);
    QTEST(bar.ToolTipText(entry), "tooltip");
}

// The same four toolbar commands drive the hint-line test.
void TestCommands::hintLineFollowsToolbarButtons_data()
{
    tooltips_data();
}

void TestCommands::hintLineFollowsToolbarButtons()
{
    QFETCH(QString, command);
    TActionToolBar *bar = TeskMailerForm->FileToolBar;
    TAction *action = TeskMailerForm->ActionManager1->FindAction(command);
    const int entry = ToolbarEntryOf(*bar, action);
    // QCursor::setPos moves the real pointer, so the hint updates through the toolbar's own hover
    // handling.
    QCursor::setPos(bar->mapToGlobal(bar->EntryRect(entry).center()));
    ProcessUntilIdle();
    // The hint line takes the hint alone, without the shortcut of the tooltip.
    QCOMPARE(HintLine(), action->Hint());
    // Moving the pointer onto the folder tree, which has no hint, must clear the line.
    QCursor::setPos(TeskMailerForm->twFolders->mapToGlobal(QPoint(20, 20)));
    ProcessUntilIdle();
    QCOMPARE(HintLine(), QString());
}

// Each Down key moves the highlight one row. The greyed help row is still highlighted and still
// sets its hint, which is why it comes first in the expected list.
void TestCommands::hintLineFollowsKeyboardInMenus()
{
    // The pointer rests on the tree, which has no hint, so only the menu sets the hint.
    QCursor::setPos(TeskMailerForm->twFolders->mapToGlobal(QPoint(20, 20)));
    TActionMainMenuBar *menu = TeskMailerForm->ActionMainMenuBar1;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->EntryRect(HelpMenuEntry).center());
    QTRY_VERIFY(menu->Popup());
    TActionPopup *popup = menu->Popup();
    QStringList seen;
    for (int step = 0; step < popup->RowCount(); ++step) {
        QTest::keyClick(popup, Qt::Key_Down);
        const int row = popup->Highlighted();
        QVERIFY(row >= 0);
        QCOMPARE(HintLine(), popup->RowItem(row)->action->Hint());
        seen << HintLine();
    }
    QCOMPARE(seen, QStringList({"Как пользоваться программой", "Домашняя страничка проекта",
                                "Информация о программе"}));
    // Escape and CloseMenus together, followed by the wait, leave no popup open for later tests.
    QTest::keyClick(popup, Qt::Key_Escape);
    menu->CloseMenus();
    QTRY_VERIFY(!menu->Popup());
}

void TestCommands::homePagePassesTheAddressToTheOpener()
{
    // Executing the command directly must send exactly one request carrying the home page address
    // and the main window as owner.
    TeskMailerForm->HomePageAction->Execute();
    QCOMPARE(int(opened_.size()), 1);
    const TShellRequest &request = opened_.front();
    QCOMPARE(request.document, HomePageAddress);
    QCOMPARE(request.parameters, QString());
    QCOMPARE(request.directory, QString());
    QCOMPARE(request.showCommand, 5);
    QCOMPARE(request.owner, TeskMailerForm->winId());
}

// With the opener reporting failure, clicking the toolbar entry must still call it exactly once
// and show no message box.
void TestCommands::failingOpenerReportsNothing()
{
    MessageRecorder messages;
    openerSucceeds_ = false;
    TActionToolBar *bar = TeskMailerForm->FileToolBar;
    const int entry = ToolbarEntryOf(*bar, TeskMailerForm->HomePageAction);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->EntryRect(entry).center());
    ProcessUntilIdle();
    QCOMPARE(int(opened_.size()), 1);
    QVERIFY(messages.Boxes().empty());
}

void TestCommands::altF4RunsExitAndClosesOnce()
{
    int closes = 0;
    // The form's own close handler is saved and called from the wrapper, so closing still does
    // what it did before; the wrapper only counts calls.
    const TCloseEvent formClose = TeskMailerForm->OnClose;
    TeskMailerForm->OnClose = [&](QObject *sender, TCloseAction &action) {
        ++closes;
        formClose(sender, action);
    };
    QSignalSpy terminating(Application, &TApplication::Terminating);
    TeskMailerForm->twFolders->setFocus();
    // Alt+F4 is sent to the folder tree. It must close the form exactly once and raise Terminating
    // exactly once, which ends the application for any test that would follow.
    QTest::keyClick(TeskMailerForm->twFolders, Qt::Key_F4, Qt::AltModifier);
    ProcessUntilIdle();
    QCOMPARE(closes, 1);
    QVERIFY(Application->Terminated());
    QCOMPARE(terminating.count(), 1);
}

TESK_TEST_MAIN(TestCommands)
#include "tst_commands.moc"
