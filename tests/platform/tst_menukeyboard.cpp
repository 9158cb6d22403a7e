// The menu bar from the keyboard: F10 or Alt alone put it into keyboard mode on its first
// title; the arrows, Enter and Esc move along the titles and into and out of the drop-downs;
// the hint follows the highlight; keys stay with the menu while it has the keyboard; and a
// shortened drop-down that expands keeps the entry under the pointer under it.
#include "platform/actionbars/TActionPopup.h"
#include "support/CommandForm.h"
#include "support/TestSupport.h"

#include <QLineEdit>
#include <QTest>

namespace {

// The window's own field, which has the focus before the menu takes it.
QLineEdit *AddField(CommandForm &form)
{
    auto *field = new QLineEdit(&form);
    field->setObjectName(QStringLiteral("Field"));
    field->setGeometry(10, 80, 200, 24);
    field->show();
    return field;
}

// Shows the form and gives its field the focus.
void ShowWithFocusInField(CommandForm &form, QLineEdit *field)
{
    form.move(100, 100);
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
}

// A key as the user presses it: to whatever has the keyboard now (an open drop-down, the
// focused control, the window).
void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *target = QApplication::activePopupWidget();
    if (!target)
        target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow();
    QVERIFY(target);
    QTest::keyClick(target, Qt::Key(key), modifiers);
}

// Alt pressed and released with `between` (a key, or 0 for none) pressed meanwhile.
void AltAround(QWidget *target, int between)
{
    QTest::keyPress(target, Qt::Key_Alt, Qt::AltModifier);
    if (between)
        QTest::keyClick(target, Qt::Key(between), Qt::AltModifier);
    QTest::keyRelease(target, Qt::Key_Alt, Qt::NoModifier);
}

QString Hint()
{
    return Application->Hint();
}

} // namespace

class TestMenuKeyboard : public QObject
{
    Q_OBJECT

private slots:
    void menuKeysEnterAndLeaveKeyboardMode_data();
    void menuKeysEnterAndLeaveKeyboardMode();
    void altAsAModifierLeavesTheMenuAlone_data();
    void altAsAModifierLeavesTheMenuAlone();
    void arrowsEnterAndEscMoveThroughTheMenus();
    void choosingAnEntryEndsTheModeBeforeTheCommandRuns();
    void theHintFollowsTheHighlightedEntry();
    void keysStayWithTheMenuWhileItHasTheKeyboard();
    void aClickElsewhereEndsTheMode();
    void noKeyboardModeUnderAModalWindow();

    void expandingKeepsTheEntryUnderThePointer_data();
    void expandingKeepsTheEntryUnderThePointer();
};

void TestMenuKeyboard::menuKeysEnterAndLeaveKeyboardMode_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("F10") << int(Qt::Key_F10);
    QTest::newRow("Alt alone") << int(Qt::Key_Alt);
}

void TestMenuKeyboard::menuKeysEnterAndLeaveKeyboardMode()
{
    QFETCH(int, key);
    CommandForm form;
    QLineEdit *field = AddField(form);
    ShowWithFocusInField(form, field);
    const auto menuKey = [key](QWidget *target) {
        if (key == Qt::Key_Alt)
            AltAround(target, 0);
        else
            QTest::keyClick(target, Qt::Key_F10);
    };

    menuKey(field);
    QVERIFY(form.MenuBar->InMenuMode());
    QCOMPARE(form.MenuBar->HotEntry(), 0);
    QVERIFY(form.MenuBar->hasFocus());
    QVERIFY(!form.MenuBar->Popup());
    // The same key again leaves, and the focus is back where it was.
    menuKey(form.MenuBar);
    QVERIFY(!form.MenuBar->InMenuMode());
    QCOMPARE(form.MenuBar->HotEntry(), -1);
    QVERIFY(field->hasFocus());
    // So does Esc.
    menuKey(field);
    QVERIFY(form.MenuBar->InMenuMode());
    Press(Qt::Key_Escape);
    QVERIFY(!form.MenuBar->InMenuMode());
    QVERIFY(field->hasFocus());
}

void TestMenuKeyboard::altAsAModifierLeavesTheMenuAlone_data()
{
    QTest::addColumn<int>("between");
    QTest::newRow("Alt+F4") << int(Qt::Key_F4);
    QTest::newRow("Alt+letter") << int(Qt::Key_X);
    QTest::newRow("Alt+Shift") << int(Qt::Key_Shift);
}

void TestMenuKeyboard::altAsAModifierLeavesTheMenuAlone()
{
    QFETCH(int, between);
    CommandForm form;
    form.Quit->OnExecute = nullptr; // Alt+F4 would end the test's window
    QLineEdit *field = AddField(form);
    ShowWithFocusInField(form, field);
    AltAround(field, between);
    QVERIFY(!form.MenuBar->InMenuMode());
    QVERIFY(field->hasFocus());
    // A press of the mouse in between takes Alt for a modifier too.
    QTest::keyPress(field, Qt::Key_Alt, Qt::AltModifier);
    QTest::mouseClick(field, Qt::LeftButton, Qt::AltModifier, QPoint(5, 5));
    QTest::keyRelease(field, Qt::Key_Alt, Qt::NoModifier);
    QVERIFY(!form.MenuBar->InMenuMode());
}

