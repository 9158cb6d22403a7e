// Usage data and the drop-downs that leave rarely used entries out: the priority schedule and
// its rule, the rows a drop-down shows, the expand button and the ways of expanding, and which
// picks count as a use.
#include "platform/actionbars/TActionPopup.h"
#include "platform/actions/PrioritySchedule.h"
#include "platform/customize/TCustomizeOptionsPage.h"
#include "support/CommandForm.h"
#include "support/TestSupport.h"
#include "ui/CustomizeTexts.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QTest>
#include <QVariantAnimation>
#include <climits>

namespace {

// A menu line for CommandForm: the title, then its entries in order, with "-" for a separator.
const QString FileMenu = QStringLiteral("File: OpenAction, -, QuitAction");
const QString HelpMenu = QStringLiteral("Help: HelpAction, AboutAction");
// The run the tests arrange in: an entry never picked (usage 0, last run 0) is 3 runs old here,
// which meets the schedule's 3 runs for 0 uses, while one picked in run 3 is 0 runs old and stays.
constexpr int ThirdRun = 3;

// Every entry of the arrangement as last picked in `session`, except those named in `rare`
// (never picked) and in `exempt` (usage count -1).
void SetUsage(std::vector<TActionClientItem> &items, int session, const QStringList &rare,
              const QStringList &exempt)
{
    for (TActionClientItem &item : items) {
        const QString name = item.action ? item.action->objectName() : QString();
        item.usageCount = 1;
        item.lastSession = session;
        if (rare.contains(name)) {
            item.usageCount = 0;
            item.lastSession = 0;
        }
        // Checked after the rare list, so a name in both keeps last run 0 but is never hidden,
        // which the "exempt entry stays" row relies on.
        if (exempt.contains(name))
            item.usageCount = UsageCountNeverHide;
        // Recurses into a title's entries so every level of the arrangement gets the same usage.
        SetUsage(item.items, session, rare, exempt);
    }
}

// Puts the form's arrangement into run `session` with the given usage.
void Arrange(CommandForm &form, const QStringList &rare, const QStringList &exempt = {},
             bool hideUnused = true, int session = ThirdRun)
{
    // The changes are made on this local copy and only reach the manager at SetActionBars below.
    TActionBars bars = form.Manager->ActionBars();
    // Makes `session` the current run, against which each entry's lastSession is measured.
    bars.sessionCount = session;
    for (TActionBarItem &bar : bars.bars) {
        // Per-bar switch: with it false nothing is left out, whatever the usage, as the "hiding
        // switched off" row shows.
        bar.hideUnused = hideUnused;
        SetUsage(bar.items, session, rare, exempt);
    }
    form.Manager->SetActionBars(bars);
}

// The rows as a drop-down shows them: command names, "-" for separators, ">>" for the expand
// button; "*" marks an entry shown only because the drop-down is expanded.
QString DescribeRows(const TActionPopup &popup)
{
    QStringList rows;
    for (int row = 0; row < popup.RowCount(); ++row) {
        const TActionClientItem *item = popup.RowItem(row);
        // The button row is named before its item is touched, so that row's item is never read for
        // a separator or an action.
        QString text = row == popup.ExpandButtonRow() ? QStringLiteral(">>")
                       : item->IsSeparator()          ? QStringLiteral("-")
                                                      : item->action->objectName();
        if (popup.IsUnusedRow(row))
            text += QLatin1Char('*');
        rows << text;
    }
    return rows.join(QLatin1Char(','));
}

// Clicks the centre of title number `title` on the menu bar and returns the drop-down the bar then
// holds; callers check it for null.
TActionPopup *OpenMenu(CommandForm &form, int title)
{
    TActionMainMenuBar *menu = form.MenuBar;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->EntryRect(title).center());
    return menu->Popup();
}

void CloseMenu(CommandForm &form)
{
    form.MenuBar->CloseMenus();
    // The bar forgets the expanded state once the closed menu has settled.
    QCoreApplication::processEvents();
}

// An entry with usage only, no action or caption: enough for IsRarelyUsed, which these rows are
// fed to directly.
TActionClientItem Entry(int usageCount, int lastSession)
{
    TActionClientItem item;
    item.usageCount = usageCount;
    item.lastSession = lastSession;
    return item;
}

