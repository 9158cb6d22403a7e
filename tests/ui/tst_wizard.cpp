// The new-mailbox wizard: its pages and how Next and Back move between them, the texts that
// survive page moves and closing, the tab cycle of each page, the results of every way of
// closing it, the keys that leave it open, and the command that shows it; the checks of its
// fields, the suggested servers, and storing the mailbox when it finishes.
#include "mail/accounts/MailboxStore.h"
#include "support/ModalDriver.h"
#include "support/StoreFiles.h"
#include "support/TestSupport.h"
#include "ui/MainUnit.h"
#include "ui/NewMailWizardUnit.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <memory>

// Each private slot is one Qt Test case; initTestCase runs once before all of them, while init and
// cleanup wrap every single test, so each test meets a freshly built wizard and an emptied
// settings directory.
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
    void identityPageChecks_data();
    void identityPageChecks();
    void serverPageChecks_data();
    void serverPageChecks();
    void problemGoesWhenItsFieldIsEdited();
    void problemStandsUnderItsFieldWhichIsMarked_data();
    void problemStandsUnderItsFieldWhichIsMarked();
    void doubleClickOnNextDoesNotFinish();
    void problemShownAtCancelGoesAtTheNextShowing_data();
    void problemShownAtCancelGoesAtTheNextShowing();
    void serversAreSuggestedForKnownProviders_data();
    void serversAreSuggestedForKnownProviders();
    void suggestionFollowsTheAddressUntilEdited();
    void finishStoresExactlyWhatWasTyped();
    void nameTakenMeanwhileIsCaughtAtFinish();
    void failedStoreKeepsTheWizardOpen();
    void finishedMailboxAppearsInTheTree();

private:
    // The wizard under test, built anew in init and destroyed in cleanup; only the tests that go
    // through the main window's command use the global NewMailBoxForm instead.
    std::unique_ptr<TNewMailBoxForm> form_;
    // Created in init next to the form; tests read its Boxes() to learn how many message boxes
    // were raised and with which caption and text, for example none after a successful finish and
    // exactly one after a failed store.
    std::unique_ptr<MessageRecorder> boxes_;
};

// Every way of ending or probing the modal loop that closing() tries; closing_data pairs each with
// the result RunModal must give: 2 for the cancel routes, 1 for the finish routes, LeftOpen for
// keys that must not close the wizard.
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
// Registers Route with the meta-type system so that QTest::addColumn<Route> and QFETCH can carry
// it through data rows.
Q_DECLARE_METATYPE(Route)

namespace {

// Clicks through the window handle at the button's centre, mapped into form coordinates, so the
// press travels real event delivery (what lies under the point, enabled state) instead of calling
// click() directly.
void Click(TNewMailBoxForm *form, QPushButton *button)
{
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      button->mapTo(form, button->rect().center()));
}

// The focus, pressed along with Tab (or Shift+Tab) until it comes back where it started.
QStringList TabCycle(TNewMailBoxForm *form, bool backwards)
{
    // The starting focus is recorded first so the loop can stop when focus returns to it; a
    // complete cycle therefore begins and ends with the same name, as every expected list in
    // tabCycleFollowsShownPage_data does.
    QStringList cycle{FocusName()};
    // Twenty presses bound the loop when focus never comes back to the start; the list then holds
    // 21 names and the comparison fails rather than the test hanging.
    for (int i = 0; i < 20; ++i) {
        if (backwards)
            Press(form, Qt::Key_Backtab, Qt::ShiftModifier);
        else
            Press(form, Qt::Key_Tab);
        cycle << FocusName();
        // Only the first name is compared, so the cycle closes the first time focus lands back
        // where it started, even if it passed through other controls twice.
        if (cycle.back() == cycle.front())
            break;
    }
    return cycle;
}

// The five edits in one fixed order, mailbox name, nick, e-mail, SMTP, POP3; Texts, SetTexts and
// every five-element text list in the tests follow this order.
std::vector<QLineEdit *> Fields(TNewMailBoxForm *form)
{
    return {form->edPostBoxName, form->edNickName, form->edEMailName, form->edSMTPServer,
            form->edPOPServer};
}

QStringList Texts(TNewMailBoxForm *form)
{
    // Collects the texts in Fields order, so the result compares directly with kValid or any typed
    // list.
    QStringList texts;
    for (const QLineEdit *field : Fields(form))
        texts << field->text();
    return texts;
}

void SetTexts(TNewMailBoxForm *form, const QStringList &texts)
{
    const std::vector<QLineEdit *> fields = Fields(form);
    // QStringList::value gives an empty string past the end, so a shorter list, such as the
    // three-element identity rows, clears the server fields instead of leaving earlier text in
    // them.
    for (std::size_t i = 0; i < fields.size(); ++i)
        fields[i]->setText(texts.value(int(i)));
}

// A mailbox that passes every check; servers not from the provider table.
const QStringList kValid{"Работа", "Иван", "ivan@example.org", "smtp.example.org",
                         "pop.example.org"};

// What the user sees of a check: the page, the problem line of that page, the focus.
struct Outcome
{
    // Stays null until filled from CurrentPage; tests compare it with Panel1 or Panel2.
    QWidget *page = nullptr;
    // Empty whenever the page's problem line is hidden, so a test can compare with QString() to
    // mean no problem is shown.
    QString problem;
    QString focus;
};

Outcome OutcomeOf(TNewMailBoxForm *form)
{
    // Chooses the problem label of the current page: lbIdentityProblem when Panel1 is shown,
    // lbServerProblem for any other page.
    const QLabel *line =
        form->CurrentPage() == form->Panel1 ? form->lbIdentityProblem : form->lbServerProblem;
    // Only a visible line counts; the text of a hidden label is reported as empty, whatever it
    // holds.
    return {form->CurrentPage(), line->isVisible() ? line->text() : QString(), FocusName()};
}

// Reads the names back from the store through ReadMailboxes, so tests check what was actually
// written rather than what the form holds.
QStringList StoredNames()
{
    QStringList names;
    for (const Mailbox &mailbox : ReadMailboxes())
        names << mailbox.postBoxName;
    return names;
}

} // namespace

