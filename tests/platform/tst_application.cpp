// The application object: error texts, hints, idle work, window creation, the loop's ends
// and the ordered teardown. Whole runs happen in a child process (one scenario each), since
// a run of the loop ends the application object.
#include "platform/kernel/TForm.h"
#include "support/TestSupport.h"

#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <cstdio>

namespace {

// Flushing after each line makes lines reach the parent process in the order the events happened,
// before later teardown output.
void Say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// The object name is what the destruction reports print.
class NamedForm : public TForm
{
public:
    explicit NamedForm(const QString &name = QStringLiteral("form"))
    {
        setObjectName(name);
        resize(300, 200);
    }
};

class FirstForm : public NamedForm
{
public:
    FirstForm() : NamedForm(QStringLiteral("first")) {}
};
class SecondForm : public NamedForm
{
public:
    SecondForm() : NamedForm(QStringLiteral("second")) {}
};
class ThirdForm : public NamedForm
{
public:
    ThirdForm() : NamedForm(QStringLiteral("third")) {}
};

class FailingForm;
// CreateForm is given this pointer. The constructor records whether CreateForm had already stored
// the new object in it before construction finished, then throws.
FailingForm *failingReference = nullptr;
bool referenceWasSetDuringConstruction = false;

class FailingForm : public TForm
{
public:
    FailingForm()
    {
        referenceWasSetDuringConstruction = failingReference == this;
        throw EResNotFound(QStringLiteral("Resource TFAILINGFORM not found"));
    }
};

// CreateForm fills these pointers, and the scenarios use them later from timers.
FirstForm *first = nullptr;
SecondForm *second = nullptr;
ThirdForm *third = nullptr;

void RecordDestruction(TForm *form)
{
    // The name is captured at connect time, so the report does not read it from an object that is
    // already being destroyed.
    QObject::connect(form, &QObject::destroyed, [name = form->objectName()] {
        Say(QStringLiteral("destroyed %1").arg(name));
    });
}

void PrintMessageBoxes()
{
    // Boxes are printed instead of shown, and always answered with Ok. The "tooltips off" line
    // marks the start of teardown in the expected output.
    Application->SetMessagePresenter([](const TMessageBoxRequest &request) {
        Say(QStringLiteral("box [%1] %2").arg(request.caption, request.text));
        return QMessageBox::Ok;
    });
    QObject::connect(Application, &TApplication::TooltipsRemoved, [] { Say("tooltips off"); });
}

int CreateThreeForms()
{
    // The forms are created in the order first, second, third. Teardown destroys them in reverse,
    // as teardownLines expects.
    Application->CreateForm(first);
    RecordDestruction(first);
    Application->CreateForm(second);
    RecordDestruction(second);
    Application->CreateForm(third);
    RecordDestruction(third);
    // The show handler prints the window state, so the parent can check how the startup show
    // command was applied.
    first->OnShow = [](QObject *) {
        Say(QStringLiteral("show state %1").arg(first->WindowState()));
    };
    first->OnClose = [](QObject *, TCloseAction &) { Say("close handler"); };
    return 0;
}

// The session manager's end of the log-on, as Qt delivers it to the application object.
void EndLogOn()
{
    QEvent quit(QEvent::Quit);
    // sendEvent delivers the event synchronously to the application object.
    QCoreApplication::sendEvent(Application, &quit);
}

// A pop-up that the application owns stays open while the loop ends.
void OpenPopupThenTerminate()
{
    auto *popup = new QMenu;
    popup->addAction(QStringLiteral("entry"));
    QObject::connect(popup, &QMenu::aboutToHide, [] { Say("popup hidden"); });
    popup->popup(QPoint(10, 10));
    // Prints 1 when Qt sees this menu as the active pop-up.
    Say(QStringLiteral("popup open %1").arg(QApplication::activePopupWidget() == popup));
    Application->Terminate();
}

// singleShot(0) defers each action until the loop in Run is running. The startup failure instead
// throws straight from CreateForm, before Run is reached. The startup show command is set before
// Run so that the first form is shown with it.
void ScheduleScenario(const QString &scenario)
{
    if (scenario == "startup-failure") {
        Application->CreateForm(failingReference);
    } else if (scenario == "close") {
        QTimer::singleShot(0, [] { first->close(); });
    } else if (scenario == "sigterm") {
        QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    } else if (scenario == "session-end") {
        QTimer::singleShot(0, EndLogOn);
    } else if (scenario == "popup") {
        QTimer::singleShot(0, OpenPopupThenTerminate);
    } else if (scenario == "maximised") {
        Application->SetStartupShowCommand(TApplication::SW_SHOWMAXIMIZED);
        QTimer::singleShot(0, [] { first->close(); });
    } else if (scenario == "minimised") {
        Application->SetStartupShowCommand(TApplication::SW_SHOWMINNOACTIVE);
        QTimer::singleShot(0, [] {
            Say(QStringLiteral("visible %1 state %2")
                    .arg(first->isVisible())
                    .arg(first->WindowState()));
            Say("restore");
            first->SetWindowState(wsNormal);
            // The restored window is closed on a later turn of the loop, which ends the run.
            QTimer::singleShot(0, [] { first->close(); });
        });
    }
}

// The child process: one whole run of the application object through the program's own
// guarded entry, reporting what happened.
int RunScenario(const QString &scenario)
{
    PrintMessageBoxes();
    // As the scenarios show, the exit code is 0 after a normal run and 1 when a failure is
    // reported before the loop starts.
    const int exitCode = Application->RunGuarded([&scenario] {
        Application->SetTitle(QStringLiteral("Tesk - Vadederar"));
        CreateThreeForms();
        ScheduleScenario(scenario);
        Application->Run();
        Say(QStringLiteral("run returned, terminated %1").arg(Application->Terminated()));
    });
    // This runs after RunGuarded has returned, so it reports whether the failed form's pointer was
    // cleared.
    if (scenario == "startup-failure")
        Say(QStringLiteral("reference cleared %1, set during construction %2")
                .arg(failingReference == nullptr)
                .arg(referenceWasSetDuringConstruction));
    return exitCode;
}

struct ScenarioResult
{
    // The value stays -1 when the child crashed or did not finish.
    int exitCode = -1;
    QStringList lines;
};

ScenarioResult RunChild(const QString &scenario)
{
    QProcess child;
    // The child is this same test executable, which main sends into RunScenario because of the two
    // arguments.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--scenario"), scenario});
    // The wait lasts at most 30 seconds.
    child.waitForFinished(30000);
    ScenarioResult result;
    result.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    // Empty parts, such as the one after the last newline, are dropped.
    result.lines = QString::fromUtf8(child.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    return result;
}

// Tooltips are removed first, then the forms are destroyed in reverse order of creation.
const QStringList teardownLines = {"tooltips off", "destroyed third", "destroyed second",
                                   "destroyed first"};

} // namespace

class TestApplication : public QObject
{
    Q_OBJECT

private slots:
    void fullStopRule_data();
    void fullStopRule();
    void longHint();
    void hintEventOnlyOnChange();
    void idleHintFollowsPointer();
    void errorInHandlerIsReportedAndLoopGoesOn();
    void errorInCloseHandlerKeepsWindowOpen();
    void errorInShowHandlerStillShowsWindow();
    void closePathRunsCloseHandlerOnceThenTearsDown();
    void startupFailureEndsWithCodeOne();
    void endOfSessionSkipsClosePath_data();
    void endOfSessionSkipsClosePath();
    void teardownHidesPopupsBeforeDestroyingForms();
    void showCommandMaximised();
    void showCommandMinimised();
};

// The rows show that a full stop is added after a Latin or Cyrillic letter, a digit or a question
// mark. It is not added after a full stop, an exclamation mark, a quote or a trailing space, nor
// to an empty text.
void TestApplication::fullStopRule_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("letter") << "Failed to create key Option"
                            << "Failed to create key Option.";
    QTest::newRow("already stopped") << "Done."
                                     << "Done.";
    QTest::newRow("cyrillic") << "Ошибка"
                              << "Ошибка.";
    QTest::newRow("digit") << "Code 5"
                           << "Code 5.";
    QTest::newRow("quote sorts before the stop") << "Invalid data type for 'Left'"
                                                 << "Invalid data type for 'Left'";
    QTest::newRow("exclamation") << "Stop!"
                                 << "Stop!";
    QTest::newRow("question sorts after") << "Why?"
                                          << "Why?.";
    QTest::newRow("trailing space") << "text "
                                    << "text ";
}