// A separator marked by the caption "-" alone, with its usage left at the item's defaults.
TActionClientItem Separator()
{
    TActionClientItem item;
    item.caption = QStringLiteral("-");
    return item;
}

} // namespace

// Test cases fall in four groups: the priority schedule and the rarely-used rule, the rows a
// drop-down shows, the ways it expands, and which picks update usage. Each data slot feeds rows to
// the slot of the same name without the suffix.
class TestUsage : public QObject
{
    Q_OBJECT

private slots:
    void scheduleRows_data();
    void scheduleRows();
    void rarelyUsed_data();
    void rarelyUsed();
    void titleRule_data();
    void titleRule();

    void shownRows_data();
    void shownRows();
    void titlesAndToolbarLeaveNothingOut();
    void customisingShowsEverything();
    void dropDownsOfEveryBarFollowTheSwitch_data();
    void dropDownsOfEveryBarFollowTheSwitch();
    void dropDownsUnfoldWhileTheAnimationIsOn_data();
    void dropDownsUnfoldWhileTheAnimationIsOn();

    void expandByClick();
    void expandByRestingOnTheButton();
    void expandByDelay();
    void expandByKeyboard();
    void staysExpandedUntilTheMenuCloses();
    void allRarelyUsedDoesNotExpandTheOthers();
    void expandedRowsShowTheUnusedColour();

    void picksRecordUsage_data();
    void picksRecordUsage();
};

// Runs an entry may go unpicked, by its usage count: 0 or 1 uses give 3, 2 give 6, 3 give 9, 4 or
// 5 give 12, 6 to 8 give 17, 9 to 13 give 23, and 14 or more give 31. Both edges of each band are
// listed, with INT_MAX, which stays at 31, and -5, which gets the same 3 as 0.
void TestUsage::scheduleRows_data()
{
    QTest::addColumn<int>("usageCount");
    QTest::addColumn<int>("runs");
    const std::vector<std::pair<int, int>> rows = {
        {0, 3},  {1, 3},   {2, 6},   {3, 9},   {4, 12},  {5, 12},       {6, 17}, {8, 17},
        {9, 23}, {13, 23}, {14, 31}, {25, 31}, {26, 31}, {INT_MAX, 31}, {-5, 3}};
    for (const auto &[usage, runs] : rows)
        QTest::addRow("%d uses", usage) << usage << runs;
}

void TestUsage::scheduleRows()
{
    QFETCH(int, usageCount);
    QTEST(TPrioritySchedule::Default().RunsFor(usageCount), "runs");
}

// Rows trace the rule that an entry is rarely used once the current run minus its last run reaches
// the schedule's runs for its usage. Picked once in run 5 allows 3 runs, so run 7 (2 runs) keeps
// it and run 8 (3) flags it; 6 uses allow 17, so 20 - 4 = 16 keeps it and 20 - 3 = 17 flags it.
void TestUsage::rarelyUsed_data()
{
    QTest::addColumn<int>("usageCount");
    QTest::addColumn<int>("lastSession");
    QTest::addColumn<int>("sessionCount");
    QTest::addColumn<bool>("emptySchedule");
    QTest::addColumn<bool>("rarelyUsed");
    QTest::newRow("never picked, first run") << 0 << 0 << 1 << false << false;
    QTest::newRow("never picked, second run") << 0 << 0 << 2 << false << false;
    QTest::newRow("never picked, third run") << 0 << 0 << 3 << false << true;
    QTest::newRow("picked once in run 5, run 7") << 1 << 5 << 7 << false << false;
    QTest::newRow("picked once in run 5, run 8") << 1 << 5 << 8 << false << true;
    QTest::newRow("6 uses, 16 runs ago") << 6 << 4 << 20 << false << false;
    QTest::newRow("6 uses, 17 runs ago") << 6 << 3 << 20 << false << true;
    QTest::newRow("100 uses, 30 runs ago") << 100 << 0 << 30 << false << false;
    QTest::newRow("100 uses, 31 runs ago") << 100 << 0 << 31 << false << true;
    // UsageCountNeverHide is never rarely used, even 1000 runs on.
    QTest::newRow("exempt") << UsageCountNeverHide << 0 << 1000 << false << false;
    // A default-constructed schedule flags nothing, however old the entry.
    QTest::newRow("empty schedule") << 0 << 0 << 1000 << true << false;
    // A last run after the current one gives a negative age, which never counts as rarely used.
    QTest::newRow("last use in a later run") << 0 << 10 << 5 << false << false;
    // The difference does not fit in 32 bits.
    QTest::newRow("runs beyond int") << 0 << INT_MIN << INT_MAX << false << true;
    // The reverse, INT_MIN - INT_MAX, is a hugely negative age; it is expected not to wrap round
    // into a positive one.
    QTest::newRow("last use far ahead") << 0 << INT_MAX << INT_MIN << false << false;
}