// Creates the application-wide main window and wizard once for the run; if the main window never
// becomes active, the failed QVERIFY in initTestCase makes Qt Test skip every test of the class.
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
    // Each test meets a wizard that has never been shown, and a store without mailboxes.
    QDir(SettingsDir()).removeRecursively();
    // The form is built only after the settings directory is removed, so it starts against a store
    // without mailboxes.
    form_ = std::make_unique<TNewMailBoxForm>();
    boxes_ = std::make_unique<MessageRecorder>();
}

void TestWizard::cleanup()
{
    // The form goes first, then the directory is cleared again, so mailboxes stored by one test,
    // including through the global NewMailBoxForm, never reach the next test.
    form_.reset();
    boxes_.reset();
    QDir(SettingsDir()).removeRecursively();
}

// Equal minimum and maximum sizes make the window fixed; the flag checks require a minimize button
// but no maximize button.
void TestWizard::windowSettings()
{
    QCOMPARE(form_->windowTitle(), QString("Мастер создания ящика"));
    QCOMPARE(form_->minimumSize(), QSize(444, 279));
    QCOMPARE(form_->maximumSize(), QSize(444, 279));
    QVERIFY(!(form_->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form_->windowFlags() & Qt::WindowMinimizeButtonHint);
    QCOMPARE(form_->Position(), poMainFormCenter);
    QCOMPARE(form_->Label1->text(), QString("Этот мастер поможет вам создать новый почтовый ящик"));
    // A never-shown wizard must have every line edit empty; QVERIFY2 names the edit that is not.
    for (QLineEdit *edit : form_->findChildren<QLineEdit *>())
        QVERIFY2(edit->text().isEmpty(), qPrintable(edit->objectName()));
}

// Each row names a child by objectName, its expected geometry and its caption; panels, shapes and
// edits carry no caption, and caption labels give only their top-left point through SizedToText.
void TestWizard::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::newRow("client panel") << "ClientPanel" << QRect(0, 0, 444, 241) << QString();
    QTest::newRow("header") << "plWizardHeader" << QRect(0, 0, 444, 57) << QString();
    QTest::newRow("header strip") << "Shape1" << QRect(0, 0, 444, 57) << QString();
    QTest::newRow("icon") << "Image1" << QRect(8, 8, 33, 33) << QString();
    QTest::newRow("separator line") << "Shape2" << QRect(0, 240, 444, 1) << QString();
    QTest::newRow("identity page") << "Panel1" << QRect(0, 57, 444, 183) << QString();
    QTest::newRow("server page") << "Panel2" << QRect(0, 57, 444, 183) << QString();
    QTest::newRow("mailbox name") << "edPostBoxName" << QRect(96, 56, 313, 21) << QString();
    QTest::newRow("nick name") << "edNickName" << QRect(96, 88, 313, 21) << QString();
    QTest::newRow("e-mail") << "edEMailName" << QRect(96, 120, 313, 21) << QString();
    QTest::newRow("SMTP server") << "edSMTPServer" << QRect(104, 56, 310, 21) << QString();
    QTest::newRow("POP3 server") << "edPOPServer" << QRect(104, 88, 310, 21) << QString();
    QTest::newRow("cancel") << "Button1" << QRect(360, 248, 75, 25) << "Отмена";
    QTest::newRow("next") << "Button2" << QRect(264, 248, 75, 25) << "Далее >>";
    QTest::newRow("back") << "Button3" << QRect(184, 248, 75, 25) << "<< Назад";
    QTest::newRow("identity page text")
        << "Label2" << QRect(8, 8, 425, 41)
        << "Введите какое-нибудь имя, которое будет выступать в качестве имени ящика Это может "
           "быть любое название или просто слово.";
    QTest::newRow("mailbox name caption") << "Label3" << SizedToText(32, 56) << "Имя ящика";
    QTest::newRow("nick name caption") << "Label4" << SizedToText(32, 88) << "Имя (ник)";
    QTest::newRow("e-mail caption") << "Label5" << SizedToText(32, 120) << "E-mail";
    QTest::newRow("server page text")
        << "Label6" << QRect(8, 8, 425, 41)
        << "Укажите адреса серверов. Если не знаете, то потрясите админа сервиса, "
           "предоставившего ящик. SMTP узаем для отправки почты, а POP для приёма";
    QTest::newRow("SMTP server caption") << "Label7" << SizedToText(24, 56) << "SMTP сервер";
    QTest::newRow("POP3 server caption") << "Label8" << SizedToText(24, 88) << "POP3 сервер";
}

void TestWizard::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    // Both pages fill the same area, whichever is shown.
    form_->Panel2->show();
    // findChild searches recursively by objectName, so controls on either page are found from the
    // form.
    const auto *control = form_->findChild<QWidget *>(name);
    QVERIFY(control);
    VerifyDesignPlace(*control, geometry, caption);
    // VerifyDesignPlace is a helper, so a QVERIFY failing inside it returns only from the helper;
    // the check here stops the test after the first mismatch instead of going on.
    if (QTest::currentTestFailed())
        return;
    // No control of the layout may carry a status tip.
    QVERIFY(control->statusTip().isEmpty());
}