void TestMenuKeyboard::arrowsEnterAndEscMoveThroughTheMenus()
{
    CommandForm form;
    QLineEdit *field = AddField(form);
    ShowWithFocusInField(form, field);
    QTest::keyClick(field, Qt::Key_F10);
    // Left and Right go round the titles.
    Press(Qt::Key_Right);
    QCOMPARE(form.MenuBar->HotEntry(), 1);
    Press(Qt::Key_Right);
    QCOMPARE(form.MenuBar->HotEntry(), 0);
    Press(Qt::Key_Left);
    QCOMPARE(form.MenuBar->HotEntry(), 1);
    QVERIFY(!form.MenuBar->Popup());

    // Down opens the highlighted title's drop-down with its first entry highlighted.
    Press(Qt::Key_Down);
    TActionPopup *popup = form.MenuBar->Popup();
    QVERIFY(popup);
    QCOMPARE(form.MenuBar->OpenEntry(), 1);
    QCOMPARE(popup->Highlighted(), 0);
    QCOMPARE(popup->RowItem(0)->action, form.Help);
    // Right in the drop-down moves on to the next title's.
    Press(Qt::Key_Right);
    popup = form.MenuBar->Popup();
    QVERIFY(popup);
    QCOMPARE(form.MenuBar->OpenEntry(), 0);
    QCOMPARE(form.MenuBar->HotEntry(), 0);
    QCOMPARE(popup->RowItem(popup->Highlighted())->action, form.Open);

    // Esc goes back to the title, still in keyboard mode; Enter opens it again.
    Press(Qt::Key_Escape);
    QTRY_VERIFY(!form.MenuBar->Popup());
    QVERIFY(form.MenuBar->InMenuMode());
    QCOMPARE(form.MenuBar->HotEntry(), 0);
    QVERIFY(form.MenuBar->hasFocus());
    Press(Qt::Key_Return);
    QVERIFY(form.MenuBar->Popup());
    QCOMPARE(form.MenuBar->OpenEntry(), 0);
    // F10 in the drop-down closes everything and leaves the mode.
    Press(Qt::Key_F10);
    QTRY_VERIFY(!form.MenuBar->Popup());
    QVERIFY(!form.MenuBar->InMenuMode());
    QTRY_VERIFY(field->hasFocus());
    QVERIFY(form.Ran.empty());
}

void TestMenuKeyboard::choosingAnEntryEndsTheModeBeforeTheCommandRuns()
{
    CommandForm form;
    QLineEdit *field = AddField(form);
    ShowWithFocusInField(form, field);
    bool focusBackWhenRun = false;
    form.Open->OnExecute = [&](QObject *sender) {
        focusBackWhenRun = field->hasFocus() && !form.MenuBar->InMenuMode();
        form.Ran.push_back(sender);
    };
    QTest::keyClick(field, Qt::Key_F10);
    Press(Qt::Key_Down);
    QVERIFY(form.MenuBar->Popup());
    Press(Qt::Key_Return);
    QTRY_COMPARE(form.Ran, std::vector<QObject *>{form.Open});
    QVERIFY(focusBackWhenRun);
    QVERIFY(!form.MenuBar->Popup());
}

void TestMenuKeyboard::theHintFollowsTheHighlightedEntry()
{
    // A command put on the bar itself beside a title.
    CommandForm form(
        {QStringLiteral("File: OpenAction, QuitAction"), QStringLiteral("AboutAction")});
    QLineEdit *field = AddField(form);
    ShowWithFocusInField(form, field);
    Application->SetHint(QStringLiteral("before"));
    QTest::keyClick(field, Qt::Key_F10);
    // A title has no hint of its own, as under the pointer.
    QCOMPARE(Hint(), QString());
    Press(Qt::Key_Right);
    QCOMPARE(Hint(), QStringLiteral("About the program"));
    // The pointer, wherever it is, does not take the hint over while the keyboard is in the
    // menu.
    QCursor::setPos(form.mapToGlobal(QPoint(300, 200)));
    ProcessUntilIdle();
    QCOMPARE(Hint(), QStringLiteral("About the program"));
    Press(Qt::Key_Left);
    Press(Qt::Key_Down);
    QCOMPARE(Hint(), QStringLiteral("Open a file"));
    Press(Qt::Key_Down);
    QCOMPARE(Hint(), QStringLiteral("Leave the program"));
    // Enter on the command on the bar runs it and ends the mode.
    Press(Qt::Key_Escape);
    QTRY_VERIFY(!form.MenuBar->Popup());
    Press(Qt::Key_Right);
    Press(Qt::Key_Return);
    QCOMPARE(form.Ran, std::vector<QObject *>{form.About});
    QVERIFY(!form.MenuBar->InMenuMode());
}