void TestUsage::rarelyUsed()
{
    QFETCH(int, usageCount);
    QFETCH(int, lastSession);
    QFETCH(int, sessionCount);
    QFETCH(bool, emptySchedule);
    // The empty schedule is the default-constructed one; otherwise the default table checked above
    // is used.
    const TPrioritySchedule schedule =
        emptySchedule ? TPrioritySchedule() : TPrioritySchedule::Default();
    QTEST(IsRarelyUsed(Entry(usageCount, lastSession), sessionCount, schedule), "rarelyUsed");
}

// A title counts as rarely used only when every entry under it is. At run 10, entries last picked
// in run 0 are 10 runs old against 3 allowed, and entries from run 9 only 1. An exempt title is
// kept even when all its entries are rarely used.
void TestUsage::titleRule_data()
{
    QTest::addColumn<int>("titleUsage");
    QTest::addColumn<int>("firstLastSession");
    QTest::addColumn<int>("secondLastSession");
    QTest::addColumn<bool>("rarelyUsed");
    // Run 10; the title itself was picked in run 10, which does not matter.
    QTest::newRow("all entries rarely used") << 1 << 0 << 0 << true;
    QTest::newRow("one entry used") << 1 << 0 << 9 << false;
    QTest::newRow("all entries used") << 1 << 9 << 9 << false;
    QTest::newRow("exempt title") << UsageCountNeverHide << 0 << 0 << false;
}

void TestUsage::titleRule()
{
    QFETCH(int, titleUsage);
    QFETCH(int, firstLastSession);
    QFETCH(int, secondLastSession);
    // The title's own pick in run 10 would keep it if judged alone, so a true result can only come
    // from its entries.
    TActionClientItem title = Entry(titleUsage, 10);
    title.caption = QStringLiteral("Title");
    // A separator has no usage of its own and decides nothing.
    title.items = {Entry(0, firstLastSession), Separator(), Entry(0, secondLastSession)};
    QTEST(IsRarelyUsed(title, 10, TPrioritySchedule::Default()), "rarelyUsed");
}