void TestWizard::startsOnIdentityPageWithFocusInMailboxName()
{
    TNewMailBoxForm *form = form_.get();
    bool identityShown = false;
    QString focus;
    QString typed;
    // Visibility, focus and the typed text are captured inside the modal loop and compared after
    // RunModal returns, so the checks run in the test body.
    RunModal(form, [&] {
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
    // On the first page Back is disabled and Next still reads "Далее >>".
    QVERIFY(!form->Button3->isEnabled());
    QCOMPARE(form->Button2->text(), QString("Далее >>"));
    QCOMPARE(form->Button3->text(), QString("<< Назад"));
}

void TestWizard::nextAndBackMoveBetweenPages()
{
    // A snapshot taken after each click: the page, whether only the server page is visible, the
    // Next caption, whether Back is enabled, and the focus.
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
    // kValid passes the identity checks, so the first click on Next really moves to the server
    // page.
    SetTexts(form, kValid);
    const int result = RunModal(form, [&] {
        Click(form, form->Button2);
        record();
        Click(form, form->Button3);
        record();
        // Back on the first page is disabled and does nothing.
        Click(form, form->Button3);
        record();
    });
    // No click reaches "Готово", so the actions end with the wizard still open and RunModal is
    // expected to report LeftOpen.
    QCOMPARE(result, LeftOpen);
    QCOMPARE(int(steps.size()), 3);
    QCOMPARE(steps[0].page, form->Panel2);
    QVERIFY(steps[0].serverShown);
    // On the server page Next turns into "Готово", Back is enabled and focus moves to the SMTP
    // field.
    QCOMPARE(steps[0].next, QString("Готово"));
    QVERIFY(steps[0].backEnabled);
    QCOMPARE(steps[0].focus, QString("edSMTPServer"));
    // The third snapshot, taken after clicking the disabled Back, must equal the second: same
    // page, caption, Back state and focus.
    for (const Step &step : {steps[1], steps[2]}) {
        QCOMPARE(step.page, form->Panel1);
        QVERIFY(!step.serverShown);
        QCOMPARE(step.next, QString("Далее >>"));
        QVERIFY(!step.backEnabled);
        QCOMPARE(step.focus, QString("edPostBoxName"));
    }
}

void TestWizard::tabCycleFollowsShownPage_data()
{
    QTest::addColumn<bool>("serverPage");
    QTest::addColumn<bool>("backwards");
    QTest::addColumn<QStringList>("cycle");
    // Depth-first by tab order: the page's fields, then "Отмена", "Далее >>", "<< Назад";
    // "<< Назад" is disabled on the first page.
    const QStringList identity{"edPostBoxName", "edNickName", "edEMailName",
                               "Button1",       "Button2",    "edPostBoxName"};
    // "<< Назад" appears in this cycle because Back is enabled on the server page.
    const QStringList server{"edSMTPServer", "edPOPServer", "Button1",
                             "Button2",      "Button3",     "edSMTPServer"};
    QStringList identityBack = identity;
    // Shift+Tab visits the same controls in reverse, and both ends are the start field, so
    // reversing the whole list gives the backward cycle; for the identity page: edPostBoxName,
    // Button2, Button1, edEMailName, edNickName, edPostBoxName.
    std::reverse(identityBack.begin(), identityBack.end());
    QStringList serverBack = server;
    std::reverse(serverBack.begin(), serverBack.end());
    QTest::newRow("identity page, Tab") << false << false << identity;
    QTest::newRow("identity page, Shift+Tab") << false << true << identityBack;
    QTest::newRow("server page, Tab") << true << false << server;
    QTest::newRow("server page, Shift+Tab") << true << true << serverBack;
}

void TestWizard::tabCycleFollowsShownPage()
{
    QFETCH(bool, serverPage);
    QFETCH(bool, backwards);
    QFETCH(QStringList, cycle);
    TNewMailBoxForm *form = form_.get();
    // kValid lets the click on Next in server rows leave the identity page.
    SetTexts(form, kValid);
    QStringList seen;
    RunModal(form, [&] {
        if (serverPage)
            Click(form, form->Button2);
        // Focus is put on the cycle's first name, which is also where it must end; for server rows
        // Next has been clicked first so the SMTP field is on the shown page.
        form->findChild<QWidget *>(cycle.front())->setFocus();
        seen = TabCycle(form, backwards);
    });
    QCOMPARE(seen, cycle);
}

void TestWizard::textsSurvivePageMovesAndCancel()
{
    TNewMailBoxForm *form = form_.get();
    // Texts for all five fields; they are typed rather than set so they arrive through keyboard
    // input.
    const QStringList texts{"Домашний", "ivan", "ivan@example.org", "smtp.example.org",
                            "pop.example.org"};
    // The same five edits in the same order as Fields.
    auto fields = [form] {
        return std::vector<QLineEdit *>{form->edPostBoxName, form->edNickName, form->edEMailName,
                                        form->edSMTPServer, form->edPOPServer};
    };
    const int result = RunModal(form, [&] {
        // Tab after each identity field follows the tab order checked by tabCycleFollowsShownPage;
        // the Tab after the e-mail field lands on "Отмена" and is followed by a click, not typing.
        for (int i = 0; i < 3; ++i) {
            Type(form, texts[i]);
            Press(form, Qt::Key_Tab);
        }
        // Next, type the SMTP server, Tab to POP3, type it, then Back, Next, Back and finally
        // "Отмена" from the identity page: two round trips before cancelling.
        Click(form, form->Button2);
        Type(form, texts[3]);
        Press(form, Qt::Key_Tab);
        Type(form, texts[4]);
        Click(form, form->Button3);
        Click(form, form->Button2);
        Click(form, form->Button3);
        Click(form, form->Button1);
    });
    // Cancelling gives result 2, as in the cancel rows of closing_data.
    QCOMPARE(result, 2);
    QStringList afterCancel;
    for (QLineEdit *field : fields())
        afterCancel << field->text();
    // All five texts survive, including the server fields of a page not shown at the moment of
    // cancelling.
    QCOMPARE(afterCancel, texts);

    // The next showing shows the same texts.
    QStringList shown;
    // The second showing reads the fields from inside the modal loop, as the user would see them.
    RunModal(form, [&] {
        for (QLineEdit *field : fields())
            shown << field->text();
    });
    QCOMPARE(shown, texts);
}

void TestWizard::cancelReopensWhereTheUserLeft()
{
    TNewMailBoxForm *form = form_.get();
    SetTexts(form, kValid);
    RunModal(form, [form] {
        Click(form, form->Button2);
        // Tab moves focus from the SMTP field to POP3; RequestClose then closes the wizard as the
        // close box would.
        Press(form, Qt::Key_Tab);
        RequestClose(form);
    });
    QWidget *page = nullptr;
    QString focus;
    RunModal(form, [&] {
        page = form->CurrentPage();
        focus = FocusName();
    });
    // The next showing restores both the server page and focus in the POP3 field.
    QCOMPARE(page, form->Panel2);
    QCOMPARE(focus, QString("edPOPServer"));
}

void TestWizard::finishStartsTheNextShowingOnIdentityPage()
{
    TNewMailBoxForm *form = form_.get();
    SetTexts(form, kValid);
    // With kValid the first click on Button2 moves to the server page and the second is "Готово",
    // which finishes with result 1.
    const int finished = RunModal(form, [form] {
        Click(form, form->Button2);
        Click(form, form->Button2);
    });
    QCOMPARE(finished, 1);
    bool identityShown = false;
    QString focus;
    RunModal(form, [&] {
        // Unlike a cancel, a finish sends the next showing back to the identity page with focus in
        // the mailbox name.
        identityShown = form->Panel1->isVisible() && !form->Panel2->isVisible();
        focus = FocusName();
    });
    QVERIFY(identityShown);
    QCOMPARE(focus, QString("edPostBoxName"));
    // The next new mailbox starts from empty fields.
    QCOMPARE(Texts(form), QStringList(5, QString()));
}

void TestWizard::closing_data()
{
    QTest::addColumn<Route>("route");
    QTest::addColumn<int>("result");
    QTest::newRow("Отмена clicked") << Route::ClickCancel << 2;
    QTest::newRow("Enter on Отмена") << Route::EnterOnCancel << 2;
    QTest::newRow("Space on Отмена") << Route::SpaceOnCancel << 2;
    // The close box, the system menu and Alt+F4 are all covered by the single RequestClose route.
    QTest::newRow("close box, system menu, Alt+F4") << Route::CloseRequest << 2;
    QTest::newRow("Готово clicked") << Route::ClickFinish << 1;
    QTest::newRow("Enter on Готово") << Route::EnterOnFinish << 1;
    QTest::newRow("Space on Готово") << Route::SpaceOnFinish << 1;
    // The LeftOpen rows assert that these keys ended nothing; the final check still requires the
    // form hidden once RunModal returns.
    QTest::newRow("Esc leaves it open") << Route::Escape << LeftOpen;
    QTest::newRow("Enter in a field leaves it open") << Route::EnterInField << LeftOpen;
    QTest::newRow("Enter on Далее moves on, open") << Route::EnterOnNext << LeftOpen;
    QTest::newRow("Enter on Назад moves back, open") << Route::EnterOnBack << LeftOpen;
}

void TestWizard::closing()
{
    QFETCH(Route, route);
    QFETCH(int, result);
    TNewMailBoxForm *form = form_.get();
    SetTexts(form, kValid);
    // route is captured by value because the lambda runs later, inside the modal loop.
    const int got = RunModal(form, [form, route] {
        switch (route) {
        case Route::ClickCancel:
            Click(form, form->Button1);
            break;
        case Route::EnterOnCancel:
        case Route::SpaceOnCancel:
            // Focus is placed on "Отмена" so that Enter or Space goes to that button, not to the
            // field holding focus at start.
            form->Button1->setFocus();
            Press(form, route == Route::EnterOnCancel ? Qt::Key_Return : Qt::Key_Space);
            break;
        case Route::CloseRequest:
            RequestClose(form);
            break;
        case Route::ClickFinish:
            // The first click moves to the server page and the second lands on "Готово".
            Click(form, form->Button2);
            Click(form, form->Button2);
            break;
        case Route::EnterOnFinish:
        case Route::SpaceOnFinish:
            // The server page is reached by click, then focus is put on the same button, which now
            // reads "Готово".
            Click(form, form->Button2);
            form->Button2->setFocus();
            Press(form, route == Route::EnterOnFinish ? Qt::Key_Return : Qt::Key_Space);
            break;
        case Route::Escape:
            // Escape is pressed once on each page, with Next in between, so both pages are tried.
            Press(form, Qt::Key_Escape);
            Click(form, form->Button2);
            Press(form, Qt::Key_Escape);
            break;
        case Route::EnterInField:
            // Enter is pressed first in the mailbox name field, where focus starts, and then in
            // the SMTP field, where focus goes after Next.
            Press(form, Qt::Key_Return);
            Click(form, form->Button2);
            Press(form, Qt::Key_Return);
            break;
        case Route::EnterOnNext:
            form->Button2->setFocus();
            Press(form, Qt::Key_Return);
            // A QCOMPARE inside the lambda returns only from the lambda on failure, but the
            // failure is still recorded for the test.
            QCOMPARE(form->CurrentPage(), form->Panel2);
            break;
        case Route::EnterOnBack:
            Click(form, form->Button2);
            form->Button3->setFocus();
            Press(form, Qt::Key_Return);
            // Enter on the focused Back returns to the identity page and must not close the
            // wizard.
            QCOMPARE(form->CurrentPage(), form->Panel1);
            break;
        }
    });
    QCOMPARE(got, result);
    QVERIFY(form->isHidden());
}

void TestWizard::newMailboxCommandShowsTheWizardModally()
{
    bool wasModal = false;
    // The zero-delay timer fires from inside the event loop that the command enters, so the checks
    // see the wizard while it is shown; clicking Button1 then ends that loop and lets
    // NewmailBoxActionExecute return.
    QTimer::singleShot(0, NewMailBoxForm, [&wasModal] {
        // Modal means all three at once: IsModal reports it, the window is visible, and Qt names
        // it the active modal widget.
        wasModal = NewMailBoxForm->IsModal() && NewMailBoxForm->isVisible() &&
                   QApplication::activeModalWidget() == NewMailBoxForm;
        NewMailBoxForm->Button1->click();
    });
    TeskMailerForm->NewmailBoxActionExecute(TeskMailerForm->NewmailBoxAction);
    QVERIFY(wasModal);
    QVERIFY(NewMailBoxForm->isHidden());
}

void TestWizard::identityPageChecks_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("focus");
    // A mailbox "Работа" is stored before each row.
    const QString noName = "Введите имя ящика.";
    const QString taken = "Ящик с таким именем уже есть. Введите другое имя.";
    const QString noAddress = "Введите адрес электронной почты.";
    // Three-element rows leave both server fields empty through SetTexts.
    QTest::newRow("empty name") << QStringList{"", "Иван", "ivan@mail.ru"} << noName
                                << "edPostBoxName";
    QTest::newRow("blank name") << QStringList{"   ", "", "ivan@mail.ru"} << noName
                                << "edPostBoxName";
    // " РАБОТА " collides with the stored "Работа": the duplicate check ignores letter case and
    // the blanks around the name.
    QTest::newRow("name taken, other case and blanks")
        << QStringList{" РАБОТА ", "", "ivan@mail.ru"} << taken << "edPostBoxName";
    // Name and address are both wrong, yet only the name problem is shown and focus goes to the
    // name: checks run top down and stop at the first failure.
    QTest::newRow("name first when both are wrong")
        << QStringList{"", "", "ivan"} << noName << "edPostBoxName";
    QTest::newRow("no address") << QStringList{"Дом", "Иван", ""} << noAddress << "edEMailName";
    QTest::newRow("blank address")
        << QStringList{"Дом", "Иван", "  "} << noAddress << "edEMailName";
    // The message names the cause.
    QTest::newRow("domain without dot")
        << QStringList{"Дом", "", "ivan@mail"}
        << "После «@» нужно полное имя домена, с точкой: например, mail.ru." << "edEMailName";
    QTest::newRow("trailing dot") << QStringList{"Дом", "", "ivan@mail.ru."}
                                  << "Адрес кончается точкой. Уберите точку в конце."
                                  << "edEMailName";
    QTest::newRow("two @") << QStringList{"Дом", "", "ivan@@mail.ru"}
                           << "В адресе второй знак «@» после «ivan@», а он должен быть один."
                           << "edEMailName";
    QTest::newRow("invisible character")
        << QStringList{"Дом", "", QString("ivan@ma\u00ADil.ru")}
        << "В адресе невидимый знак «мягкий перенос» (U+00AD) после «ivan@ma». Удалите его."
        << "edEMailName";
}

void TestWizard::identityPageChecks()
{
    QFETCH(QStringList, typed);
    QFETCH(QString, problem);
    QFETCH(QString, focus);
    // "Работа" is stored before the wizard opens so the duplicate check has a name to find.
    StoreMailbox({"Работа", "", "a@mail.ru", "smtp.mail.ru", "pop.mail.ru"});
    TNewMailBoxForm *form = form_.get();
    SetTexts(form, typed);
    // Kept so the test can show that a failed check leaves every text as typed.
    const QStringList before = Texts(form);
    Outcome outcome;
    const int result = RunModal(form, [&] {
        Click(form, form->Button2);
        outcome = OutcomeOf(form);
    });
    QCOMPARE(result, LeftOpen);
    QCOMPARE(outcome.page, form->Panel1);
    QCOMPARE(outcome.problem, problem);
    QCOMPARE(outcome.focus, focus);
    QCOMPARE(Texts(form), before);
    // Nothing new was stored; only the mailbox written before the wizard opened remains.
    QCOMPARE(StoredNames(), QStringList{"Работа"});
}

void TestWizard::serverPageChecks_data()
{
    QTest::addColumn<QString>("smtp");
    QTest::addColumn<QString>("pop3");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("focus");
    QTest::newRow("no SMTP server") << ""
                                    << "pop.example.org"
                                    << "Укажите SMTP сервер."
                                    << "edSMTPServer";
    // Port 0 falls outside the range 1–65535 that the message states.
    QTest::newRow("SMTP port 0") << "smtp.example.org:0"
                                 << "pop.example.org" << "Порт 0 вне пределов 1–65535."
                                 << "edSMTPServer";
    // Both servers are wrong, but only the SMTP problem is shown and focus goes there, so SMTP is
    // checked first.
    QTest::newRow("SMTP first when both are wrong") << "smtp..org"
                                                    << "" << "Лишняя точка после «smtp.»."
                                                    << "edSMTPServer";
    QTest::newRow("SMTP IPv6 without brackets")
        << "2001:db8::25" << "pop.example.org"
        << "IPv6-адрес пишется в квадратных скобках: [2001:db8::25]:995" << "edSMTPServer";
    QTest::newRow("no POP3 server") << "smtp.example.org"
                                    << ""
                                    << "Укажите POP3 сервер."
                                    << "edPOPServer";
    QTest::newRow("POP3 IPv6 unclosed") << "smtp.example.org"
                                        << "[::1"
                                        << "Нет закрывающей скобки «]» после IPv6-адреса."
                                        << "edPOPServer";
    // "[::1]:25" is a bracketed IPv6 address with a port and passes, so only the POP3 port 70000
    // is reported.
    QTest::newRow("POP3 port too large") << "[::1]:25"
                                         << "pop.example.org:70000"
                                         << "Порт 70000 вне пределов 1–65535." << "edPOPServer";
}

void TestWizard::serverPageChecks()
{
    QFETCH(QString, smtp);
    QFETCH(QString, pop3);
    QFETCH(QString, problem);
    QFETCH(QString, focus);
    TNewMailBoxForm *form = form_.get();
    // Identity texts from kValid pass, so the first click moves to the server page and the second
    // runs the server checks.
    const QStringList typed{kValid[0], kValid[1], kValid[2], smtp, pop3};
    SetTexts(form, typed);
    Outcome outcome;
    const int result = RunModal(form, [&] {
        Click(form, form->Button2);
        Click(form, form->Button2);
        outcome = OutcomeOf(form);
    });
    QCOMPARE(result, LeftOpen);
    QCOMPARE(outcome.page, form->Panel2);
    QCOMPARE(outcome.problem, problem);
    QCOMPARE(outcome.focus, focus);
    // A failed server check leaves all five texts exactly as typed, blanks and bad ports included.
    QCOMPARE(Texts(form), typed);
    // Nothing is stored when a server check fails.
    QCOMPARE(StoredNames(), QStringList());
}

void TestWizard::problemGoesWhenItsFieldIsEdited()
{
    TNewMailBoxForm *form = form_.get();
    QStringList problems;
    QWidget *page = nullptr;
    RunModal(form, [&] {
        // All fields are empty, so the first click on Next fails on the mailbox name.
        Click(form, form->Button2);
        problems << OutcomeOf(form).problem;
        // Typing elsewhere leaves the problem shown; typing in its field takes it away.
        form->edNickName->setFocus();
        // Typing in the nick field must leave the name problem shown.
        Type(form, "Иван");
        problems << OutcomeOf(form).problem;
        form->edPostBoxName->setFocus();
        // Typing in the mailbox name, the field the problem concerns, removes the line.
        Type(form, "Дом");
        problems << OutcomeOf(form).problem;
        Click(form, form->Button2);
        problems << OutcomeOf(form).problem;
        // The failed address check put focus in the e-mail field, so the typed address lands there
        // and the third click moves on.
        Type(form, "ivan@example.org");
        Click(form, form->Button2);
        problems << OutcomeOf(form).problem;
        page = form->CurrentPage();
    });
    QCOMPARE(problems, QStringList({"Введите имя ящика.", "Введите имя ящика.", "",
                                    "Введите адрес электронной почты.", ""}));
    QCOMPARE(page, form->Panel2);
}

void TestWizard::problemStandsUnderItsFieldWhichIsMarked_data()
{
    QTest::addColumn<QStringList>("typed");
    // Clicks on Button2 needed to reach the failing check: 1 on the identity page, 2 on the server
    // page (Next, then "Готово").
    QTest::addColumn<int>("presses");
    QTest::addColumn<QString>("field");
    QTest::newRow("mailbox name, the first row") << QStringList{"", "Иван", "ivan@mail.ru"} << 1
                                                 << "edPostBoxName";
    QTest::newRow("e-mail, the last row") << QStringList{"Дом", "Иван", "ivan@mail"} << 1
                                          << "edEMailName";
    QTest::newRow("SMTP server, above the POP3 one")
        << QStringList{"Дом", "", "ivan@example.org", "smtp.example.org:0", "pop.example.org"} << 2
        << "edSMTPServer";
    // "pop.mail.ru:" ends with a colon and no port, so the POP3 check fails after SMTP passes.
    QTest::newRow("POP3 server, above the suggestion")
        << QStringList{"Дом", "", "ivan@bk.ru", "smtp.mail.ru", "pop.mail.ru:"} << 2
        << "edPOPServer";
}

// The problem line stands right under the field it concerns, clear of every other control of
// the page and inside it; the field is marked. Editing the field puts everything back.
void TestWizard::problemStandsUnderItsFieldWhichIsMarked()
{
    QFETCH(QStringList, typed);
    QFETCH(int, presses);
    QFETCH(QString, field);
    TNewMailBoxForm *form = form_.get();
    SetTexts(form, typed);
    auto *edit = form->findChild<QLineEdit *>(field);
    QWidget *page = edit->parentWidget();
    // Geometry of every visible direct child of the page, keyed by objectName, so layouts before,
    // during and after the problem can be compared as maps.
    const auto geometries = [page] {
        QMap<QString, QRect> rects;
        for (QWidget *control : page->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (control->isVisible())
                rects.insert(control->objectName(), control->geometry());
        return rects;
    };
    QMap<QString, QRect> before;
    QMap<QString, QRect> shown;
    QMap<QString, QRect> after;
    QString problem;
    bool marked = false;
    bool unmarked = false;
    RunModal(form, [&] {
        // presses − 1 clicks bring the wizard to the page whose check fails; the snapshot before
        // the problem is taken there.
        for (int i = 0; i < presses - 1; ++i)
            Click(form, form->Button2);
        before = geometries();
        Click(form, form->Button2);
        shown = geometries();
        problem = OutcomeOf(form).problem;
        // The field counts as marked when it has a non-empty style sheet and at least one action;
        // unmarked requires both gone.
        marked = !edit->styleSheet().isEmpty() && !edit->actions().isEmpty();
        edit->setFocus();
        // Typing one character into the marked field must hide the line and remove the mark.
        Type(form, "x");
        after = geometries();
        unmarked = edit->styleSheet().isEmpty() && edit->actions().isEmpty();
    });
    QVERIFY(!problem.isEmpty());
    const QString lineName = page == form->Panel1 ? "lbIdentityProblem" : "lbServerProblem";
    QVERIFY(shown.contains(lineName));
    // take removes the line from the map, so the loop below checks every other control against it.
    const QRect line = shown.take(lineName);
    const QRect fieldRect = shown.value(field);
    QCOMPARE(line.left(), fieldRect.left());
    // QRect::bottom is top + height − 1, so for a field at 56 with height 21 the bottom is 76 and
    // the line's top must be 77 to 80.
    QVERIFY2(line.top() > fieldRect.bottom() && line.top() <= fieldRect.bottom() + 4,
             qPrintable(QStringLiteral("line at %1, field ends at %2")
                            .arg(line.top())
                            .arg(fieldRect.bottom())));
    QVERIFY(page->rect().contains(line));
    // Other controls may move to make room, but none may overlap the line or leave the page.
    for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
        QVERIFY2(!it.value().intersects(line), qPrintable(it.key()));
        QVERIFY2(page->rect().contains(it.value()), qPrintable(it.key()));
    }
    QVERIFY(marked);
    // The field is edited: the line goes, the rows are back where they were, the mark is gone.
    QCOMPARE(after, before);
    QVERIFY(unmarked);
}

// The second press of a double click on "Далее >>" lands on "Готово", which has taken its
// place: it must not create a mailbox from a page the user has not seen.
void TestWizard::doubleClickOnNextDoesNotFinish()
{
    TNewMailBoxForm *form = form_.get();
    SetTexts(form, kValid);
    QWidget *page = nullptr;
    bool openAfterDoubleClick = false;
    const int result = RunModal(form, [&] {
        // mouseDClick sends a double click to the point where "Далее >>" sits, which is where
        // "Готово" stands after the first press.
        QTest::mouseDClick(form->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                           form->Button2->mapTo(form, form->Button2->rect().center()));
        page = form->CurrentPage();
        // ModalResult mrNone means no result was set by the second press.
        openAfterDoubleClick = form->isVisible() && form->ModalResult() == mrNone;
        // A click of its own still finishes.
        Click(form, form->Button2);
    });
    QCOMPARE(page, form->Panel2);
    QVERIFY(openAfterDoubleClick);
    QCOMPARE(result, 1);
    // Exactly one mailbox is stored, from the single deliberate click.
    QCOMPARE(StoredNames(), QStringList{kValid[0]});
}

void TestWizard::problemShownAtCancelGoesAtTheNextShowing_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<int>("presses");
    QTest::addColumn<QString>("problem");
    QTest::newRow("identity page")
        << QStringList{"", "Иван", "ivan@example.org"} << 1 << "Введите имя ящика.";
    QTest::newRow("server page") << QStringList{"Дом", "", "ivan@example.org", "smtp..org"} << 2
                                 << "Лишняя точка после «smtp.».";
}

