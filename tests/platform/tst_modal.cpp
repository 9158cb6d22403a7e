// Modal showing of a window: placement at the first showing, the modal loop and its results,
// input to the other windows while it is open, focus at activation, the end of the
// application while it is open, and the design metrics the windows are scaled by.
#include "support/ModalDriver.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Counts the main window's command key (F1), as a command list would claim it.
class CommandKeys : public TShortCutHandler
{
public:
    // Returns true only for F1, which tells the caller the key was claimed. Each claim is counted
    // in runs, so Reactions shows whether that key reached the main window.
    bool IsShortCut(const QKeyEvent &key) override
    {
        if (key.key() != Qt::Key_F1)
            return false;
        ++runs;
        return true;
    }
    int runs = 0;
};

// A main window with a command key, an application-wide shortcut and a button.
class MainFixture : public TForm
{
public:
    // Each input the modal tests send has its own counter: a button click, F2 as an
    // application-wide action, and F1 through the shortcut handler. Loaded is called last, after
    // every child exists.
    MainFixture()
    {
        Command = new QPushButton(QStringLiteral("Команда"), this);
        Command->setObjectName(QStringLiteral("Command"));
        Command->setGeometry(10, 10, 100, 25);
        connect(Command, &QPushButton::clicked, [this] { ++clicks; });
        auto *action = new QAction(this);
        action->setShortcut(Qt::Key_F2);
        // Application context lets F2 fire from any window of the application. If it does not fire
        // while a dialog is open, the modal block covers application-wide shortcuts too.
        action->setShortcutContext(Qt::ApplicationShortcut);
        connect(action, &QAction::triggered, [this] { ++applicationShortcuts; });
        addAction(action);
        AddShortCutHandler(&keys);
        Loaded();
    }
    // Sum of all three counters. Tests read it before and after one input: a difference of 1 means
    // the input reached the main window, and 0 means it was held back.
    int Reactions() const { return keys.runs + clicks + applicationShortcuts; }

    QPushButton *Command;
    CommandKeys keys;
    int clicks = 0;
    int applicationShortcuts = 0;
};

// Set by Application->CreateForm in initTestCase, or in the child's EndWhileModal. Every helper
// below dereferences it, so none of them may run before that.
MainFixture *MainWindow = nullptr;

// A dialog as the design descriptions make them: centred over the main window at the first
// showing, a fixed frame, two fields and a button with a modal result.
class DialogFixture : public TForm
{
public:
    // The dialog is resized to the given client size. placementAtFirstShowing passes a
    // ClientSizeFor result so that the outer frame comes out at an exact size. The button's modal
    // result defaults to mrOk.
    explicit DialogFixture(const QSize &client = QSize(300, 200), int buttonResult = mrOk)
    {
        setProperty("position", poMainFormCenter);
        setProperty("borderStyle", bsSingle);
        resize(client);
        // Tab orders 0, 1 and 2 make First the start of the tab cycle, which focusAtActivation
        // expects at the first showing.
        First = AddControl<QLineEdit>("First", QRect(10, 10, 100, 21), 0);
        Second = AddControl<QLineEdit>("Second", QRect(10, 40, 100, 21), 1);
        Button = AddControl<QPushButton>("Button", QRect(10, 70, 75, 25), 2);
        Button->setProperty("modalResult", buttonResult);
        Loaded();
    }
    // Makes a child control with a name that findChild and FocusName can report. It also gets a
    // geometry in client coordinates and a place in the tab cycle.
    template <class Control> Control *AddControl(const char *name, const QRect &geometry, int order)
    {
        auto *control = new Control(this);
        control->setObjectName(QLatin1String(name));
        control->setGeometry(geometry);
        control->setProperty("tabOrder", order);
        return control;
    }

    QLineEdit *First;
    QLineEdit *Second;
    QPushButton *Button;
};