// Each row gives the menu line, which entries are rare or exempt, the per-bar switch, and the rows
// expected before and after expanding. Left-out entries take an adjacent separator with them, so
// that no separator ends up first, last or doubled. The expand button ">>" closes a shortened list
// and goes away once the list is expanded, where separators shown only because of the expansion
// carry "*" too.
void TestUsage::shownRows_data()
{
    QTest::addColumn<QString>("menuLine");
    QTest::addColumn<QStringList>("rare");
    QTest::addColumn<QStringList>("exempt");
    QTest::addColumn<bool>("hideUnused");
    QTest::addColumn<QString>("shortened");
    QTest::addColumn<QString>("expanded");
    QTest::addColumn<bool>("opensExpanded");

    const QString five = QStringLiteral("File: OpenAction, -, QuitAction, -, AboutAction");
    QTest::newRow("nothing rarely used")
        << five << QStringList() << QStringList() << true << "OpenAction,-,QuitAction,-,AboutAction"
        << "OpenAction,-,QuitAction,-,AboutAction" << false;
    QTest::newRow("hiding switched off")
        << five << QStringList({"OpenAction", "QuitAction"}) << QStringList() << false
        << "OpenAction,-,QuitAction,-,AboutAction"
        << "OpenAction,-,QuitAction,-,AboutAction" << false;
    QTest::newRow("middle entry: no double separator")
        << five << QStringList({"QuitAction"}) << QStringList() << true
        << "OpenAction,-,AboutAction,>>"
        << "OpenAction,-,QuitAction*,-*,AboutAction" << false;
    QTest::newRow("first entry: no leading separator")
        << five << QStringList({"OpenAction"}) << QStringList() << true
        << "QuitAction,-,AboutAction,>>"
        << "OpenAction*,-*,QuitAction,-,AboutAction" << false;
    QTest::newRow("last entries: no trailing separator")
        << five << QStringList({"QuitAction", "AboutAction"}) << QStringList() << true
        << "OpenAction,>>"
        << "OpenAction,-*,QuitAction*,-*,AboutAction*" << false;
    // With every entry rarely used, a shortened list would be empty, so the drop-down opens
    // expanded and shows no button.
    QTest::newRow("all rarely used: opens expanded")
        << FileMenu << QStringList({"OpenAction", "QuitAction"}) << QStringList() << true
        << "OpenAction*,-*,QuitAction*"
        << "OpenAction*,-*,QuitAction*" << true;
    // OpenAction is both rare and exempt; the exemption wins and keeps it in the shortened list.
    QTest::newRow("exempt entry stays") << FileMenu << QStringList({"OpenAction", "QuitAction"})
                                        << QStringList({"OpenAction"}) << true << "OpenAction,>>"
                                        << "OpenAction,-*,QuitAction*" << false;
}

void TestUsage::shownRows()
{
    QFETCH(QString, menuLine);
    QFETCH(QStringList, rare);
    QFETCH(QStringList, exempt);
    QFETCH(bool, hideUnused);
    QFETCH(bool, opensExpanded);
    CommandForm form({menuLine});
    Arrange(form, rare, exempt, hideUnused);
    form.show();
    TActionPopup *popup = OpenMenu(form, 0);
    QVERIFY(popup);
    QCOMPARE(popup->Expanded(), opensExpanded);
    QTEST(DescribeRows(*popup), "shortened");
    popup->Expand();
    QTEST(DescribeRows(*popup), "expanded");
    // The pointer reaches every row where it is drawn.
    for (int row = 0; row < popup->RowCount(); ++row) {
        // Separators are left out of the hit test, but every row, separators included, must still
        // lie inside the menu's global rectangle.
        if (!popup->RowItem(row)->IsSeparator())
            QCOMPARE(popup->RowAt(popup->RowRect(row).center()), row);
        QVERIFY(popup->MenuRectGlobal().contains(popup->mapToGlobal(popup->RowRect(row).center())));
    }
}

// With all four actions rarely used, the menu bar still has both titles and the toolbar all four
// entries: leaving entries out only happens in drop-downs.
void TestUsage::titlesAndToolbarLeaveNothingOut()
{
    CommandForm form;
    Arrange(form, {"OpenAction", "QuitAction", "HelpAction", "AboutAction"});
    QCOMPARE(form.MenuBar->EntryCount(), 2);
    QCOMPARE(form.ToolBar->EntryCount(), 4);
}

// While customising, a drop-down shows every entry, QuitAction included, with no expand button;
// switched back, QuitAction is left out again.
void TestUsage::customisingShowsEverything()
{
    CommandForm form;
    Arrange(form, {"QuitAction"});
    form.show();
    form.Manager->SetCustomizing(true);
    {
        // Built directly for path {0}, the first title, with no parent; the block ends its life
        // before the second one is built.
        const TActionPopup popup(form.MenuBar, {0}, nullptr);
        QCOMPARE(DescribeRows(popup), "OpenAction,-,QuitAction");
    }
    form.Manager->SetCustomizing(false);
    const TActionPopup popup(form.MenuBar, {0}, nullptr);
    QCOMPARE(DescribeRows(popup), "OpenAction,>>");
}

