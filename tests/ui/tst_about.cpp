// The About dialog: its design, the terms text, the results of every way of closing it, the
// keys that leave it open, focus and tab order, and the About command that shows it.
#include "support/ModalDriver.h"
#include "support/TestSupport.h"
#include "ui/AboutUnit.h"
#include "ui/MainUnit.h"
#include "ui/ProjectInfo.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <memory>

// Follows the wizard test: a fresh About dialog for each test function and row, plus the global
// AboutForm that only the last test uses.
class TestAbout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void windowSettings();
    void components_data();
    void components();
    void termsTextLines_data();
    void termsTextLines();
    void closing_data();
    void closing();
    void memoIsReadOnly();
    void firstShowingFocusesOkAndTabCycles();
    void focusReturnsToLastControl();
    void aboutCommandShowsTheDialogModally();

private:
    std::unique_ptr<TAboutForm> form_;
};

// Close is the program calling close() itself, while CloseRequest stands for the window manager's
// close paths; closing_data() expects result 2 for both.
enum class Route
{
    ClickOk,
    EnterOnOk,
    SpaceOnOk,
    CloseRequest,
    Close,
    Escape,
    EnterInMemo,
};
// Lets QTest::addColumn<Route> and QFETCH carry the enum.
Q_DECLARE_METATYPE(Route)

void TestAbout::initTestCase()
{
    // The global AboutForm exists only so the main window's About command has a dialog to show.
    Application->CreateForm(TeskMailerForm);
    Application->CreateForm(AboutForm);
    TeskMailerForm->Show();
    TeskMailerForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(TeskMailerForm));
}

void TestAbout::init()
{
    // Each test meets a dialog that has never been shown.
    form_ = std::make_unique<TAboutForm>();
}

void TestAbout::cleanup()
{
    form_.reset();
}

// A fresh dialog must still be hidden; it only becomes visible during a RunModal showing.
void TestAbout::windowSettings()
{
    QCOMPARE(form_->windowTitle(), QString("О программе"));
    QCOMPARE(form_->size(), QSize(371, 256));
    // Fixed size: the user cannot resize it.
    QCOMPARE(form_->minimumSize(), QSize(371, 256));
    QCOMPARE(form_->maximumSize(), QSize(371, 256));
    const Qt::WindowFlags flags = form_->windowFlags();
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QCOMPARE(form_->Position(), poMainFormCenter);
    QCOMPARE(form_->BorderStyle(), bsSingle);
    QCOMPARE(form_->font().family(), QString("MS Sans Serif"));
    QCOMPARE(form_->font().pixelSize(), 11);
    QVERIFY(form_->isHidden());
}

namespace {

// A design font: family as the design names it (whatever face stands in for it), character
// height in pixels, style.
QFont DesignFont(const QString &family, int pixelHeight, bool boldItalic = false)
{
    QFont font(family);
    font.setPixelSize(pixelHeight);
    // One flag sets both bold and italic together; only the title row passes true.
    font.setBold(boldItalic);
    font.setItalic(boldItalic);
    return font;
}

} // namespace

// An invalid QColor in the colour column means the control must show the form's own WindowText
// colour; only the title expects the active Highlight colour.
void TestAbout::components_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QFont>("font");
    // No colour: the control keeps the form's text colour.
    QTest::addColumn<QColor>("colour");
    const QFont formFont = DesignFont("MS Sans Serif", 11);
    QTest::newRow("white area") << "Shape1" << QRect(0, 0, 371, 217) << QString() << formFont
                                << QColor();
    QTest::newRow("title") << "Label1" << SizedToText(72, 16) << "Tesk - Vadederar"
                           << DesignFont("Times New Roman", 19, true)
                           << QGuiApplication::palette().color(QPalette::Active,
                                                               QPalette::Highlight);
    QTest::newRow("picture") << "Image1" << QRect(16, 8, 32, 32) << QString() << formFont
                             << QColor();
    QTest::newRow("OK") << "Button1" << QRect(288, 224, 75, 25) << "OK" << formFont << QColor();
    QTest::newRow("memo") << "Memo1" << QRect(16, 48, 345, 161) << QString() << formFont
                          << QColor();
}

// A failing check inside VerifyDesignPlace returns only from that helper, so currentTestFailed()
// stops the font and colour checks from running on a misplaced control.
void TestAbout::components()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    QFETCH(QFont, font);
    QFETCH(QColor, colour);
    const auto *control = form_->findChild<QWidget *>(name);
    QVERIFY(control);
    VerifyDesignPlace(*control, geometry, caption);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(control->font().family(), font.family());
    QCOMPARE(control->font().pixelSize(), font.pixelSize());
    QCOMPARE(control->font().bold(), font.bold());
    QCOMPARE(control->font().italic(), font.italic());
    // Chooses between the row's colour and the form's WindowText, for example the form colour for
    // the OK button whose row holds QColor().
    const QColor textColour =
        colour.isValid() ? colour : form_->palette().color(QPalette::WindowText);
    QCOMPARE(control->palette().color(QPalette::WindowText), textColour);
    // No component carries a hint, so the hint line stays empty over the dialog.
    QVERIFY(control->statusTip().isEmpty());
    QVERIFY(control->toolTip().isEmpty());
}

void TestAbout::termsTextLines_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("text");
    for (int line : {1, 2, 3, 4, 7, 8})
        QTest::addRow("line %d, one space", line) << line << QString(" ");
    QTest::newRow("line 5, empty") << 5 << QString();
    QTest::newRow("line 6, empty") << 6 << QString();
    QTest::newRow("line 9, the web site")
        << 9 << QString("сообщить об этом на нашем сайте " + HomePageAddress + ".");
}