// A window whose design gives a text height and controls to scale with it, and a label with a
// font of its own.
class ScaledFixture : public TForm
{
public:
    // The design is 96 ppi with an 11-pixel form font. A designTextHeight of 0 or less leaves
    // textHeight unset, and layoutScalesWithTextHeight then expects every geometry unscaled.
    explicit ScaledFixture(int designTextHeight)
    {
        setProperty("fontHeight", -11);
        setProperty("pixelsPerInch", 96);
        if (designTextHeight > 0)
            setProperty("textHeight", designTextHeight);
        setProperty("borderStyle", bsSingle);
        resize(260, 130);
        Panel = new QWidget(this);
        Panel->setObjectName(QStringLiteral("Panel"));
        // Field is a child of Panel, so its geometry is relative to the panel. Both are checked
        // after scaling, which shows that nested controls scale as well.
        Panel->setGeometry(13, 26, 200, 91);
        Field = new QLineEdit(Panel);
        Field->setObjectName(QStringLiteral("Field"));
        Field->setGeometry(7, 5, 130, 21);
        Title = new QLabel(QStringLiteral("Tesk"), this);
        Title->setObjectName(QStringLiteral("Title"));
        // The label's own height of -19 is scaled apart from the form's -11.
        // fontsAndLayoutScaleWithPixelsPerInch checks the two separately.
        Title->setProperty("fontHeight", -19);
        Loaded();
    }
    QWidget *Panel;
    QLineEdit *Field;
    QLabel *Title;
};

class ColourFixture : public TForm
{
public:
    // The colour text goes to the label's fontColor property as given: a system colour name, or a
    // #rrggbb value as in fontColours_data.
    explicit ColourFixture(const QString &colour)
    {
        Label = new QLabel(QStringLiteral("Tesk"), this);
        Label->setObjectName(QStringLiteral("Label"));
        Label->setProperty("fontColor", colour);
        Loaded();
    }
    QLabel *Label;
};

// A failed activation only gives a warning. A QVERIFY inside this helper would return from the
// helper alone, not stop the calling test.
void ActivateMainWindow()
{
    MainWindow->activateWindow();
    if (!QTest::qWaitFor([] { return QApplication::activeWindow() == MainWindow; }))
        qWarning("the main window did not become active");
}

// Sets the main window's outer frame, as the user would have left it.
void PlaceMainWindow(const QRect &frame)
{
    // move places the outer frame, but resize sets the client area, so the margins are taken off
    // the wanted size. With margins of 5, 20, 5 and 5, a 604 × 404 frame needs a 594 × 379 client.
    const QMargins m = MainWindow->windowHandle()->frameMargins();
    MainWindow->move(frame.topLeft());
    MainWindow->resize(frame.width() - m.left() - m.right(), frame.height() - m.top() - m.bottom());
    // Placement by the platform is not immediate, so the frame is polled until it matches the
    // wanted one.
    if (!QTest::qWaitFor([&] { return MainWindow->frameGeometry() == frame; }))
        qWarning("the main window did not take its place");
}

// Gives the client size whose window has the given outer size. The main window's margins stand in
// for the dialog's; placementAtFirstShowing checks the resulting frame size, so any difference
// shows up there.
QSize ClientSizeFor(const QSize &outer)
{
    const QMargins m = MainWindow->windowHandle()->frameMargins();
    return outer.shrunkBy(m);
}

} // namespace

// Each value is one row of otherWindowsTakeNoInput. Q_DECLARE_METATYPE below lets QTest hold it in
// a data column.
enum class Input
{
    CommandKeyInActiveWindow,
    CommandKeyToMainWindow,
    CommandKeyToMainControl,
    ApplicationShortcut,
    ClickOnMainButton,
};
Q_DECLARE_METATYPE(Input)

class TestModal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void placementAtFirstShowing_data();
    void placementAtFirstShowing();
    void laterShowingsKeepThePosition_data();
    void laterShowingsKeepThePosition();
    void otherWindowsTakeNoInput_data();
    void otherWindowsTakeNoInput();
    void closedWindowIsHiddenAndMainActiveAgain();
    void buttonHandsItsModalResult_data();
    void buttonHandsItsModalResult();
    void showModalOfVisibleWindowRaises();
    void focusAtActivation_data();
    void focusAtActivation();
    void endOfApplicationClosesWithCancel_data();
    void endOfApplicationClosesWithCancel();
    void mulDivRounds_data();
    void mulDivRounds();
    void layoutScalesWithTextHeight_data();
    void layoutScalesWithTextHeight();
    void fontsAndLayoutScaleWithPixelsPerInch_data();
    void fontsAndLayoutScaleWithPixelsPerInch();
    void fontColours_data();
    void fontColours();
};