void TestWizard::problemShownAtCancelGoesAtTheNextShowing()
{
    QFETCH(QStringList, typed);
    QFETCH(int, presses);
    QFETCH(QString, problem);
    TNewMailBoxForm *form = form_.get();
    SetTexts(form, typed);
    const QStringList before = Texts(form);
    Outcome atCancel;
    RunModal(form, [&] {
        // On the server row the first click passes the identity checks and the second, on
        // "Готово", fails on "smtp..org".
        for (int i = 0; i < presses; ++i)
            Click(form, form->Button2);
        atCancel = OutcomeOf(form);
        Click(form, form->Button1);
    });
    Outcome reopened;
    // The reopened wizard is read inside its own modal loop before being left.
    RunModal(form, [&] { reopened = OutcomeOf(form); });
    QCOMPARE(atCancel.problem, problem);
    // Same page and texts as the user left them, the old problem gone.
    QCOMPARE(reopened.page, atCancel.page);
    QCOMPARE(reopened.problem, QString());
    QCOMPARE(Texts(form), before);
}

void TestWizard::serversAreSuggestedForKnownProviders_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("smtp");
    QTest::addColumn<QString>("pop3");
    QTest::addColumn<QString>("line");
    QTest::newRow("bk.ru") << "ivan@bk.ru"
                           << "smtp.mail.ru"
                           << "pop.mail.ru"
                           << "Серверы подставлены для адресов @bk.ru, их можно изменить.";
    // The domain is matched regardless of letter case and named in lower case in the suggestion
    // line.
    QTest::newRow("domain in lower case in the line")
        << "Ivan@Gmail.COM"
        << "smtp.gmail.com"
        << "pop.gmail.com"
        << "Серверы подставлены для адресов @gmail.com, их можно изменить.";
    // No suggestion: both servers stay empty and no line is shown.
    QTest::newRow("Cyrillic domain, not a provider") << "ivan@почта.рф"
                                                     << ""
                                                     << ""
                                                     << "";
    QTest::newRow("unknown domain") << "ivan@example.org"
                                    << ""
                                    << ""
                                    << "";
}