void TestApplication::fullStopRule()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(MessageWithFullStop(message), shown);
}

void TestApplication::longHint()
{
    // The long hint is everything after the first "|", or the whole text when there is none, so
    // "a|b|c" gives "b|c".
    QCOMPARE(GetLongHint("short|long"), QString("long"));
    QCOMPARE(GetLongHint("a|b|c"), QString("b|c"));
    QCOMPARE(GetLongHint("whole"), QString("whole"));
    QCOMPARE(GetLongHint(""), QString());
}

void TestApplication::hintEventOnlyOnChange()
{
    QStringList seen;
    Application->OnHint = [&](QObject *sender) {
        QCOMPARE(sender, Application);
        seen << Application->Hint();
    };
    Application->SetHint("one");
    Application->SetHint("one");
    Application->SetHint("two");
    Application->SetHint("");
    Application->SetHint("");
    Application->OnHint = nullptr;
    // Five calls to SetHint give three events, because repeating the current text raises none.
    QCOMPARE(seen, QStringList({"one", "two", ""}));
}

void TestApplication::idleHintFollowsPointer()
{
    NamedForm form;
    // The controls sit side by side in 50-pixel columns. hintAt puts the pointer at the middle of
    // one of them and waits for idle work.
    form.setGeometry(100, 100, 400, 100);
    auto *plain = new QLabel(&form);
    plain->setGeometry(0, 0, 50, 50);
    auto *withHint = new QLabel(&form);
    withHint->setGeometry(50, 0, 50, 50);
    withHint->setStatusTip("Подсказка");
    auto *disabled = new QPushButton(&form);
    disabled->setGeometry(100, 0, 50, 50);
    disabled->setStatusTip("Отключено");
    disabled->setEnabled(false);
    auto *parentWithHint = new QWidget(&form);
    parentWithHint->setGeometry(150, 0, 100, 50);
    parentWithHint->setStatusTip("Родитель");
    auto *inner = new QLabel(parentWithHint);
    inner->setGeometry(0, 0, 50, 50);
    auto *twinA = new QLabel(&form);
    twinA->setGeometry(250, 0, 50, 50);
    twinA->setStatusTip("Одинаково");
    auto *twinB = new QLabel(&form);
    twinB->setGeometry(300, 0, 50, 50);
    twinB->setStatusTip("Одинаково");
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    int calls = 0;
    Application->OnHint = [&](QObject *) { ++calls; };
    auto hintAt = [&](QWidget *control) {
        QCursor::setPos(control->mapToGlobal(QPoint(25, 25)));
        ProcessUntilIdle();
        return Application->Hint();
    };
    QCOMPARE(hintAt(withHint), QString("Подсказка"));
    QCOMPARE(hintAt(plain), QString());
    // A disabled control still gives its hint, and a control without one takes its parent's.
    QCOMPARE(hintAt(disabled), QString("Отключено"));
    QCOMPARE(hintAt(inner), QString("Родитель"));
    QCOMPARE(hintAt(twinA), QString("Одинаково"));
    const int callsBefore = calls;
    QCOMPARE(hintAt(twinB), QString("Одинаково"));
    // Moving between two controls with the same hint leaves the hint unchanged, so OnHint is not
    // called.
    QCOMPARE(calls, callsBefore);
    // This screen point lies outside the form, which clears the hint.
    QCursor::setPos(QPoint(5, 5));
    ProcessUntilIdle();
    QCOMPARE(Application->Hint(), QString());
    Application->OnHint = nullptr;
}