void TestModal::initTestCase()
{
    // These are the two offscreen screens set up in main. The last placement row depends on the
    // second one.
    QCOMPARE(QGuiApplication::screens().size(), 2);
    Application->CreateForm(MainWindow);
    MainWindow->Show();
    QVERIFY(QTest::qWaitForWindowExposed(MainWindow));
    ActivateMainWindow();
    // Outer and client sizes differ, so the placement shows which it uses.
    QVERIFY(!MainWindow->windowHandle()->frameMargins().isNull());
}

// First row: left = 100 + (604 − 375) / 2 = 100 + 114 = 214, and top = 50 + (404 − 260) / 2 = 50 +
// 72 = 122.
void TestModal::placementAtFirstShowing_data()
{
    QTest::addColumn<QRect>("mainFrame");
    QTest::addColumn<QSize>("dialogFrame");
    QTest::addColumn<QPoint>("expected");
    // Screens: 1280 x 1024 at 0,0 and 1024 x 768 to its right.
    QTest::newRow("centred over the main window")
        << QRect(100, 50, 604, 404) << QSize(375, 260) << QPoint(214, 122);
    // (204 − 375) / 2 = −85 and (104 − 261) / 2 = −78, with the fraction dropped toward zero. That
    // gives 100 − 85 = 15 and 100 − 78 = 22.
    QTest::newRow("negative differences truncate toward zero")
        << QRect(100, 100, 204, 104) << QSize(375, 261) << QPoint(15, 22);
    // The same differences applied to 0, 0 give −85 and −78, and both are raised to 0.
    QTest::newRow("negative coordinates become 0")
        << QRect(0, 0, 204, 104) << QSize(375, 261) << QPoint(0, 0);
    // Left 10 − 85 = −75 becomes 0. Top 300 + (404 − 261) / 2 = 300 + 71 = 371 is kept.
    QTest::newRow("only the left is negative")
        << QRect(10, 300, 204, 404) << QSize(375, 261) << QPoint(0, 371);
    // The main frame spans 1150 to 1454, across the screen edge at 1280. The dialog is centred on
    // the right screen: 1280 + (1024 − 375) / 2 = 1604 and (768 − 260) / 2 = 254.
    QTest::newRow("on another monitor than the active window: centred on its monitor")
        << QRect(1150, 600, 304, 204) << QSize(375, 260) << QPoint(1604, 254);
}

void TestModal::placementAtFirstShowing()
{
    QFETCH(QRect, mainFrame);
    QFETCH(QSize, dialogFrame);
    QFETCH(QPoint, expected);
    PlaceMainWindow(mainFrame);
    ActivateMainWindow();
    // The main window is placed and activated before the dialog is built, since the centring is
    // measured against it.
    DialogFixture dialog(ClientSizeFor(dialogFrame));
    QPoint placed;
    // The position is read inside the modal run, while the dialog is shown.
    RunModal(&dialog, [&] { placed = QPoint(dialog.Left(), dialog.Top()); });
    QCOMPARE(placed, expected);
    // Checking the outer size confirms that the centring above was worked out from the frame, not
    // the client area.
    QCOMPARE(dialog.frameGeometry().size(), dialogFrame);
    // Once placed, the dialog reports poDesigned, so later showings do not centre it again;
    // laterShowingsKeepThePosition relies on this.
    QCOMPARE(dialog.Position(), poDesigned);
}

void TestModal::laterShowingsKeepThePosition_data()
{
    QTest::addColumn<bool>("movedByUser");
    QTest::newRow("moved by the user") << true;
    QTest::newRow("left where it was placed") << false;
}