// The options page's check box drives the hide switch for drop-downs on every bar: the toolbar's
// copy of the File title leaves QuitAction out or keeps it exactly as the menu bar's does.
void TestUsage::dropDownsOfEveryBarFollowTheSwitch_data()
{
    QTest::addColumn<bool>("toolBar");
    QTest::addColumn<bool>("switchedOn");
    QTest::addColumn<QString>("rows");
    QTest::newRow("menu bar, switch on") << false << true << "OpenAction,>>";
    QTest::newRow("menu bar, switch off") << false << false << "OpenAction,-,QuitAction";
    QTest::newRow("toolbar, switch on") << true << true << "OpenAction,>>";
    QTest::newRow("toolbar, switch off") << true << false << "OpenAction,-,QuitAction";
}

void TestUsage::dropDownsOfEveryBarFollowTheSwitch()
{
    QFETCH(bool, toolBar);
    QFETCH(bool, switchedOn);
    QFETCH(QString, rows);
    // A category put onto the toolbar: a title there with a drop-down of its own.
    CommandForm form(CommandForm::DefaultMenu(), {"OpenAction", FileMenu});
    Arrange(form, {"QuitAction"});
    form.show();
    TCustomizeOptionsPage page(*form.Manager, CustomizeDialogTexts());
    // Starts checked because Arrange switched hiding on for every bar; one click turns it off
    // through the page.
    auto *hideUnused = page.findChild<QCheckBox *>("hideUnusedCheck");
    QVERIFY(hideUnused->isChecked());
    if (!switchedOn)
        hideUnused->click();
    TCustomActionBar *bar = toolBar ? static_cast<TCustomActionBar *>(form.ToolBar)
                                    : static_cast<TCustomActionBar *>(form.MenuBar);
    // Path {1}: on the toolbar the File title comes after OpenAction, while on the menu bar it is
    // title 0.
    const TActionPopup popup(bar, {toolBar ? 1 : 0}, nullptr);
    QCOMPARE(DescribeRows(popup), rows);
}

void TestUsage::dropDownsUnfoldWhileTheAnimationIsOn_data()
{
    QTest::addColumn<bool>("animation");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
}

// With animation on, a drop-down grows from the top over MenuAnimationDuration. With it off, the
// drop-down opens at full height with no animation object under it.
void TestUsage::dropDownsUnfoldWhileTheAnimationIsOn()
{
    QFETCH(bool, animation);
    CommandForm form;
    TActionBars bars = form.Manager->ActionBars();
    bars.menuAnimation = animation;
    form.Manager->SetActionBars(bars);
    form.show();
    // The duration reads 150 even with the animation off, so the switch alone decides whether
    // anything unfolds.
    const int duration = form.MenuBar->MenuAnimationDuration();
    QCOMPARE(duration, 150);
    QElapsedTimer clock;
    clock.start();
    TActionPopup *popup = OpenMenu(form, 0);
    QVERIFY(popup);
    if (!animation) {
        QVERIFY(!popup->Unfolding());
        QCOMPARE(popup->ShownHeight(), popup->height());
        QVERIFY(popup->findChildren<QAbstractAnimation *>().isEmpty());
        CloseMenu(form);
        return;
    }
    QVERIFY(popup->Unfolding());
    int shown = popup->ShownHeight();
    QVERIFY(shown < popup->height());
    // It grows from the top and shows whole once the duration has passed, not before.
    while (popup->Unfolding() && clock.elapsed() < 5000) {
        QTest::qWait(5);
        QVERIFY(popup->ShownHeight() >= shown);
        shown = popup->ShownHeight();
        // Up to one frame of the animation clock may fall before this test's clock.
        if (shown == popup->height())
            QVERIFY2(clock.elapsed() >= duration - 16,
                     qPrintable(QString::number(clock.elapsed())));
    }
    QVERIFY(!popup->Unfolding());
    QCOMPARE(popup->ShownHeight(), popup->height());
    // Once the drop-down is whole, no clipping mask is left on it.
    QVERIFY(popup->mask().isEmpty());
    // Nothing keeps running once it has unfolded.
    QVERIFY(popup->findChildren<QAbstractAnimation *>().isEmpty());
    CloseMenu(form);
}

