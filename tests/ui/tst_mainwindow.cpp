// The main window's layout at design size and after resizing, its focus and tab order,
// the status bar's panels and the hint line.
#include "mail/accounts/MailboxStore.h"
#include "platform/kernel/TXPManifest.h"
#include "support/StoreFiles.h"
#include "support/TestSupport.h"
#include "ui/MainUnit.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

namespace {

// The customisation file is expected beside the executable, in native separators, which is how the
// form's action manager reports it after Show.
QString CustomisationFileBesideExe()
{
    const QDir exeDir = QFileInfo(Application->ExeName()).absoluteDir();
    return QDir::toNativeSeparators(exeDir.filePath(QStringLiteral("teskmail.dat")));
}

// A store holding one mailbox and a window setting of the wrong type, which stops LoadOptions.
void StoreMailboxAndFaultySetting(const QString &mailboxName)
{
    StoreMailbox({mailboxName, "nick", "ivan@mail.ru", "smtp.mail.ru", "pop.mail.ru"});
    QFile store(SettingsFile());
    QVERIFY(store.open(QIODevice::Append));
    // The section is appended after StoreMailbox wrote the file, so the mailbox entry is already
    // stored when the "Left" option is read.
    store.write("\n[Option]\n\"Left\"=dword:00000064\n");
}

} // namespace

// The slots run in declaration order on the one shared form. Cases that need a second window build
// a local form instead.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void layoutAtDesignSize_data();
    void layoutAtDesignSize();
    void resizingChangesOnlyLowerAreaAndList_data();
    void resizingChangesOnlyLowerAreaAndList();
    void focusStartsInTreeAndTabCycles();
    void hintLineIsTheSecondPanel();
    void statusPanelsSplitTheBar();
    void showHandlerInstallsHintHandlerAndFileName();
    void faultySettingLeavesShowStepsAndMailboxes();
    void boundsSetWhileNotNormalWaitForTheRestore_data();
    void boundsSetWhileNotNormalWaitForTheRestore();
    void manifestIsANonVisualComponent();

private:
    void ResizeClient(int width, int height);
};

void TestMainWindow::initTestCase()
{
    Application->SetTitle("Tesk - Vadederar");
    Application->CreateForm(TeskMailerForm);
    TeskMailerForm->Show();
    QVERIFY(QTest::qWaitForWindowExposed(TeskMailerForm));
}

// The window is set back to normal before resizing, since bounds set in another state wait for the
// restore. QTRY waits for the window system to apply the new size.
void TestMainWindow::ResizeClient(int width, int height)
{
    TeskMailerForm->SetWindowState(wsNormal);
    TeskMailerForm->resize(width, height);
    QTRY_COMPARE(TeskMailerForm->size(), QSize(width, height));
}

// Design stacking: 24 + 34 = 58 for the top area, 58 + 193 = 251 for the splitter, 251 + 3 = 254
// for the lower area, 254 + 233 = 487 for the status bar, and 487 + 19 = 506 in all. The tree and
// list are placed inside TopPanel, the header strip and text inside plBottom.
void TestMainWindow::layoutAtDesignSize_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("menu bar") << "ActionMainMenuBar1" << QRect(0, 0, 775, 24);
    QTest::newRow("tool band") << "ControlBar1" << QRect(0, 24, 775, 34);
    QTest::newRow("upper area") << "TopPanel" << QRect(0, 58, 775, 193);
    QTest::newRow("splitter") << "Splitter1" << QRect(0, 251, 775, 3);
    QTest::newRow("lower area") << "plBottom" << QRect(0, 254, 775, 233);
    QTest::newRow("status bar") << "StatusBar1" << QRect(0, 487, 775, 19);
    QTest::newRow("tree") << "twFolders" << QRect(0, 0, 257, 193);
    QTest::newRow("list") << "lwMails" << QRect(257, 0, 518, 193);
    QTest::newRow("header strip") << "plMailInfo" << QRect(0, 0, 775, 33);
    QTest::newRow("text") << "mmMail" << QRect(0, 33, 775, 200);
}

void TestMainWindow::layoutAtDesignSize()
{
    QFETCH(QString, control);
    QFETCH(QRect, geometry);
    // Every row resizes to the design size again, since an earlier case may have left the window
    // another size.
    ResizeClient(775, 506);
    auto *widget = TeskMailerForm->findChild<QWidget *>(control);
    QVERIFY(widget);
    QCOMPARE(widget->geometry(), geometry);
}

void TestMainWindow::resizingChangesOnlyLowerAreaAndList_data()
{
    QTest::addColumn<QSize>("client");
    QTest::newRow("grown") << QSize(1000, 700);
    QTest::newRow("shrunk") << QSize(600, 400);
}

void TestMainWindow::resizingChangesOnlyLowerAreaAndList()
{
    QFETCH(QSize, client);
    ResizeClient(client.width(), client.height());
    // For the grown row, dw = 225 and dh = 194. The list widens to 743, the lower area grows to
    // 427, and the status bar moves down to 681. The upper area only changes its width.
    const int dw = client.width() - 775;
    const int dh = client.height() - 506;
    auto *form = TeskMailerForm;
    QCOMPARE(form->TopPanel->geometry(), QRect(0, 58, client.width(), 193));
    QCOMPARE(form->Splitter1->geometry(), QRect(0, 251, client.width(), 3));
    QCOMPARE(form->plBottom->geometry(), QRect(0, 254, client.width(), 233 + dh));
    QCOMPARE(form->StatusBar1->geometry(), QRect(0, 487 + dh, client.width(), 19));
    QCOMPARE(form->twFolders->geometry(), QRect(0, 0, 257, 193));
    QCOMPARE(form->lwMails->geometry(), QRect(257, 0, 518 + dw, 193));
    QCOMPARE(form->mmMail->geometry(), QRect(0, 33, client.width(), 200 + dh));
}