void TestModal::laterShowingsKeepThePosition()
{
    QFETCH(bool, movedByUser);
    PlaceMainWindow(QRect(100, 50, 604, 404));
    ActivateMainWindow();
    DialogFixture dialog;
    QPoint left;
    // The first showing either leaves the dialog where the centring put it or moves it as a user
    // would, then records its position.
    RunModal(&dialog, [&] {
        if (movedByUser)
            dialog.move(30, 40);
        left = dialog.pos();
    });
    // The main window moves meanwhile; the dialog does not follow it.
    PlaceMainWindow(QRect(400, 300, 604, 404));
    ActivateMainWindow();
    QPoint reopened;
    // In both rows the second showing must not re-centre over the main window's new place.
    RunModal(&dialog, [&] { reopened = dialog.pos(); });
    QCOMPARE(reopened, left);
    if (movedByUser)
        QCOMPARE(reopened, QPoint(30, 40));
}

void TestModal::otherWindowsTakeNoInput_data()
{
    QTest::addColumn<Input>("input");
    QTest::newRow("command key typed in the active window") << Input::CommandKeyInActiveWindow;
    QTest::newRow("command key sent to the main window") << Input::CommandKeyToMainWindow;
    QTest::newRow("command key handed to a main window control") << Input::CommandKeyToMainControl;
    QTest::newRow("application-wide shortcut") << Input::ApplicationShortcut;
    QTest::newRow("click on a main window button") << Input::ClickOnMainButton;
}

void TestModal::otherWindowsTakeNoInput()
{
    QFETCH(Input, input);
    // input is captured by value, so the same action can be replayed once the dialog has closed.
    auto perform = [input] {
        switch (input) {
        case Input::CommandKeyInActiveWindow:
            // While the dialog is open, the active window is the dialog itself, so F1 goes into
            // it. After closing, the same call reaches the main window.
            Press(QApplication::activeWindow(), Qt::Key_F1);
            break;
        case Input::CommandKeyToMainWindow:
            Press(MainWindow, Qt::Key_F1);
            break;
        case Input::CommandKeyToMainControl:
            QTest::keyClick(MainWindow->Command, Qt::Key_F1);
            break;
        case Input::ApplicationShortcut:
            Press(QApplication::activeWindow(), Qt::Key_F2);
            break;
        case Input::ClickOnMainButton:
            // The click goes to the main window's native window at the button's centre. Command is
            // a direct child, so its geometry is already in window coordinates.
            QTest::mouseClick(MainWindow->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                              MainWindow->Command->geometry().center());
            break;
        }
    };
    ActivateMainWindow();
    DialogFixture dialog;
    // Starts at -1 so that a callback that never ran fails the comparison with 0.
    int whileOpen = -1;
    RunModal(&dialog, [&] {
        const int before = MainWindow->Reactions();
        perform();
        whileOpen = MainWindow->Reactions() - before;
    });
    // The replay waits until the main window is active again, or the input could land in no window
    // at all.
    QTRY_COMPARE(QApplication::activeWindow(), MainWindow);
    // The same input reaches the main window once the dialog has closed.
    const int before = MainWindow->Reactions();
    perform();
    const int afterwards = MainWindow->Reactions() - before;
    QCOMPARE(whileOpen, 0);
    // The input must work after closing. That makes a zero while open mean blocked, not merely
    // ineffective.
    QCOMPARE(afterwards, 1);
}