void TestAbout::termsTextLines()
{
    QFETCH(int, line);
    QFETCH(QString, text);
    const QTextDocument *document = form_->Memo1->document();
    // The block count is checked in every row, so a text with a missing or extra line fails each
    // of them.
    QCOMPARE(document->blockCount(), 9);
    QCOMPARE(document->findBlockByNumber(line - 1).text(), text);
}

void TestAbout::closing_data()
{
    QTest::addColumn<Route>("route");
    QTest::addColumn<int>("result");
    QTest::newRow("OK clicked") << Route::ClickOk << 1;
    QTest::newRow("Enter on OK") << Route::EnterOnOk << 1;
    QTest::newRow("Space on OK") << Route::SpaceOnOk << 1;
    QTest::newRow("close box, system menu, Alt+F4") << Route::CloseRequest << 2;
    QTest::newRow("closed by the program") << Route::Close << 2;
    QTest::newRow("Esc leaves it open") << Route::Escape << LeftOpen;
    QTest::newRow("Enter in the memo leaves it open") << Route::EnterInMemo << LeftOpen;
}

// After every route the dialog must be hidden and no longer modal, whatever the result.
void TestAbout::closing()
{
    QFETCH(Route, route);
    QFETCH(int, result);
    TAboutForm *form = form_.get();
    const int got = RunModal(form, [form, route] {
        switch (route) {
        case Route::ClickOk:
            // Button1's geometry is given in its parent's coordinates and is used here as window
            // coordinates.
            QTest::mouseClick(form->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                              form->Button1->geometry().center());
            break;
        case Route::EnterOnOk:
            // Enter and Space are pressed without moving focus; they reach OK because OK holds
            // focus on the first showing, as firstShowingFocusesOkAndTabCycles() checks.
            Press(form, Qt::Key_Return);
            break;
        case Route::SpaceOnOk:
            Press(form, Qt::Key_Space);
            break;
        case Route::CloseRequest:
            RequestClose(form);
            break;
        case Route::Close:
            form->close();
            break;
        case Route::Escape:
            Press(form, Qt::Key_Escape);
            break;
        case Route::EnterInMemo:
            form->Memo1->setFocus();
            Press(form, Qt::Key_Return);
            break;
        }
    });
    QCOMPARE(got, result);
    // Hidden, never destroyed.
    QVERIFY(form->isHidden());
    QVERIFY(!form->IsModal());
}

// Typing, Return, Delete and Backspace in the memo must leave its text unchanged. Button1->click()
// ends the showing afterwards.
void TestAbout::memoIsReadOnly()
{
    TAboutForm *form = form_.get();
    const QString before = form->Memo1->toPlainText();
    QString selected;
    RunModal(form, [form, &selected] {
        form->Memo1->setFocus();
        Type(form, "abc");
        Press(form, Qt::Key_Return);
        Press(form, Qt::Key_Delete);
        Press(form, Qt::Key_Backspace);
        // Its text can still be selected (and so copied) from the keyboard.
        Press(form, Qt::Key_A, Qt::ControlModifier);
        selected = form->Memo1->textCursor().selectedText();
        form->Button1->click();
    });
    QCOMPARE(form->Memo1->toPlainText(), before);
    // QTextCursor::selectedText() separates blocks with U+2029, so those separators are replaced
    // with '\n' before comparing with toPlainText().
    QCOMPARE(selected.replace(QChar::ParagraphSeparator, '\n'), before);
}

// The tab cycle has only two stops: Tab from OK goes to the memo and back, and Shift+Tab from OK
// also reaches the memo.
void TestAbout::firstShowingFocusesOkAndTabCycles()
{
    TAboutForm *form = form_.get();
    QStringList seen;
    RunModal(form, [form, &seen] {
        seen << FocusName();
        Press(form, Qt::Key_Tab);
        seen << FocusName();
        Press(form, Qt::Key_Tab);
        seen << FocusName();
        Press(form, Qt::Key_Backtab, Qt::ShiftModifier);
        seen << FocusName();
    });
    QCOMPARE(seen, QStringList({"Button1", "Memo1", "Button1", "Memo1"}));
}

// The dialog is fresh from init(), so the first showing starts on OK. Tab moves focus to the memo
// before the close request, and the second showing must reopen with focus in the memo.
void TestAbout::focusReturnsToLastControl()
{
    TAboutForm *form = form_.get();
    RunModal(form, [form] {
        Press(form, Qt::Key_Tab);
        RequestClose(form);
    });
    QString focusAtSecondShowing;
    RunModal(form, [&focusAtSecondShowing] { focusAtSecondShowing = FocusName(); });
    QCOMPARE(focusAtSecondShowing, QString("Memo1"));
}

void TestAbout::aboutCommandShowsTheDialogModally()
{
    bool wasModal = false;
    QTimer::singleShot(0, AboutForm, [&wasModal] {
        wasModal = AboutForm->IsModal() && AboutForm->isVisible() &&
                   QApplication::activeModalWidget() == AboutForm;
        AboutForm->Button1->click();
    });
    TeskMailerForm->AboutActionExecute(TeskMailerForm->AboutAction);
    QVERIFY(wasModal);
    QVERIFY(AboutForm->isHidden());
}

TESK_TEST_MAIN(TestAbout)
#include "tst_about.moc"