void TestWizard::serversAreSuggestedForKnownProviders()
{
    QFETCH(QString, address);
    QFETCH(QString, smtp);
    QFETCH(QString, pop3);
    QFETCH(QString, line);
    TNewMailBoxForm *form = form_.get();
    // Only three texts, so both server fields start empty and a suggestion can fill them.
    SetTexts(form, {"Дом", "", address});
    QWidget *page = nullptr;
    QString shownLine;
    QString selected;
    RunModal(form, [&] {
        Click(form, form->Button2);
        page = form->CurrentPage();
        // A hidden suggestion line counts as empty text.
        shownLine =
            form->lbServerSuggestion->isVisible() ? form->lbServerSuggestion->text() : QString();
        // The SMTP suggestion must be selected; for rows without a suggestion both selection and
        // text are empty.
        selected = form->edSMTPServer->selectedText();
    });
    QCOMPARE(page, form->Panel2);
    QCOMPARE(form->edEMailName->text(), address);
    QCOMPARE(form->edSMTPServer->text(), smtp);
    QCOMPARE(form->edPOPServer->text(), pop3);
    QCOMPARE(shownLine, line);
    // The suggestion is selected, so typing replaces it.
    QCOMPARE(selected, smtp);
}

void TestWizard::suggestionFollowsTheAddressUntilEdited()
{
    TNewMailBoxForm *form = form_.get();
    SetTexts(form, {"Дом", "", "ivan@bk.ru"});
    struct Seen
    {
        QString smtp;
        QString pop3;
        bool line;
    };
    std::vector<Seen> seen;
    // Goes back, replaces the address, and moves forward again so the suggestion is worked out
    // anew from the new address.
    auto withAddress = [form](const QString &address) {
        Click(form, form->Button3);
        form->edEMailName->setText(address);
        Click(form, form->Button2);
    };
    auto record = [&] {
        seen.push_back({form->edSMTPServer->text(), form->edPOPServer->text(),
                        form->lbServerSuggestion->isVisible()});
    };
    RunModal(form, [&] {
        Click(form, form->Button2);
        record();
        withAddress("ivan@yandex.ru");
        record();
        withAddress("ivan@example.org");
        record();
        withAddress("ivan@gmail.com");
        // End removes the selection from the suggested text, so ":465" is appended instead of
        // replacing the server.
        form->edSMTPServer->setFocus();
        Press(form, Qt::Key_End);
        Type(form, ":465");
        record();
        withAddress("ivan@mail.ru");
        record();
        // Servers typed before any suggestion are never replaced, not even one of two.
        form->edSMTPServer->setText("my.server");
        form->edPOPServer->clear();
        withAddress("ivan@inbox.ru");
        record();
    });
    QCOMPARE(int(seen.size()), 6);
    // Traced: bk.ru suggests the mail.ru servers; yandex.ru replaces them; example.org clears
    // them; the edited gmail.com server survives the mail.ru address; the typed pair survives
    // inbox.ru.
    const std::vector<std::pair<QString, QString>> expected{{"smtp.mail.ru", "pop.mail.ru"},
                                                            {"smtp.yandex.ru", "pop.yandex.ru"},
                                                            {"", ""},
                                                            {"smtp.gmail.com:465", "pop.gmail.com"},
                                                            {"smtp.gmail.com:465", "pop.gmail.com"},
                                                            {"my.server", ""}};
    // The line is shown only while untouched suggestions fill the fields, so only the first two
    // snapshots show it.
    const bool lines[] = {true, true, false, false, false, false};
    for (std::size_t i = 0; i < seen.size(); ++i) {
        QCOMPARE(seen[i].smtp, expected[i].first);
        QCOMPARE(seen[i].pop3, expected[i].second);
        QCOMPARE(seen[i].line, lines[i]);
    }
}