// An expand delay of 0 keeps the drop-down from expanding by itself (see expandByDelay), so only
// the click on ">>" can expand it.
void TestUsage::expandByClick()
{
    CommandForm form;
    Arrange(form, {"QuitAction"});
    form.MenuBar->SetExpandDelay(0);
    form.show();
    TActionPopup *popup = OpenMenu(form, 0);
    QVERIFY(popup);
    QCOMPARE(DescribeRows(*popup), "OpenAction,>>");
    const int heightBefore = popup->height();
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->RowRect(popup->ExpandButtonRow()).center());
    QVERIFY(popup->Expanded());
    // Expanding keeps the same drop-down open rather than replacing it, and the drop-down grows in
    // height.
    QCOMPARE(form.MenuBar->Popup(), popup);
    QVERIFY(popup->isVisible());
    QVERIFY(popup->height() > heightBefore);
    QCOMPARE(DescribeRows(*popup), "OpenAction,-*,QuitAction*");

    // Choosing the entry that was left out makes it a used one for the runs to come.
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->RowRect(2).center());
    // Row 2 of the expanded list is QuitAction; picking it runs Quit.
    QTRY_COMPARE(form.Ran, std::vector<QObject *>{form.Quit});
    // Path {0, 2} is QuitAction under title 0, now last picked in run 3.
    QCOMPARE(form.Manager->ActionBars().bars[0].Find({0, 2})->lastSession, ThirdRun);
    // Lets the closed menu settle, as CloseMenu does, before it is opened again.
    QCoreApplication::processEvents();
    popup = OpenMenu(form, 0);
    QVERIFY(popup);
    QVERIFY(!popup->Expanded());
    // Last picked in run 3 and judged in run 3, QuitAction is 0 runs old against 3 allowed, so the
    // menu opens complete with no button.
    QCOMPARE(DescribeRows(*popup), "OpenAction,-,QuitAction");
    CloseMenu(form);
}

// An expand-button delay of 1 makes resting the pointer on ">>" expand almost at once, and an
// expand delay of 0 rules out the drop-down expanding by itself.
void TestUsage::expandByRestingOnTheButton()
{
    CommandForm form;
    Arrange(form, {"QuitAction"});
    form.MenuBar->SetExpandDelay(0);
    form.MenuBar->SetExpandButtonDelay(1);
    form.show();
    TActionPopup *popup = OpenMenu(form, 0);
    QVERIFY(popup);
    // Resting on an entry is not resting on the button.
    QTest::mouseMove(popup, popup->RowRect(0).center());
    ProcessUntilIdle(50);
    QVERIFY(!popup->Expanded());
    // Nor is the keyboard's highlight on the button.
    QTest::keyClick(popup, Qt::Key_End);
    // End moves the keyboard highlight to the button, the last row.
    QCOMPARE(popup->Highlighted(), popup->ExpandButtonRow());
    ProcessUntilIdle(50);
    QVERIFY(!popup->Expanded());
    QTest::mouseMove(popup, popup->RowRect(popup->ExpandButtonRow()).center());
    QCOMPARE(popup->Highlighted(), popup->ExpandButtonRow());
    QTRY_VERIFY(popup->Expanded());
    // The expanded state is reported by the bar too, not only by this drop-down.
    QVERIFY(form.MenuBar->MenusExpanded());
    CloseMenu(form);
}

void TestUsage::expandByDelay()
{
    CommandForm form;
    Arrange(form, {"QuitAction"});
    form.MenuBar->SetExpandButtonDelay(0);
    form.MenuBar->SetExpandDelay(0);
    form.show();
    // A delay of 0 never expands by itself.
    TActionPopup *popup = OpenMenu(form, 0);
    QVERIFY(popup);
    ProcessUntilIdle(50);
    QVERIFY(!popup->Expanded());
    CloseMenu(form);

    // A delay of 5 expands the drop-down on its own, with no pointer or key involved.
    form.MenuBar->SetExpandDelay(5);
    popup = OpenMenu(form, 0);
    QVERIFY(popup);
    QTRY_VERIFY(popup->Expanded());
    QCOMPARE(DescribeRows(*popup), "OpenAction,-*,QuitAction*");
    CloseMenu(form);
}

