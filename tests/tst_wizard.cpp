// The new-mailbox wizard: its pages and how Next and Back move between them, the texts that
// survive page moves and closing, the tab cycle of each page, the results of every way of
// closing it, the keys that leave it open, and the command that shows it.
#include "MainUnit.h"
#include "ModalDriver.h"
#include "NewMailWizardUnit.h"
#include "TestSupport.h"

#include <memory>

// Each test function, and each data row, gets a fresh wizard from init() and loses it in
// cleanup(), so no page, focus or text carries over between tests. The global NewMailBoxForm and
// the main window are created once in initTestCase(), and only the last test uses them.
class TestWizard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void windowSettings();
    void layout_data();
    void layout();
    void startsOnIdentityPageWithFocusInMailboxName();
    void nextAndBackMoveBetweenPages();
    void tabCycleFollowsShownPage_data();
    void tabCycleFollowsShownPage();
    void textsSurvivePageMovesAndCancel();
    void cancelReopensWhereTheUserLeft();
    void finishStartsTheNextShowingOnIdentityPage();
    void closing_data();
    void closing();
    void newMailboxCommandShowsTheWizardModally();

private:
    // Owned by the test; it is separate from the global NewMailBoxForm, so showing it never
    // touches the wizard that the main window's command opens.
    std::unique_ptr<TNewMailBoxForm> form_;
};

// One value for each way closing() tries to end the modal showing; closing_data() pairs each route
// with the result RunModal should return.
enum class Route
{
    ClickCancel,
    EnterOnCancel,
    SpaceOnCancel,
    CloseRequest,
    ClickFinish,
    EnterOnFinish,
    SpaceOnFinish,
    Escape,
    EnterInField,
    EnterOnNext,
    EnterOnBack,
};
// Needed so QTest::addColumn<Route> and QFETCH can store the enum in the test data table.
Q_DECLARE_METATYPE(Route)

namespace {

// Sends the press and release through the form's window at the button's centre, mapped into form
// coordinates, so the event takes the path a real pointer would. A disabled button therefore
// ignores it, unlike a direct click() call.
void Click(TNewMailBoxForm *form, QPushButton *button)
{
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      button->mapTo(form, button->rect().center()));
}

// The focus, pressed along with Tab (or Shift+Tab) until it comes back where it started.
QStringList TabCycle(TNewMailBoxForm *form, bool backwards)
{
    // The cycle starts with the current focus, and the start is recorded again once focus returns
    // to it. A cycle of five controls therefore yields six names, as in the identity list of
    // tabCycleFollowsShownPage_data().
    QStringList cycle{FocusName()};
    // The cap of 20 presses ends the loop even if focus never comes back to where it started; the
    // list then simply fails the comparison.
    for (int i = 0; i < 20; ++i) {
        if (backwards)
            Press(form, Qt::Key_Backtab, Qt::ShiftModifier);
        else
            Press(form, Qt::Key_Tab);
        cycle << FocusName();
        if (cycle.back() == cycle.front())
            break;
    }
    return cycle;
}

} // namespace

// Creates the main window and the global wizard once, then waits until the main window is active.
// If that wait fails, QVERIFY aborts the whole test case.
void TestWizard::initTestCase()
{
    Application->CreateForm(TeskMailerForm);
    Application->CreateForm(NewMailBoxForm);
    TeskMailerForm->Show();
    TeskMailerForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(TeskMailerForm));
}

void TestWizard::init()
{
    // Each test meets a wizard that has never been shown.
    form_ = std::make_unique<TNewMailBoxForm>();
}

// Destroying the wizard here means texts typed and pages reached in one test cannot leak into the
// next.
void TestWizard::cleanup()
{
    form_.reset();
}