void TestModal::closedWindowIsHiddenAndMainActiveAgain()
{
    ActivateMainWindow();
    // The unique_ptr owns the dialog, and the QPointer would become null if closing deleted it.
    // The test expects the dialog to survive its close.
    auto dialog = std::make_unique<DialogFixture>();
    const QPointer<DialogFixture> alive(dialog.get());
    bool modalWhileOpen = false;
    const int result = RunModal(dialog.get(), [&] {
        modalWhileOpen = dialog->IsModal() && QApplication::activeModalWidget() == dialog.get();
        RequestClose(dialog.get());
    });
    // A close request ends the modal run with 2, the same number mrCancel gives in
    // buttonHandsItsModalResult_data.
    QCOMPARE(result, 2);
    QVERIFY(modalWhileOpen);
    QVERIFY(alive);
    QVERIFY(dialog->isHidden());
    QVERIFY(!dialog->IsModal());
    QCOMPARE(dialog->windowModality(), Qt::NonModal);
    QTRY_COMPARE(QApplication::activeWindow(), MainWindow);
    // The next showing starts with no result again.
    int resultAtStart = -1;
    // The result of the previous showing must not carry over into the next one.
    RunModal(dialog.get(), [&] { resultAtStart = dialog->ModalResult(); });
    QCOMPARE(resultAtStart, mrNone);
}

void TestModal::buttonHandsItsModalResult_data()
{
    QTest::addColumn<int>("buttonResult");
    QTest::addColumn<int>("result");
    QTest::newRow("OK") << mrOk << 1;
    QTest::newRow("cancel") << mrCancel << 2;
    // Any value other than mrNone is handed back unchanged as the result of the run.
    QTest::newRow("any other value") << 7 << 7;
    // A button with mrNone does not close the dialog. The run is then expected to report LeftOpen.
    QTest::newRow("none leaves it open") << mrNone << LeftOpen;
}

void TestModal::buttonHandsItsModalResult()
{
    QFETCH(int, buttonResult);
    QFETCH(int, result);
    ActivateMainWindow();
    DialogFixture dialog(QSize(300, 200), buttonResult);
    QCOMPARE(RunModal(&dialog, [&] { dialog.Button->click(); }), result);
}

void TestModal::showModalOfVisibleWindowRaises()
{
    DialogFixture dialog;
    dialog.Show();
    // ShowModal on a window that is already visible must throw and leave the window non-modal.
    QVERIFY_THROWS_EXCEPTION(Exception, dialog.ShowModal());
    QVERIFY(!dialog.IsModal());
    dialog.hide();
}

void TestModal::focusAtActivation_data()
{
    QTest::addColumn<QString>("focusedAtClose");
    QTest::addColumn<bool>("disableIt");
    QTest::addColumn<bool>("hideFirst");
    QTest::addColumn<QString>("expected");
    // Rows with an empty focusedAtClose make only one modal run, so they test the first showing.
    QTest::newRow("first showing: the first of the tab cycle") << "" << false << false << "First";
    QTest::newRow("first showing, first control hidden: the next one")
        << "" << false << true << "Second";
    QTest::newRow("later: the control that had it") << "Second" << false << false << "Second";
    // Button had the focus at close and is then disabled. It cannot take the focus back, so the
    // start of the tab cycle gets it.
    QTest::newRow("later, that control disabled: the first again")
        << "Button" << true << false << "First";
}

void TestModal::focusAtActivation()
{
    QFETCH(QString, focusedAtClose);
    QFETCH(bool, disableIt);
    QFETCH(bool, hideFirst);
    QFETCH(QString, expected);
    ActivateMainWindow();
    DialogFixture dialog;
    // Hiding First before any showing makes Second the first focusable control in the cycle.
    dialog.First->setVisible(!hideFirst);
    if (!focusedAtClose.isEmpty()) {
        QWidget *control = dialog.findChild<QWidget *>(focusedAtClose);
        // In the first showing the named control takes the focus, and it still holds it when the
        // run ends.
        RunModal(&dialog, [control] { control->setFocus(Qt::TabFocusReason); });
        // The enabled state changes while the dialog is hidden, between the two showings.
        control->setEnabled(!disableIt);
        // Reactivating the main window makes the second showing start from the same state as the
        // first.
        ActivateMainWindow();
    }
    QString focus;
    RunModal(&dialog, [&focus] { focus = FocusName(); });
    QCOMPARE(focus, expected);
}

void TestModal::endOfApplicationClosesWithCancel_data()
{
    QTest::addColumn<QString>("route");
    QTest::newRow("the application terminates") << "Terminate";
    QTest::newRow("the session ends") << "EndSession";
}