void TestApplication::errorInHandlerIsReportedAndLoopGoesOn()
{
    MessageRecorder boxes;
    Application->SetTitle("Tesk - Vadederar");
    NamedForm form;
    auto *button = new QPushButton("x", &form);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] {
        ++clicks;
        // An exception thrown from the handler is shown as a critical box with the application
        // title and an Ok button. Its text gets a full stop, and the loop goes on to process the
        // second click.
        throw Exception("Ошибка в обработчике");
    });
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicks, 2);
    QCOMPARE(boxes.Boxes().size(), std::size_t(2));
    QCOMPARE(boxes.Boxes()[0].caption, QString("Tesk - Vadederar"));
    QCOMPARE(boxes.Boxes()[0].text, QString("Ошибка в обработчике."));
    QCOMPARE(boxes.Boxes()[0].icon, QMessageBox::Critical);
    QCOMPARE(boxes.Boxes()[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

void TestApplication::errorInCloseHandlerKeepsWindowOpen()
{
    MessageRecorder boxes;
    NamedForm form;
    bool fail = true;
    form.OnClose = [&](QObject *, TCloseAction &) {
        if (fail)
            throw ERegistryException("Failed to create key Option");
    };
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The close handler throws, so the box is shown and the window stays open.
    form.close();
    QVERIFY(form.isVisible());
    QCOMPARE(boxes.Boxes().size(), std::size_t(1));
    QCOMPARE(boxes.Boxes()[0].text, QString("Failed to create key Option."));
    fail = false;
    form.close();
    QVERIFY(!form.isVisible());
}

void TestApplication::errorInShowHandlerStillShowsWindow()
{
    MessageRecorder boxes;
    NamedForm form;
    form.OnShow = [](QObject *) { throw Exception("Invalid data type for 'Left'"); };
    // The show handler throws, yet the window is still shown. The text ends with a quote, so no
    // full stop is added.
    form.Show();
    QVERIFY(form.isVisible());
    QCOMPARE(boxes.Boxes().size(), std::size_t(1));
    QCOMPARE(boxes.Boxes()[0].text, QString("Invalid data type for 'Left'"));
}

void TestApplication::closePathRunsCloseHandlerOnceThenTearsDown()
{
    // Closing the first-created form runs its close handler once, ends Run with Terminated set,
    // and then tears down.
    const ScenarioResult run = RunChild("close");
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.lines,
             QStringList({"show state 0", "close handler", "run returned, terminated 1"}) +
                 teardownLines);
}

void TestApplication::startupFailureEndsWithCodeOne()
{
    const ScenarioResult run = RunChild("startup-failure");
    QCOMPARE(run.exitCode, 1);
    const QString box = run.lines.value(0);
    // The box names the exception class and the module, and ends with a hexadecimal address of 8
    // to 16 digits followed by a full stop.
    QVERIFY2(box.startsWith("box [Application Error] Exception EResNotFound in module "
                            "tst_application at "),
             qPrintable(box));
    QVERIFY2(QRegularExpression(" at [0-9A-F]{8,16}\\.$").match(box).hasMatch(), qPrintable(box));
    QCOMPARE(run.lines.value(1), QString("Resource TFAILINGFORM not found."));
    QCOMPARE(run.lines.value(2), QString("reference cleared 1, set during construction 1"));
    // The windows created before the failure are still destroyed, last first.
    QCOMPARE(run.lines.mid(3), teardownLines);
}

void TestApplication::endOfSessionSkipsClosePath_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::newRow("SIGTERM") << "sigterm";
    QTest::newRow("session manager ends the log-on") << "session-end";
}