void TestMainWindow::focusStartsInTreeAndTabCycles()
{
    TeskMailerForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(TeskMailerForm));
    // Focus starts in the folder tree. Tab goes to the list, then the text, then wraps back to the
    // tree, and Backtab runs the same way backwards.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(TeskMailerForm->twFolders));
    const QList<QWidget *> forward = {TeskMailerForm->lwMails, TeskMailerForm->mmMail,
                                      TeskMailerForm->twFolders};
    for (QWidget *expected : forward) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), expected);
    }
    const QList<QWidget *> backward = {TeskMailerForm->mmMail, TeskMailerForm->lwMails,
                                       TeskMailerForm->twFolders};
    for (QWidget *expected : backward) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), expected);
    }
}

void TestMainWindow::hintLineIsTheSecondPanel()
{
    // The hint fills panel 1 and leaves panel 0 empty.
    Application->SetHint("Выйти из программы");
    QCOMPARE(TeskMailerForm->StatusBar1->PanelText(1), QString("Выйти из программы"));
    QCOMPARE(TeskMailerForm->StatusBar1->PanelText(0), QString());
    // Over the folder tree there is no hint, and the line empties.
    QCursor::setPos(TeskMailerForm->twFolders->mapToGlobal(QPoint(40, 40)));
    // Lets the hover events from the moved cursor be delivered before the hint line is checked.
    ProcessUntilIdle();
    QCOMPARE(TeskMailerForm->StatusBar1->PanelText(1), QString());
}

void TestMainWindow::statusPanelsSplitTheBar()
{
    ResizeClient(775, 506);
    const TStatusBar *bar = TeskMailerForm->StatusBar1;
    QCOMPARE(bar->PanelCount(), 2);
    // Panel 0 keeps its 50-pixel width, and panel 1 takes the other 725 of the 775.
    QCOMPARE(bar->PanelRect(0), QRect(0, 0, 50, 19));
    QCOMPARE(bar->PanelRect(1), QRect(50, 0, 725, 19));
}

void TestMainWindow::showHandlerInstallsHintHandlerAndFileName()
{
    // Show installs the application's hint handler and sets the action manager's file name.
    QVERIFY(bool(Application->OnHint));
    QCOMPARE(TeskMailerForm->ActionManager1->FileName(), CustomisationFileBesideExe());
}

void TestMainWindow::faultySettingLeavesShowStepsAndMailboxes()
{
    StoreMailboxAndFaultySetting(QStringLiteral("Работа"));
    MessageRecorder boxes;
    TTeskMailerForm form;
    // Before Show, the file name is the bare one.
    QCOMPARE(form.ActionManager1->FileName(), QString("teskmail.dat"));
    form.Show();
    // LoadOptions stops on the wrong-typed value with exactly one message box naming the option.
    QCOMPARE(boxes.Boxes().size(), std::size_t(1));
    QCOMPARE(boxes.Boxes()[0].text, QString("Invalid data type for 'Left'"));
    // The steps before LoadOptions stay done: the hint goes to this window's status bar.
    Application->SetHint("Подсказка второго окна");
    QCOMPARE(form.StatusBar1->PanelText(1), QString("Подсказка второго окна"));
    QCOMPARE(form.ActionManager1->FileName(), CustomisationFileBesideExe());
    // The folder tree holds just the mailbox stored for this case.
    QCOMPARE(form.twFolders->model()->rowCount(), 1);
    QCOMPARE(form.twFolders->model()->index(0, 0).data().toString(), QString("Работа"));
    // This window's Show took the global hint handler, and the form dies at the end of the scope.
    // The handler goes back to the main form for the cases that follow.
    Application->OnHint = [](QObject *sender) { TeskMailerForm->ShowAppHint(sender); };
}

void TestMainWindow::boundsSetWhileNotNormalWaitForTheRestore_data()
{
    QTest::addColumn<int>("state");
    QTest::newRow("minimised") << int(wsMinimized);
    QTest::newRow("maximised") << int(wsMaximized);
}

void TestMainWindow::boundsSetWhileNotNormalWaitForTheRestore()
{
    QFETCH(int, state);
    TTeskMailerForm form;
    form.Show();
    form.SetWindowState(static_cast<TWindowState>(state));
    QTRY_COMPARE(int(form.WindowState()), state);
    // Bounds set while minimised or maximised leave the state unchanged and are only recorded in
    // NormalBounds. The restore to normal then applies them.
    form.SetWidth(640);
    form.SetHeight(480);
    form.SetLeft(40);
    form.SetTop(30);
    QCOMPARE(int(form.WindowState()), state);
    QCOMPARE(form.NormalBounds(), QRect(40, 30, 640, 480));
    form.SetWindowState(wsNormal);
    QTRY_COMPARE(form.WindowState(), wsNormal);
    QCOMPARE(QRect(form.Left(), form.Top(), form.Width(), form.Height()), QRect(40, 30, 640, 480));
    QCOMPARE(form.NormalBounds(), QRect(40, 30, 640, 480));
}

void TestMainWindow::manifestIsANonVisualComponent()
{
    const auto *manifest = TeskMailerForm->XPManifest1;
    QVERIFY(manifest);
    QCOMPARE(manifest->objectName(), QString("XPManifest1"));
    // The manifest is a child QObject of the form, not a widget.
    QCOMPARE(manifest->parent(), TeskMailerForm);
    QVERIFY(!manifest->isWidgetType());
}

TESK_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