void TestModal::endOfApplicationClosesWithCancel()
{
    QFETCH(QString, route);
    // The end of the application cannot be undone, so a child process of this suite lives it.
    QProcess child;
    // The child is this same executable. main sends --end-while-modal to EndWhileModal before any
    // test object is made.
    child.start(QCoreApplication::applicationFilePath(), {"--end-while-modal", route});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    const QStringList lines =
        QString::fromUtf8(child.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // Exactly these two lines in this order: ShowModal returned cancel, then the main loop
    // returned. A missing line means one of the loops did not end.
    QCOMPARE(lines, QStringList({"modal result 2", "run returned"}));
}

void TestModal::mulDivRounds_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("numerator");
    QTest::addColumn<int>("denominator");
    QTest::addColumn<int>("expected");
    QTest::newRow("font at 120 ppi, 13.75") << 11 << 120 << 96 << 14;
    QTest::newRow("half rounds up, 16.5") << 11 << 144 << 96 << 17;
    QTest::newRow("negative height, -13.75") << -11 << 120 << 96 << -14;
    QTest::newRow("negative half rounds away from zero, -28.5") << -19 << 144 << 96 << -29;
    QTest::newRow("below half rounds down, 10.4") << 52 << 2 << 10 << 10;
    // 7 × 3 / −2 = −10.5, rounded away from zero to −11.
    QTest::newRow("negative denominator") << 7 << 3 << -2 << -11;
    QTest::newRow("zero number") << 0 << 16 << 13 << 0;
    // A zero denominator returns the number unchanged instead of dividing.
    QTest::newRow("zero denominator leaves the number") << 10 << 3 << 0 << 10;
    QTest::newRow("no overflow in the product") << 2000000000 << 3 << 4 << 1500000000;
    // 2000000000 × 3 needs more than 32 bits. Divided by 2 it is 3000000000, past INT_MAX, so the
    // result is clamped to INT_MAX.
    QTest::newRow("a result beyond int saturates") << 2000000000 << 3 << 2 << INT_MAX;
}

void TestModal::mulDivRounds()
{
    QFETCH(int, number);
    QFETCH(int, numerator);
    QFETCH(int, denominator);
    QFETCH(int, expected);
    QCOMPARE(MulDiv(number, numerator, denominator), expected);
}

void TestModal::layoutScalesWithTextHeight_data()
{
    QTest::addColumn<int>("designTextHeight");
    QTest::addColumn<bool>("scaled");
    QTest::newRow("no design metrics") << 0 << false;
    QTest::newRow("design text height smaller than the font's") << 10 << true;
    QTest::newRow("design text height larger than the font's") << 26 << true;
}

void TestModal::layoutScalesWithTextHeight()
{
    QFETCH(int, designTextHeight);
    QFETCH(bool, scaled);
    ScaledFixture form(designTextHeight);
    // The form font's text height as this machine lays it out. The expected geometries are derived
    // from it, not fixed in pixels.
    const int textHeight = QFontMetrics(form.font()).height();
    // The ratio applied: the form font's text height over the design's.
    auto scale = [&](int value) {
        // With a text height of 13 over a design of 10, the panel's width 200 becomes 260, and its
        // left 13 becomes qRound(16.9) = 17.
        return scaled ? qRound(double(value) * textHeight / designTextHeight) : value;
    };
    QCOMPARE(form.Panel->geometry(), QRect(scale(13), scale(26), scale(200), scale(91)));
    QCOMPARE(form.Field->geometry(), QRect(scale(7), scale(5), scale(130), scale(21)));
    const QSize client(scale(260), scale(130));
    QCOMPARE(form.size(), client);
    // The fixed frame stays fixed at the new size.
    QCOMPARE(form.minimumSize(), client);
    QCOMPARE(form.maximumSize(), client);
}