void TestMenuKeyboard::keysStayWithTheMenuWhileItHasTheKeyboard()
{
    CommandForm form;
    // Esc and Right are shortcuts of commands here; in the menu they are the menu's keys.
    form.Open->SetShortCut(0x1B);
    form.About->SetShortCut(0x27);
    QLineEdit *field = AddField(form);
    ShowWithFocusInField(form, field);
    QTest::keyClick(field, Qt::Key_F10);
    Press(Qt::Key_Right);
    QCOMPARE(form.MenuBar->HotEntry(), 1);
    Press(Qt::Key_Escape);
    QVERIFY(!form.MenuBar->InMenuMode());
    QVERIFY(form.Ran.empty());
    // Outside the menu they are shortcuts again.
    Press(Qt::Key_Escape);
    QCOMPARE(form.Ran, std::vector<QObject *>{form.Open});
}

void TestMenuKeyboard::aClickElsewhereEndsTheMode()
{
    CommandForm form;
    QLineEdit *field = AddField(form);
    ShowWithFocusInField(form, field);
    QTest::keyClick(field, Qt::Key_F10);
    QVERIFY(form.MenuBar->InMenuMode());
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(!form.MenuBar->InMenuMode());
    QVERIFY(field->hasFocus());
    QCOMPARE(form.MenuBar->HotEntry(), -1);
}

void TestMenuKeyboard::noKeyboardModeUnderAModalWindow()
{
    CommandForm form;
    QLineEdit *field = AddField(form);
    ShowWithFocusInField(form, field);
    QWidget dialog(&form, Qt::Dialog);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    QTRY_VERIFY(QApplication::activeModalWidget() == &dialog);
    QTest::keyClick(field, Qt::Key_F10);
    QVERIFY(!form.MenuBar->InMenuMode());
}

void TestMenuKeyboard::expandingKeepsTheEntryUnderThePointer_data()
{
    QTest::addColumn<QString>("rarelyUsed");
    QTest::addColumn<int>("pointerRow");
    QTest::addColumn<int>("expectedEntry"); // index in the drop-down's list; -1: expand button
    QTest::addColumn<bool>("moves");
    // "Help" left out above "About": expanding puts it where "About" was.
    QTest::newRow("entry put in above") << "HelpAction" << 0 << 1 << true;
    QTest::newRow("entry put in below") << "AboutAction" << 0 << 0 << false;
    QTest::newRow("pointer on the expand button") << "HelpAction" << 1 << -1 << false;
}

void TestMenuKeyboard::expandingKeepsTheEntryUnderThePointer()
{
    QFETCH(QString, rarelyUsed);
    QFETCH(int, pointerRow);
    QFETCH(int, expectedEntry);
    QFETCH(bool, moves);
    CommandForm form;
    form.move(100, 100);
    TActionBars bars = form.Manager->ActionBars();
    bars.sessionCount = 3;
    bars.bars[0].hideUnused = true;
    for (TActionClientItem &title : bars.bars[0].items) {
        for (TActionClientItem &item : title.items) {
            const bool rare = item.action && item.action->objectName() == rarelyUsed;
            item.usageCount = rare ? 0 : 1;
            item.lastSession = rare ? 0 : 3;
        }
    }
    form.Manager->SetActionBars(bars);
    form.MenuBar->SetExpandDelay(0);
    form.MenuBar->SetExpandButtonDelay(0);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.MenuBar, Qt::LeftButton, {}, form.MenuBar->EntryRect(1).center());
    TActionPopup *popup = form.MenuBar->Popup();
    QVERIFY(popup);
    QVERIFY(!popup->Expanded());
    const QPoint pointer = popup->mapToGlobal(popup->RowRect(pointerRow).center());
    QTest::mouseMove(popup, popup->mapFromGlobal(pointer));
    const QPoint placeBefore = popup->pos();

    popup->Expand(); // as the expand delay does
    QVERIFY(popup->Expanded());
    const int row = popup->RowAt(popup->mapFromGlobal(pointer));
    // Where the expand button was, the rows are new: nothing to keep.
    if (expectedEntry >= 0) {
        QVERIFY(row >= 0);
        QCOMPARE(popup->RowPath(row), TItemPath({1, expectedEntry}));
        QCOMPARE(popup->Highlighted(), row);
    }
    QCOMPARE(popup->pos() != placeBefore, moves);
    QCOMPARE(popup->JoinsTitle(), !moves);
    // A click where the pointer rests picks the entry the user was pointing at.
    if (expectedEntry == 1) {
        QTest::mouseClick(popup, Qt::LeftButton, {}, popup->mapFromGlobal(pointer));
        QTRY_COMPARE(form.Ran, std::vector<QObject *>{form.About});
    }
    form.MenuBar->CloseMenus();
}

TESK_TEST_MAIN(TestMenuKeyboard)
#include "tst_menukeyboard.moc"