void TestApplication::endOfSessionSkipsClosePath()
{
    QFETCH(QString, scenario);
    // Both ways end the run without calling the close handler, and the lines from "run returned"
    // onward are the normal teardown.
    const ScenarioResult run = RunChild(scenario);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(!run.lines.contains("close handler"), qPrintable(run.lines.join('|')));
    QCOMPARE(run.lines.mid(run.lines.indexOf("run returned, terminated 1")),
             QStringList({"run returned, terminated 1"}) + teardownLines);
}

void TestApplication::teardownHidesPopupsBeforeDestroyingForms()
{
    const ScenarioResult run = RunChild("popup");
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.lines.contains("popup open 1"));
    // The pop-up is hidden after Run returns and before teardown starts.
    QCOMPARE(run.lines.mid(run.lines.indexOf("run returned, terminated 1")),
             QStringList({"run returned, terminated 1", "popup hidden"}) + teardownLines);
}

void TestApplication::showCommandMaximised()
{
    const ScenarioResult run = RunChild("maximised");
    QCOMPARE(run.exitCode, 0);
    // The first show of the main form uses the maximised state from the startup show command.
    QCOMPARE(run.lines.value(0), QString("show state %1").arg(wsMaximized));
}

void TestApplication::showCommandMinimised()
{
    const ScenarioResult run = RunChild("minimised");
    QCOMPARE(run.exitCode, 0);
    // Nothing runs the show handler until the user restores the window.
    QCOMPARE(run.lines.value(0), QString("visible 1 state %1").arg(wsMinimized));
    QCOMPARE(run.lines.value(1), QString("restore"));
    QCOMPARE(run.lines.value(2), QString("show state %1").arg(wsNormal));
}

int main(int argc, char **argv)
{
    // Registers the compiled resources that hold the test pictures.
    Q_INIT_RESOURCE(resources);
    // The application object exists in both modes, before either one is chosen.
    TApplication application(argc, argv);
    // Exactly two arguments, "--scenario" followed by a name, make this a child process running
    // one scenario. Any other arguments run the test functions.
    if (argc == 3 && QByteArray(argv[1]) == "--scenario")
        return RunScenario(QString::fromUtf8(argv[2]));
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