void TestModal::fontsAndLayoutScaleWithPixelsPerInch_data()
{
    QTest::addColumn<int>("pixelsPerInch");
    QTest::addColumn<int>("formFontPixels");
    QTest::addColumn<int>("titlePixels");
    // Heights 11 and 19 at 96 ppi, times the ratio, rounded half away from zero.
    QTest::newRow("96 ppi, as designed") << 96 << 11 << 19;
    QTest::newRow("120 ppi, 13.75 and 23.75") << 120 << 14 << 24;
    QTest::newRow("144 ppi, 16.5 and 28.5") << 144 << 17 << 29;
}

void TestModal::fontsAndLayoutScaleWithPixelsPerInch()
{
    QFETCH(int, pixelsPerInch);
    QFETCH(int, formFontPixels);
    QFETCH(int, titlePixels);
    // The resolution is fixed when the application starts, so a child process of this suite
    // makes the window on monitors of that resolution.
    QProcess child;
    // The child is the same executable with --scaled-at-ppi. main gives it two screens of that
    // resolution before its application is built.
    child.start(QCoreApplication::applicationFilePath(),
                {"--scaled-at-ppi", QString::number(pixelsPerInch)});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    // The child prints one compact JSON line. An empty or broken output parses to an empty object,
    // and the comparisons below then fail.
    const QJsonObject seen = QJsonDocument::fromJson(child.readAllStandardOutput()).object();
    // The asked resolution must reach the child's window as its logical DPI.
    QCOMPARE(seen["logicalDpiY"].toInt(), pixelsPerInch);
    QCOMPARE(seen["formFont"].toInt(), formFontPixels);
    QCOMPARE(seen["titleFont"].toInt(), titlePixels);

    // The layout follows the new text height of the form font, over the design's 13.
    QFont font = QApplication::font();
    font.setPixelSize(formFontPixels);
    const int textHeight = QFontMetrics(font).height();
    // The child's form is built with a design text height of 13, which is the divisor here.
    auto scale = [textHeight](int value) { return qRound(double(value) * textHeight / 13); };
    auto rect = [](const QJsonValue &value) {
        const QJsonArray a = value.toArray();
        return QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt());
    };
    QCOMPARE(rect(seen["panel"]), QRect(scale(13), scale(26), scale(200), scale(91)));
    QCOMPARE(rect(seen["field"]), QRect(scale(7), scale(5), scale(130), scale(21)));
    // The client rectangle comes from QWidget::rect, so its origin is always 0, 0.
    QCOMPARE(rect(seen["client"]), QRect(0, 0, scale(260), scale(130)));
}

void TestModal::fontColours_data()
{
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QColor>("expected");
    // A label coloured clActiveCaption is expected to take the palette's highlight colour of the
    // active group.
    QTest::newRow("active caption: the scheme's highlight")
        << "clActiveCaption"
        << QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
    QTest::newRow("window text") << "clWindowText"
                                 << QGuiApplication::palette().color(QPalette::WindowText);
    QTest::newRow("a colour by value") << "#123456" << QColor(0x12, 0x34, 0x56);
}

void TestModal::fontColours()
{
    QFETCH(QString, colour);
    QFETCH(QColor, expected);
    ColourFixture form(colour);
    // Checks the default group and the inactive one. The text keeps its colour when the window
    // loses activation.
    QCOMPARE(form.Label->palette().color(QPalette::WindowText), expected);
    QCOMPARE(form.Label->palette().color(QPalette::Inactive, QPalette::WindowText), expected);
}