void TestWizard::finishStoresExactlyWhatWasTyped()
{
    TNewMailBoxForm *form = form_.get();
    // Blanks around the name, quotes in the nick, a Cyrillic domain that suggests nothing, and a
    // bracketed IPv6 POP3 server with a port.
    const QStringList typed{" Моя почта ", "Ваня \"В\"", "ivan@почта.рф", "smtp.почта.рф:465",
                            "[2001:db8::1]:995"};
    bool suggestionShown = true;
    const int result = RunModal(form, [&] {
        for (int i = 0; i < 3; ++i) {
            Type(form, typed[i]);
            Press(form, Qt::Key_Tab);
        }
        Click(form, form->Button2);
        Type(form, typed[3]);
        Press(form, Qt::Key_Tab);
        // Blanks around a server are no part of it: the field loses them when checked.
        Type(form, " " + typed[4] + " ");
        Click(form, form->Button2);
        suggestionShown = form->lbServerSuggestion->isVisible();
    });
    QCOMPARE(result, 1);
    // The name is the one exception: names are told apart without the blanks around them (the
    // duplicate check), so the blanks are not stored, and the tree shows no " Моя почта ".
    const Mailbox expected{typed[0].trimmed(), typed[1], typed[2], typed[3], typed[4]};
    const std::vector<Mailbox> stored = ReadMailboxes();
    QCOMPARE(stored.size(), std::size_t(1));
    QVERIFY(stored.front() == expected);
    // CreatedMailbox must equal what was written to the store.
    QVERIFY(form->CreatedMailbox() == expected);
    // After a finish the fields are emptied for the next mailbox.
    QCOMPARE(Texts(form), QStringList(5, QString()));
    // The Cyrillic domain brings no suggestion line.
    QVERIFY(!suggestionShown);
    // A successful finish raises no message box.
    QVERIFY(boxes_->Boxes().empty());
}