void TestUsage::expandByKeyboard()
{
    CommandForm form({QStringLiteral("File: OpenAction, -, QuitAction, AboutAction")});
    Arrange(form, {"QuitAction"});
    form.MenuBar->SetExpandDelay(0);
    form.show();
    TActionPopup *popup = OpenMenu(form, 0);
    QVERIFY(popup);
    // Shortened rows: OpenAction at 0, the separator at 1, AboutAction at 2 and the button at 3.
    QCOMPARE(DescribeRows(*popup), "OpenAction,-,AboutAction,>>");
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Down);
    // Three presses of Down end on the button in row 3.
    QCOMPARE(popup->Highlighted(), popup->ExpandButtonRow());
    // Return on the button expands the list instead of running anything, as the empty Ran list
    // below shows.
    QTest::keyClick(popup, Qt::Key_Return);
    QVERIFY(popup->Expanded());
    QCOMPARE(DescribeRows(*popup), "OpenAction,-,QuitAction*,AboutAction");
    // The keyboard goes on at the first entry that was left out.
    QCOMPARE(popup->Highlighted(), 2);
    QVERIFY(form.Ran.empty());
    CloseMenu(form);
}

// After an explicit expand, moving to another title by key or pointer opens its drop-down expanded
// as well. Closing the menu resets this, so Help reopens shortened.
void TestUsage::staysExpandedUntilTheMenuCloses()
{
    CommandForm form;
    Arrange(form, {"QuitAction", "AboutAction"});
    form.MenuBar->SetExpandDelay(0);
    form.show();
    TActionPopup *file = OpenMenu(form, 0);
    QVERIFY(file);
    file->Expand();
    // Right moves to the next title: its drop-down opens expanded.
    QTest::keyClick(file, Qt::Key_Right);
    TActionPopup *help = form.MenuBar->Popup();
    QVERIFY(help && help != file);
    QVERIFY(help->Expanded());
    QCOMPARE(DescribeRows(*help), "HelpAction,AboutAction*");
    // So does one opened by the pointer passing over a title.
    form.MenuBar->PopupPointerMoved(form.MenuBar->mapToGlobal(form.MenuBar->EntryRect(0).center()));
    QVERIFY(form.MenuBar->Popup() && form.MenuBar->Popup()->Expanded());
    CloseMenu(form);
    help = OpenMenu(form, 1);
    QVERIFY(help);
    QVERIFY(!help->Expanded());
    QCOMPARE(DescribeRows(*help), "HelpAction,>>");
    CloseMenu(form);
}

// File has every entry rarely used, so it opens expanded by itself. That automatic expansion does
// not carry over: Help, reached by Right, opens shortened.
void TestUsage::allRarelyUsedDoesNotExpandTheOthers()
{
    CommandForm form;
    Arrange(form, {"OpenAction", "QuitAction", "AboutAction"});
    form.MenuBar->SetExpandDelay(0);
    form.show();
    TActionPopup *file = OpenMenu(form, 0);
    QVERIFY(file && file->Expanded());
    QTest::keyClick(file, Qt::Key_Right);
    TActionPopup *help = form.MenuBar->Popup();
    QVERIFY(help && help != file);
    QCOMPARE(DescribeRows(*help), "HelpAction,>>");
    CloseMenu(form);
}