namespace {

// The child's life: the main loop runs, a dialog opens modally from it, and the application
// is told to end while the dialog is open.
int EndWhileModal(const QString &route)
{
    // CreateForm sets MainWindow before the dialog exists, since a dialog placed at
    // poMainFormCenter is centred over it.
    Application->CreateForm(MainWindow);
    DialogFixture dialog;
    // The outer timer fires once Run has started the main loop. It queues the inner timer and then
    // enters the modal loop, so the inner timer fires while the dialog is open.
    QTimer::singleShot(0, [&dialog, route] {
        QTimer::singleShot(0, [route] {
            if (route == QLatin1String("Terminate"))
                Application->Terminate();
            else
                Application->EndSession();
        });
        // The expected result is 2, the cancel value a modal run ends with when the application
        // ends under it.
        std::printf("modal result %d\n", dialog.ShowModal());
        // stdout to the parent's pipe is buffered, so it is flushed here to put the line out
        // before Run goes on.
        std::fflush(stdout);
    });
    // Run returns only after the modal loop has ended, so "run returned" is printed second.
    Application->Run();
    std::printf("run returned\n");
    return 0;
}

// The child's life: a window of the design metrics 96 ppi and text height 13 made on monitors
// of another resolution, its fonts and layout written out.
int ScaledAtPixelsPerInch()
{
    // Design text height 13 at 96 ppi matches the parent's expectations, which scale by the text
    // height over 13.
    const ScaledFixture form(13);
    auto rect = [](const QRect &r) { return QJsonArray{r.x(), r.y(), r.width(), r.height()}; };
    const QJsonObject seen{
        {"logicalDpiY", form.logicalDpiY()},           {"formFont", form.font().pixelSize()},
        {"titleFont", form.Title->font().pixelSize()}, {"panel", rect(form.Panel->geometry())},
        {"field", rect(form.Field->geometry())},       {"client", rect(form.rect())}};
    // The form's fonts and geometries go out as one JSON object on a single line, for the parent
    // to parse.
    std::printf("%s\n", QJsonDocument(seen).toJson(QJsonDocument::Compact).constData());
    return 0;
}

// Two offscreen monitors side by side, so the monitor rule can be seen, at the given number of
// pixels per inch. Qt's own high-DPI scaling stays off: the windows scale themselves.
bool UseTwoScreens(const QTemporaryDir &dir, int pixelsPerInch)
{
    // The right screen starts at x 1280, where the left one ends, so a window can straddle the
    // edge. Both screens report the same logical DPI.
    const QJsonArray screens{QJsonObject{{"name", "left"},
                                         {"x", 0},
                                         {"y", 0},
                                         {"width", 1280},
                                         {"height", 1024},
                                         {"logicalDpi", pixelsPerInch}},
                             QJsonObject{{"name", "right"},
                                         {"x", 1280},
                                         {"y", 0},
                                         {"width", 1024},
                                         {"height", 768},
                                         {"logicalDpi", pixelsPerInch}}};
    // The file is written into the temporary directory, which main keeps alive until it returns.
    QFile file(dir.filePath(QStringLiteral("screens.json")));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(QJsonObject{{"screens", screens}}).toJson()) < 0)
        return false;
    file.close();
    // Both variables must be set before the application object is built, because the platform is
    // chosen when it starts.
    return qputenv("QT_ENABLE_HIGHDPI_SCALING", "0") &&
           qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + file.fileName()).toUtf8());
}

// The resolution a child process asks for; 96 for the suite itself.
int PixelsPerInchAsked(int argc, char **argv)
{
    // Only the scaling child gets a resolution other than 96. atoi gives 0 for text that is not a
    // number, and main rejects that.
    if (argc == 3 && QLatin1String(argv[1]) == QLatin1String("--scaled-at-ppi"))
        return std::atoi(argv[2]);
    return 96;
}

} // namespace

int main(int argc, char **argv)
{
    Q_INIT_RESOURCE(resources);
    // Declared before the application, so the screen file outlives it.
    const QTemporaryDir dir;
    const int pixelsPerInch = PixelsPerInchAsked(argc, argv);
    // Any failed setup step ends the process with exit code 1 before an application exists.
    if (!dir.isValid() || pixelsPerInch <= 0 || !UseTwoScreens(dir, pixelsPerInch)) {
        std::fprintf(stderr, "cannot set up the two offscreen monitors\n");
        return 1;
    }
    TApplication application(argc, argv);
    // The child modes are chosen after the application is built, because both make widgets.
    if (argc == 3 && QLatin1String(argv[1]) == QLatin1String("--end-while-modal"))
        return EndWhileModal(QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && QLatin1String(argv[1]) == QLatin1String("--scaled-at-ppi"))
        return ScaledAtPixelsPerInch();
    // With no child option the whole test suite runs.
    TestModal test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_modal.moc"