// Equal minimum and maximum sizes pin the window at 444×279. The objectName passed to QVERIFY2
// names whichever line edit is not empty.
void TestWizard::windowSettings()
{
    QCOMPARE(form_->windowTitle(), QString("Мастер создания ящика"));
    QCOMPARE(form_->minimumSize(), QSize(444, 279));
    QCOMPARE(form_->maximumSize(), QSize(444, 279));
    QVERIFY(!(form_->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form_->windowFlags() & Qt::WindowMinimizeButtonHint);
    QCOMPARE(form_->Position(), poMainFormCenter);
    QCOMPARE(form_->Label1->text(), QString("Этот мастер поможет вам создать новый почтовый ящик"));
    for (QLineEdit *edit : form_->findChildren<QLineEdit *>())
        QVERIFY2(edit->text().isEmpty(), qPrintable(edit->objectName()));
}

// Geometries are relative to each control's parent. Both pages start below the 57-pixel header and
// are 183 high, ending at 240, the row of the separator line. Back ends at 184+75=259, Next spans
// 264–339, and Cancel starts at 360.
void TestWizard::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("client panel") << "ClientPanel" << QRect(0, 0, 444, 241);
    QTest::newRow("header") << "plWizardHeader" << QRect(0, 0, 444, 57);
    QTest::newRow("header strip") << "Shape1" << QRect(0, 0, 444, 57);
    QTest::newRow("icon") << "Image1" << QRect(8, 8, 33, 33);
    QTest::newRow("separator line") << "Shape2" << QRect(0, 240, 444, 1);
    QTest::newRow("identity page") << "Panel1" << QRect(0, 57, 444, 183);
    QTest::newRow("server page") << "Panel2" << QRect(0, 57, 444, 183);
    QTest::newRow("mailbox name") << "edPostBoxName" << QRect(96, 56, 313, 21);
    QTest::newRow("nick name") << "edNickName" << QRect(96, 88, 313, 21);
    QTest::newRow("e-mail") << "edEMailName" << QRect(96, 120, 313, 21);
    QTest::newRow("SMTP server") << "edSMTPServer" << QRect(104, 56, 310, 21);
    QTest::newRow("POP3 server") << "edPOPServer" << QRect(104, 88, 310, 21);
    QTest::newRow("cancel") << "Button1" << QRect(360, 248, 75, 25);
    QTest::newRow("next") << "Button2" << QRect(264, 248, 75, 25);
    QTest::newRow("back") << "Button3" << QRect(184, 248, 75, 25);
}

// findChild searches all descendants by objectName, so controls inside either page are found. A
// null result fails QVERIFY before the geometry is read.
void TestWizard::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    // Both pages fill the same area, whichever is shown.
    form_->Panel2->show();
    const auto *control = form_->findChild<QWidget *>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), geometry);
    QVERIFY(control->statusTip().isEmpty());
}

// Results are captured into locals and checked after RunModal returns. A failing check made inside
// the lambda would only return from the lambda, not from the test.
void TestWizard::startsOnIdentityPageWithFocusInMailboxName()
{
    TNewMailBoxForm *form = form_.get();
    bool identityShown = false;
    QString focus;
    QString typed;
    RunModal(form, [&] {
        // Requiring Panel2 to be hidden as well rejects a state in which both pages are visible.
        identityShown = form->Panel1->isVisible() && !form->Panel2->isVisible();
        focus = FocusName();
        // What the user types at once lands in a field they can see.
        Type(form, "box");
        typed = form->edPostBoxName->text();
    });
    QVERIFY(identityShown);
    QCOMPARE(focus, QString("edPostBoxName"));
    QCOMPARE(typed, QString("box"));
    QCOMPARE(form->CurrentPage(), form->Panel1);
    // Back is disabled on the first page; the typed text is still readable after the showing ends.
    QVERIFY(!form->Button3->isEnabled());
    QCOMPARE(form->Button2->text(), QString("Далее >>"));
    QCOMPARE(form->Button3->text(), QString("<< Назад"));
}

// Each Step is a snapshot taken after one click. The third click, on the disabled Back button,
// must leave the same snapshot as the second, and none of the three clicks may end the showing.
void TestWizard::nextAndBackMoveBetweenPages()
{
    TNewMailBoxForm *form = form_.get();
    struct Step
    {
        QWidget *page;
        bool serverShown;
        QString next;
        bool backEnabled;
        QString focus;
    };
    std::vector<Step> steps;
    auto record = [&] {
        steps.push_back({form->CurrentPage(),
                         form->Panel2->isVisible() && !form->Panel1->isVisible(),
                         form->Button2->text(), form->Button3->isEnabled(), FocusName()});
    };
    const int result = RunModal(form, [&] {
        Click(form, form->Button2);
        record();
        Click(form, form->Button3);
        record();
        // Back on the first page is disabled and does nothing.
        Click(form, form->Button3);
        record();
    });
    QCOMPARE(result, LeftOpen);
    QCOMPARE(int(steps.size()), 3);
    QCOMPARE(steps[0].page, form->Panel2);
    QVERIFY(steps[0].serverShown);
    QCOMPARE(steps[0].next, QString("Готово"));
    QVERIFY(steps[0].backEnabled);
    QCOMPARE(steps[0].focus, QString("edSMTPServer"));
    // Iterates over copies of the two snapshots taken on the first page; both must match the
    // starting state.
    for (const Step &step : {steps[1], steps[2]}) {
        QCOMPARE(step.page, form->Panel1);
        QVERIFY(!step.serverShown);
        QCOMPARE(step.next, QString("Далее >>"));
        QVERIFY(!step.backEnabled);
        QCOMPARE(step.focus, QString("edPostBoxName"));
    }
}