// Entries shown only because of the expansion get the unused colour in the image column, rows 1
// and 2 here, while the used OpenAction in row 0 does not.
void TestUsage::expandedRowsShowTheUnusedColour()
{
    CommandForm form;
    Arrange(form, {"QuitAction"});
    form.MenuBar->SetExpandDelay(0);
    const QColor unused(250, 200, 100);
    form.MenuBar->SetUnusedColor(unused);
    // Pictures taken at once: the drop-downs open unfolded.
    form.MenuBar->SetMenuAnimationDuration(0);
    form.show();
    TActionPopup *popup = OpenMenu(form, 0);
    QVERIFY(popup);
    // The expand button's double chevron is drawn in the font colour.
    const QImage shortened = popup->grab().toImage();
    const QRect button = popup->RowRect(popup->ExpandButtonRow());
    int glyphPixels = 0;
    for (int x = button.left(); x <= button.right(); ++x) {
        for (int y = button.top(); y <= button.bottom(); ++y)
            glyphPixels += shortened.pixelColor(x, y) == form.MenuBar->ColorMap().fontColor;
    }
    // The check asks for at least 12 pixels in the font colour within the button's row.
    QVERIFY(glyphPixels >= 12);

    popup->Expand();
    const QImage expanded = popup->grab().toImage();
    // Inside the image column, clear of the picture: the column's last pixel column.
    const int columnX = form.Images->Width() + 8;
    const auto columnColour = [&](int row) {
        return expanded.pixelColor(columnX, popup->RowRect(row).top() + 1);
    };
    // Row 2 is QuitAction and row 1 the separator before it, both shown only because of the
    // expansion.
    QCOMPARE(columnColour(2), unused);
    QCOMPARE(columnColour(1), unused);
    QVERIFY(columnColour(0) != unused);
    CloseMenu(form);

    // With the near-white default the used entries' column still stands apart.
    form.MenuBar->SetUnusedColor(QColor(253, 252, 252));
    popup = OpenMenu(form, 0);
    QVERIFY(popup);
    popup->Expand();
    const QImage light = popup->grab().toImage();
    const QColor used = light.pixelColor(columnX, popup->RowRect(0).top() + 1);
    const QColor hidden = light.pixelColor(columnX, popup->RowRect(2).top() + 1);
    QCOMPARE(hidden, QColor(253, 252, 252));
    // The near-white unused colour must stand at least 20 lightness points above the used column's
    // colour, so the two can still be told apart.
    QVERIFY2(hidden.lightness() - used.lightness() >= 20,
             qPrintable(QStringLiteral("%1 vs %2").arg(used.name(), hidden.name())));
    CloseMenu(form);
}

// A toolbar click counts for the button only, a menu pick for both the entry and its title, and a
// keyboard shortcut for none of them.
void TestUsage::picksRecordUsage_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<int>("buttonUsage");
    QTest::addColumn<int>("entryUsage");
    QTest::addColumn<int>("titleUsage");
    QTest::newRow("toolbar button") << "button" << 1 << 0 << 0;
    QTest::newRow("menu entry") << "entry" << 0 << 1 << 1;
    QTest::newRow("shortcut") << "shortcut" << 0 << 0 << 0;
}

void TestUsage::picksRecordUsage()
{
    QFETCH(QString, route);
    CommandForm form;
    form.show();
    // Clicks are only sent once the window is exposed on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The current run, which a counted pick stores as lastSession.
    const int session = form.Manager->SessionCount();
    if (route == QLatin1String("button")) {
        QTest::mouseClick(form.ToolBar, Qt::LeftButton, {}, form.ToolBar->EntryRect(0).center());
    } else if (route == QLatin1String("entry")) {
        TActionPopup *popup = OpenMenu(form, 0);
        QVERIFY(popup);
        QTest::mouseClick(popup, Qt::LeftButton, {}, popup->RowRect(0).center());
    } else {
        // Ctrl+O reaches OpenAction through its shortcut alone, with no bar involved.
        QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
    }
    QTRY_COMPARE(form.Ran, std::vector<QObject *>{form.Open});
    const TActionBars &bars = form.Manager->ActionBars();
    // Path {0} on bar 1 is the toolbar's first button; {0, 0} on bar 0 is the first entry under
    // menu title 0, and {0} on bar 0 is that title.
    const TActionClientItem *button = bars.bars[1].Find({0});
    const TActionClientItem *entry = bars.bars[0].Find({0, 0});
    const TActionClientItem *title = bars.bars[0].Find({0});
    QTEST(button->usageCount, "buttonUsage");
    QTEST(entry->usageCount, "entryUsage");
    QTEST(title->usageCount, "titleUsage");
    // A counted item holds the current run as lastSession; one not counted stays at 0.
    QCOMPARE(button->lastSession, button->usageCount ? session : 0);
    QCOMPARE(entry->lastSession, entry->usageCount ? session : 0);
    QCOMPARE(title->lastSession, title->usageCount ? session : 0);
    // A greyed button is no pick.
    QTest::mouseClick(form.ToolBar, Qt::LeftButton, {}, form.ToolBar->EntryRect(2).center());
    QCoreApplication::processEvents();
    QCOMPARE(bars.bars[1].Find({2})->usageCount, 0);
}

TESK_TEST_MAIN(TestUsage)
#include "tst_usage.moc"