void TestWizard::nameTakenMeanwhileIsCaughtAtFinish()
{
    TNewMailBoxForm *form = form_.get();
    SetTexts(form, kValid);
    Outcome outcome;
    const int result = RunModal(form, [&] {
        Click(form, form->Button2);
        // Another copy of the program stores a mailbox of the same name meanwhile.
        StoreMailbox({"работа", "", "a@mail.ru", "smtp.mail.ru", "pop.mail.ru"});
        Click(form, form->Button2);
        outcome = OutcomeOf(form);
    });
    QCOMPARE(result, LeftOpen);
    // The wizard returns to the identity page with the duplicate problem shown and focus in the
    // mailbox name.
    QCOMPARE(outcome.page, form->Panel1);
    QCOMPARE(outcome.problem, QString("Ящик с таким именем уже есть. Введите другое имя."));
    QCOMPARE(outcome.focus, QString("edPostBoxName"));
    // All texts stay as typed so the user can change only the name.
    QCOMPARE(Texts(form), kValid);
    // Only the mailbox stored meanwhile is in the store.
    QCOMPARE(StoredNames(), QStringList{"работа"});
}

void TestWizard::failedStoreKeepsTheWizardOpen()
{
    TNewMailBoxForm *form = form_.get();
    SetTexts(form, kValid);
    // A directory in the file's place stops every writer, root included.
    const QString file = SettingsFile();
    // mkpath makes a directory at the path of the settings file, so writing the file fails.
    QVERIFY(QDir().mkpath(file));
    QWidget *page = nullptr;
    const int failed = RunModal(form, [&] {
        Click(form, form->Button2);
        Click(form, form->Button2);
        page = form->CurrentPage();
    });
    QCOMPARE(failed, LeftOpen);
    QCOMPARE(page, form->Panel2);
    QCOMPARE(Texts(form), kValid);
    // The failure raises exactly one message box, with the application title as caption.
    QCOMPARE(boxes_->Boxes().size(), std::size_t(1));
    QCOMPARE(boxes_->Boxes()[0].caption, Application->Title());
    QCOMPARE(boxes_->Boxes()[0].text, QString("Failed to create key Mailboxes\\1."));

    // Once the store can be written again, the same texts finish.
    QVERIFY(QDir(file).removeRecursively());
    // A cancelled showing reopens where the user left it, here on the server page, so one click on
    // "Готово" finishes.
    const int finished = RunModal(form, [form] { Click(form, form->Button2); });
    QCOMPARE(finished, 1);
    QCOMPARE(StoredNames(), QStringList{kValid[0]});
}