// Reversing a list whose first and last names are equal keeps both ends equal. For example, the
// Shift+Tab identity cycle runs edPostBoxName, Button2, Button1, edEMailName, edNickName,
// edPostBoxName.
void TestWizard::tabCycleFollowsShownPage_data()
{
    QTest::addColumn<bool>("serverPage");
    QTest::addColumn<bool>("backwards");
    QTest::addColumn<QStringList>("cycle");
    // Depth-first by tab order: the page's fields, then "Отмена", "Далее >>", "<< Назад";
    // "<< Назад" is disabled on the first page.
    const QStringList identity{"edPostBoxName", "edNickName", "edEMailName",
                               "Button1",       "Button2",    "edPostBoxName"};
    const QStringList server{"edSMTPServer", "edPOPServer", "Button1",
                             "Button2",      "Button3",     "edSMTPServer"};
    QStringList identityBack = identity;
    std::reverse(identityBack.begin(), identityBack.end());
    QStringList serverBack = server;
    std::reverse(serverBack.begin(), serverBack.end());
    QTest::newRow("identity page, Tab") << false << false << identity;
    QTest::newRow("identity page, Shift+Tab") << false << true << identityBack;
    QTest::newRow("server page, Tab") << true << false << server;
    QTest::newRow("server page, Shift+Tab") << true << true << serverBack;
}

// Server-page rows click Next first to reach page 2. Focus is then set by name on the list's first
// entry, so the cycle starts where the expected list does.
void TestWizard::tabCycleFollowsShownPage()
{
    QFETCH(bool, serverPage);
    QFETCH(bool, backwards);
    QFETCH(QStringList, cycle);
    TNewMailBoxForm *form = form_.get();
    QStringList seen;
    RunModal(form, [&] {
        if (serverPage)
            Click(form, form->Button2);
        form->findChild<QWidget *>(cycle.front())->setFocus();
        seen = TabCycle(form, backwards);
    });
    QCOMPARE(seen, cycle);
}

// The texts are in the same order as fields(), so the two lists compare element by element. The
// lambda rebuilds the pointer list on each call rather than holding it.
void TestWizard::textsSurvivePageMovesAndCancel()
{
    TNewMailBoxForm *form = form_.get();
    const QStringList texts{"Домашний", "ivan", "ivan@example.org", "smtp.example.org",
                            "pop.example.org"};
    auto fields = [form] {
        return std::vector<QLineEdit *>{form->edPostBoxName, form->edNickName, form->edEMailName,
                                        form->edSMTPServer, form->edPOPServer};
    };
    const int result = RunModal(form, [&] {
        // Tab after each of the first three texts moves focus edPostBoxName, edNickName,
        // edEMailName and finally onto Button1.
        for (int i = 0; i < 3; ++i) {
            Type(form, texts[i]);
            Press(form, Qt::Key_Tab);
        }
        // Next leaves focus in edSMTPServer, as nextAndBackMoveBetweenPages() checks, so the
        // fourth text lands there and Tab carries the fifth into edPOPServer.
        Click(form, form->Button2);
        Type(form, texts[3]);
        Press(form, Qt::Key_Tab);
        Type(form, texts[4]);
        // Back, Next, Back: the texts must survive three page moves before Cancel ends the showing
        // with result 2.
        Click(form, form->Button3);
        Click(form, form->Button2);
        Click(form, form->Button3);
        Click(form, form->Button1);
    });
    QCOMPARE(result, 2);
    QStringList afterCancel;
    for (QLineEdit *field : fields())
        afterCancel << field->text();
    QCOMPARE(afterCancel, texts);

    // The next showing shows the same texts.
    QStringList shown;
    // This showing is left open by the lambda; only the field texts seen while it is shown are
    // recorded.
    RunModal(form, [&] {
        for (QLineEdit *field : fields())
            shown << field->text();
    });
    QCOMPARE(shown, texts);
}

// RequestClose ends the first showing the way Cancel does (result 2 in closing_data). On that
// showing, Next and then Tab have left the server page shown with focus in edPOPServer, and the
// second showing must restore both.
void TestWizard::cancelReopensWhereTheUserLeft()
{
    TNewMailBoxForm *form = form_.get();
    RunModal(form, [form] {
        Click(form, form->Button2);
        Press(form, Qt::Key_Tab);
        RequestClose(form);
    });
    QWidget *page = nullptr;
    QString focus;
    RunModal(form, [&] {
        page = form->CurrentPage();
        focus = FocusName();
    });
    QCOMPARE(page, form->Panel2);
    QCOMPARE(focus, QString("edPOPServer"));
}