void TestWizard::finishedMailboxAppearsInTheTree()
{
    // The pointer to member picks the button that ends the wizard after Next: Button2 is "Готово",
    // Button1 is "Отмена".
    auto runCommand = [](const QStringList &texts, QPushButton *TNewMailBoxForm::*last) {
        SetTexts(NewMailBoxForm, texts);
        QTimer::singleShot(0, NewMailBoxForm, [last] {
            // click() is called directly, so the buttons act without mouse events; the zero timer
            // runs it inside the command's modal loop.
            NewMailBoxForm->Button2->click();
            (NewMailBoxForm->*last)->click();
        });
        TeskMailerForm->NewmailBoxActionExecute(TeskMailerForm->NewmailBoxAction);
    };
    // Names of the top-level rows of the folder tree, column 0 only.
    auto items = [](const TTeskMailerForm &form) {
        QStringList names;
        for (int i = 0; i < form.twFolders->model()->rowCount(); ++i)
            names << form.twFolders->model()->index(i, 0).data().toString();
        return names;
    };
    const QStringList before = items(*TeskMailerForm);
    runCommand(kValid, &TNewMailBoxForm::Button2);
    runCommand({"Дом", "", "ivan@mail.ru", "smtp.mail.ru", "pop.mail.ru"},
               &TNewMailBoxForm::Button2);
    runCommand({"Отменённый", "", "ivan@mail.ru", "smtp.mail.ru", "pop.mail.ru"},
               &TNewMailBoxForm::Button1);
    // The two finished mailboxes are added after the existing rows in creation order; the
    // cancelled one is not.
    QCOMPARE(items(*TeskMailerForm), before + QStringList({"Работа", "Дом"}));
    QVERIFY(NewMailBoxForm->isHidden());

    // A restart: the next main window reads them back, in the order of creation.
    TTeskMailerForm next;
    // The fresh window reads the store again, so the same two names must appear from what was
    // written.
    next.Show();
    QCOMPARE(items(next), QStringList({"Работа", "Дом"}));
}

TESK_TEST_MAIN(TestWizard)
#include "tst_wizard.moc"