// The first Next moves to the server page; the second, now labelled Готово, finishes with result
// 1. The next showing must return to the identity page and its first field while keeping both
// typed texts.
void TestWizard::finishStartsTheNextShowingOnIdentityPage()
{
    TNewMailBoxForm *form = form_.get();
    const int finished = RunModal(form, [form] {
        Type(form, "box");
        Click(form, form->Button2);
        Type(form, "smtp");
        Click(form, form->Button2);
    });
    QCOMPARE(finished, 1);
    bool identityShown = false;
    QString focus;
    RunModal(form, [&] {
        identityShown = form->Panel1->isVisible() && !form->Panel2->isVisible();
        focus = FocusName();
    });
    QVERIFY(identityShown);
    QCOMPARE(focus, QString("edPostBoxName"));
    QCOMPARE(form->edPostBoxName->text(), QString("box"));
    QCOMPARE(form->edSMTPServer->text(), QString("smtp"));
}

// Result 2 covers the cancel-like routes, 1 the finish routes, and LeftOpen the keys and moves
// that must not end the showing.
void TestWizard::closing_data()
{
    QTest::addColumn<Route>("route");
    QTest::addColumn<int>("result");
    QTest::newRow("Отмена clicked") << Route::ClickCancel << 2;
    QTest::newRow("Enter on Отмена") << Route::EnterOnCancel << 2;
    QTest::newRow("Space on Отмена") << Route::SpaceOnCancel << 2;
    QTest::newRow("close box, system menu, Alt+F4") << Route::CloseRequest << 2;
    QTest::newRow("Готово clicked") << Route::ClickFinish << 1;
    QTest::newRow("Enter on Готово") << Route::EnterOnFinish << 1;
    QTest::newRow("Space on Готово") << Route::SpaceOnFinish << 1;
    QTest::newRow("Esc leaves it open") << Route::Escape << LeftOpen;
    QTest::newRow("Enter in a field leaves it open") << Route::EnterInField << LeftOpen;
    QTest::newRow("Enter on Далее moves on, open") << Route::EnterOnNext << LeftOpen;
    QTest::newRow("Enter on Назад moves back, open") << Route::EnterOnBack << LeftOpen;
}

// The form is expected to be hidden after RunModal in every row, including the routes whose
// actions leave the wizard open.
void TestWizard::closing()
{
    QFETCH(Route, route);
    QFETCH(int, result);
    TNewMailBoxForm *form = form_.get();
    const int got = RunModal(form, [form, route] {
        switch (route) {
        case Route::ClickCancel:
            Click(form, form->Button1);
            break;
        case Route::EnterOnCancel:
        case Route::SpaceOnCancel:
            form->Button1->setFocus();
            Press(form, route == Route::EnterOnCancel ? Qt::Key_Return : Qt::Key_Space);
            break;
        case Route::CloseRequest:
            RequestClose(form);
            break;
        // Finish routes click Next first, because Button2 only reads Готово on the server page.
        case Route::ClickFinish:
            Click(form, form->Button2);
            Click(form, form->Button2);
            break;
        case Route::EnterOnFinish:
        case Route::SpaceOnFinish:
            Click(form, form->Button2);
            form->Button2->setFocus();
            Press(form, route == Route::EnterOnFinish ? Qt::Key_Return : Qt::Key_Space);
            break;
        // Escape is pressed on both pages, before and after Next, so neither page may react to it.
        case Route::Escape:
            Press(form, Qt::Key_Escape);
            Click(form, form->Button2);
            Press(form, Qt::Key_Escape);
            break;
        // The first Return lands in edPostBoxName, which has focus when the wizard opens; the
        // second lands in edSMTPServer after Next.
        case Route::EnterInField:
            Press(form, Qt::Key_Return);
            Click(form, form->Button2);
            Press(form, Qt::Key_Return);
            break;
        case Route::EnterOnNext:
            form->Button2->setFocus();
            Press(form, Qt::Key_Return);
            QCOMPARE(form->CurrentPage(), form->Panel2);
            break;
        case Route::EnterOnBack:
            Click(form, form->Button2);
            form->Button3->setFocus();
            Press(form, Qt::Key_Return);
            QCOMPARE(form->CurrentPage(), form->Panel1);
            break;
        }
    });
    QCOMPARE(got, result);
    QVERIFY(form->isHidden());
}

// Uses the global wizard. The zero-delay timer is armed before the command runs, because a modal
// showing returns only once the dialog closes. The callback fires inside that showing's event
// loop, checks the modal state, then clicks Cancel so the command call can return.
void TestWizard::newMailboxCommandShowsTheWizardModally()
{
    bool wasModal = false;
    QTimer::singleShot(0, NewMailBoxForm, [&wasModal] {
        wasModal = NewMailBoxForm->IsModal() && NewMailBoxForm->isVisible() &&
                   QApplication::activeModalWidget() == NewMailBoxForm;
        NewMailBoxForm->Button1->click();
    });
    TeskMailerForm->NewmailBoxActionExecute(TeskMailerForm->NewmailBoxAction);
    QVERIFY(wasModal);
    QVERIFY(NewMailBoxForm->isHidden());
}

TESK_TEST_MAIN(TestWizard)
#include "tst_wizard.moc"
