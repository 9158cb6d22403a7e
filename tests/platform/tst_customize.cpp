// The customisation dialog, the customising mode of the bars and the changes dragging makes
// to the arrangement.
#include "platform/actionbars/TActionPopup.h"
#include "platform/actions/ArrangementEdit.h"
#include "platform/actions/TActionBarsFile.h"
#include "platform/customize/TCustomizeActionBars.h"
#include "platform/customize/TCustomizeDlg.h"
#include "platform/customize/TCustomizeDragList.h"
#include "platform/kernel/ScreenPlacement.h"
#include "support/ArrangementText.h"
#include "support/CommandForm.h"
#include "support/TestSupport.h"
#include "ui/CustomizeTexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDrag>
#include <QDropEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QWindow>
#include <memory>

namespace {

// The command window with categories and the customisation command, shown.
class CustomizeForm : public CommandForm
{
public:
    // Sets categories so the commands page has groups to list: Open and Quit under File, Help and
    // About under Help, and the customisation command alone under Tools. The commands page test
    // expects exactly these three category names, in that order. The window is shown at once, so a
    // test that needs it on screen only has to wait for it to be exposed.
    CustomizeForm()
    {
        Open->SetCategory(QStringLiteral("File"));
        Quit->SetCategory(QStringLiteral("File"));
        Help->SetCategory(QStringLiteral("Help"));
        About->SetCategory(QStringLiteral("Help"));
        // Built on the form's own manager, so opening the dialog turns customising on for that
        // manager. The texts give the dialog title and page names that the tests compare.
        Customize = new TCustomizeActionBars(Manager);
        Customize->SetTexts(CustomizeDialogTexts());
        Customize->setObjectName(QStringLiteral("CustomizeAction"));
        Customize->SetCategory(QStringLiteral("Tools"));
        Customize->SetCaption(QStringLiteral("Customize"));
        Customize->SetHint(QStringLiteral("Arrange the bars"));
        Customize->SetImageIndex(0);
        // On for every form here; one test turns it off before a second opening to check that the
        // flag is gone.
        Customize->SetStayOnTop(true);
        resize(600, 400);
        show();
    }

    // Null when Execute opened nothing. While a dialog is open, Execute returns false and leaves
    // it in place, so a second call gives back the same dialog.
    TCustomizeDlg *OpenDialog()
    {
        Customize->Execute();
        return Customize->CustomizeDlg();
    }

    // Clicks the menu bar's first title and waits for its drop-down; null when none opened.
    TActionPopup *OpenFirstDropDown()
    {
        // Clicks the centre of the first entry's rectangle, which on the menu bar is the File
        // title.
        QTest::mouseClick(MenuBar, Qt::LeftButton, {}, MenuBar->EntryRect(0).center());
        // qWaitFor runs the event loop until the popup exists or its timeout passes. The result is
        // not checked here; the caller checks the pointer this returns.
        QTest::qWaitFor([this] { return MenuBar->Popup() != nullptr; });
        return MenuBar->Popup();
    }

    // Looks up a dialog child by object name. Null both when no dialog is open and when no child
    // has that name, so a caller that dereferences the result must have opened the dialog first.
    template <class T> T *Find(const char *name) const
    {
        TCustomizeDlg *dialog = Customize->CustomizeDlg();
        return dialog ? dialog->findChild<T *>(QLatin1String(name)) : nullptr;
    }

    // The list row whose text is `text`.
    QListWidgetItem *Row(const char *list, const QString &text) const
    {
        // The list pointer is not checked, so the dialog must be open and the list must exist.
        // When several rows share the text, the first one is returned.
        const auto found = Find<QListWidget>(list)->findItems(text, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.front();
    }

    // Set once in the constructor; the tests reach the dialog only through it.
    TCustomizeActionBars *Customize = nullptr;
};

// The empty defaults suit kinds that need no name or source, such as a separator, or a command
// dropped from the dialog rather than from a bar.
TActionDragData Dragged(TDragKind kind, const QString &name = {}, const QString &bar = {},
                        const TItemPath &path = {})
{
    return TActionDragData{kind, name, bar, path};
}

// Sends a drag over `target` at `position` and drops it there, as a window system does;
// returns whether the drop was taken and with which action.
Qt::DropAction DragAndDrop(QWidget *target, const QMimeData &mime, const QPoint &position,
                           Qt::DropActions offered, TItemPath *markShown = nullptr)
{
    // All three events carry the same position, offered actions and mime data. If the enter event
    // is refused the drag stops there, because a window system sends no move or drop to a target
    // that refused the enter.
    QDragEnterEvent enter(position, offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return Qt::IgnoreAction;
    QDragMoveEvent move(position, offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    // The mark is read between the move and the drop, because the drop is expected to clear it.
    // Only action bars have a shown drop place, so other targets leave markShown untouched.
    if (auto *bar = qobject_cast<TCustomActionBar *>(target); bar && markShown)
        *markShown = bar->ShownDropPlace();
    QDropEvent drop(position, offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // The accepted action tells a copy from a move; tests compare it with what they offered.
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

// Puts the "Help" category into the "File" drop-down, as its fourth entry: a title there.
void NestHelpInFile(CustomizeForm &form)
{
    // Edits a copy of the arrangement and hands it back through SetActionBars, so the bars are
    // rebuilt from it. Path {0, 3} is inside the File title, after its three entries. The whole
    // Help category is copied there as a title with its two commands, and the top-level Help title
    // stays.
    TActionBars bars = form.Manager->ActionBars();
    QVERIFY(DropEntry(bars, Dragged(TDragKind::Category, "Help"), "MenuBar", {0, 3},
                      form.Manager->Actions()));
    form.Manager->SetActionBars(bars);
    QCOMPARE(DescribeBar(*form.Manager, "MenuBar"),
             QString("File[OpenAction,-,QuitAction,Help[HelpAction,AboutAction]],"
                     "Help[HelpAction,AboutAction]"));
}

// The data of the drags a bar starts, in order.
class DragRecorder
{
public:
    // The lambda is tied to context_, so Qt drops the connection when the recorder is destroyed,
    // even if the bar lives on.
    explicit DragRecorder(TCustomActionBar &bar)
    {
        QObject::connect(&bar, &TCustomActionBar::EntryDragStarted, &context_,
                         [this](const TActionDragData &data) { drags_.push_back(data); });
    }
    const std::vector<TActionDragData> &Drags() const { return drags_; }

private:
    QObject context_;
    std::vector<TActionDragData> drags_;
};

} // namespace

// Every test builds its own form. Dialogs are deleted on close, so init waits until any dialog
// from an earlier case is gone.
class TestCustomize : public QObject
{
    Q_OBJECT

private slots:
    void init();

    // Opening, placing and closing the dialog, and what customising does to running commands.
    void openingShowsNonModalToolWindowOnTopCentred();
    void placeClearOf_data();
    void placeClearOf();
    void dialogLeavesTheBarsOfASmallWindowInSight();
    void closingDestroysTheDialogAndTheNextOpeningMakesANewOne();
    void customisingBlocksEveryRouteAndRestoresEnabledStates();

    // The bars page: which bars are shown, resetting a bar, and caption options.
    void barsPageShowsAndHidesBars();
    void barShownOrHiddenFromOutsideStaysSo_data();
    void barShownOrHiddenFromOutsideStaysSo();
    void barsPageResetsToTheDesignCopy_data();
    void barsPageResetsToTheDesignCopy();
    void captionOptionsDecideWhatTheBarsShow_data();
    void captionOptionsDecideWhatTheBarsShow();

    // The commands page lists and their drag data, and the options page switches.
    void commandsPageListsCategoriesCommandsAndHints();
    void optionsPageSwitches();
    void resetUsageDataAfterTheQuestion_data();
    void resetUsageDataAfterTheQuestion();

    // Edits to the arrangement and the drag data's byte form, tested without any widgets.
    void arrangementEdits_data();
    void arrangementEdits();
    void newEntriesCountAsUsedNow();
    void dragDataRoundTripAndBrokenForms_data();
    void dragDataRoundTripAndBrokenForms();

    // Drags and drops on the bars and drop-downs themselves.
    void dropPlaceFollowsThePointer();
    void dropsFromTheDialogOntoTheBars_data();
    void dropsFromTheDialogOntoTheBars();
    void movingAndRemovingBarEntries();
    void barsTakeDropsOnlyWhileCustomising();
    void pressAndMoveOnABarStartsADragOnlyWhileCustomising();
    void entriesAreDraggedOutOfDropDowns();
    void titlesInDropDownsAreDragged();
    void nestedEntriesMoveOrGo_data();
    void nestedEntriesMoveOrGo();
};

// QTRY_VERIFY runs the event loop while it retries, so a dialog closed in the previous case can
// finish its deferred deletion before the check passes.
void TestCustomize::init()
{
    // Dialogs of an earlier case must not linger into the next.
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty() ||
                std::none_of(QApplication::topLevelWidgets().cbegin(),
                             QApplication::topLevelWidgets().cend(), [](const QWidget *widget) {
                                 return qobject_cast<const TCustomizeDlg *>(widget);
                             }));
}

// Each row gives the dialog size, the owner's frame, the bars' rectangle to keep clear and the
// expected place. In the first row the bars lie above the centre, so plain centring gives x =
// (1200 - 400) / 2 = 400 and y = (900 - 380) / 2 = 260.
void TestCustomize::placeClearOf_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("owner");
    QTest::addColumn<QRect>("keepClear");
    QTest::addColumn<QRect>("placed");
    const QRect screen(0, 0, 1280, 1024);
    QTest::newRow("large window: centred")
        << QSize(400, 380) << QRect(0, 0, 1200, 900) << QRect(5, 25, 1190, 60)
        << QRect(400, 260, 400, 380);
    // Horizontally centred on the owner: 10 + 300 - 286.5 = 23.5, expected as 23. The top sits at
    // the bars' bottom edge, 31 + 52 = 83.
    QTest::newRow("small window: just below the bars")
        << QSize(573, 473) << QRect(10, 10, 600, 400) << QRect(11, 31, 598, 52)
        << QRect(23, 83, 573, 473);
    // Below the bars there is no room, since 773 + 473 > 1024. The dialog goes to the right of the
    // owner at 100 + 600 = 700, and its bottom meets the screen's: 551 + 473 = 1024.
    QTest::newRow("window low on the screen: beside it")
        << QSize(573, 473) << QRect(100, 700, 600, 300) << QRect(101, 721, 598, 52)
        << QRect(700, 551 - 0, 573, 473);
    // The owner reaches the right edge (680 + 600 = 1280), so the dialog goes to its left at 680 -
    // 573 = 107, at the same height as in the row before.
    QTest::newRow("window at the right edge: left of it")
        << QSize(573, 473) << QRect(680, 700, 600, 300) << QRect(681, 721, 598, 52)
        << QRect(107, 551, 573, 473);
    // Nowhere clear (a screen smaller than both): the place that covers least of the bars.
    QTest::newRow("no room anywhere")
        << QSize(600, 500) << QRect(0, 0, 640, 480) << QRect(0, 20, 640, 50)
        << QRect(20, 0, 600, 500);
    Q_UNUSED(screen);
}

void TestCustomize::placeClearOf()
{
    QFETCH(QSize, size);
    QFETCH(QRect, owner);
    QFETCH(QRect, keepClear);
    QFETCH(QRect, placed);
    // Only the row tagged "no room anywhere" uses a 640x480 screen. There a 600x500 dialog cannot
    // fit, and the expected place is centred across, (640 - 600) / 2 = 20, at the top.
    const QRect available = QTest::currentDataTag() == QByteArray("no room anywhere")
                                ? QRect(0, 0, 640, 480)
                                : QRect(0, 0, 1280, 1024);
    const QRect got = PlaceClearOf(size, owner, keepClear, available);
    QCOMPARE(got, placed);
    // The result must lie inside the screen unless the size alone is bigger than the screen, as in
    // the 600x500 row, where 500 exceeds 480.
    QVERIFY(available.contains(got) || !available.contains(QRect(QPoint(), size)));
}

// The dialog is there to edit the bars: over a small main window it goes where they stay in
// sight, still on the screen.
void TestCustomize::dialogLeavesTheBarsOfASmallWindowInSight()
{
    CustomizeForm form;
    // Same owner frame as the small-window row of placeClearOf, here with real windows and frames.
    form.move(10, 10);
    form.resize(600, 400);
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    TCustomizeDlg *dialog = form.OpenDialog();
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    // Union of every bar widget in global coordinates: the area the dialog's frame must not touch.
    QRect bars;
    for (TActionBarView *bar : form.Manager->BarControls())
        bars = bars.united(QRect(bar->BarWidget()->mapToGlobal(QPoint()), bar->BarWidget()->size()));
    QVERIFY(!bars.isEmpty());
    QVERIFY2(!dialog->frameGeometry().intersects(bars),
             qPrintable(QString("dialog %1,%2 %3x%4 over bars ending at %5")
                            .arg(dialog->frameGeometry().x())
                            .arg(dialog->frameGeometry().y())
                            .arg(dialog->frameGeometry().width())
                            .arg(dialog->frameGeometry().height())
                            .arg(bars.bottom())));
    // Besides keeping the bars in sight, the whole frame must stay within the screen's available
    // area.
    QVERIFY(dialog->screen()->availableGeometry().contains(dialog->frameGeometry()));
    dialog->close();
}

void TestCustomize::openingShowsNonModalToolWindowOnTopCentred()
{
    CustomizeForm form;
    form.move(100, 80);
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    TCustomizeDlg *dialog = form.OpenDialog();
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    // The dialog works on the same manager as the command that opened it.
    QCOMPARE(dialog->ActionManager(), form.Manager);
    QCOMPARE(dialog->windowTitle(), QString("Настройка"));
    QVERIFY(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(dialog->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    // Parented to the main window, and deleted when it closes.
    QCOMPARE(dialog->parentWidget(), &form);
    QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
    // Not modal: the main window still takes input.
    QVERIFY(!dialog->isModal());
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(form.isEnabled());
    // Compares frame centres, so window frames count. Up to 2 pixels of difference is allowed for
    // the halving of odd sizes.
    const QPoint offset = dialog->frameGeometry().center() - form.frameGeometry().center();
    // Centred up to the rounding of odd sizes; moved down when centred it would cover the bars.
    QRect bars;
    for (TActionBarView *bar : form.Manager->BarControls())
        bars = bars.united(QRect(bar->BarWidget()->mapToGlobal(QPoint()), bar->BarWidget()->size()));
    // Across, it must be centred. Down, it is either centred or wholly below the bars, because
    // placement moves it down when centring would cover them.
    QVERIFY2(qAbs(offset.x()) <= 2 &&
                 (qAbs(offset.y()) <= 2 || dialog->frameGeometry().top() > bars.bottom()),
             qPrintable(QString("%1,%2").arg(offset.x()).arg(offset.y())));
    auto *pages = form.Find<QTabWidget>("pages");
    QVERIFY(pages);
    QCOMPARE(pages->count(), 3);
    QCOMPARE(pages->tabText(0), QString("Панели"));
    QCOMPARE(pages->tabText(1), QString("Команды"));
    QCOMPARE(pages->tabText(2), QString("Параметры"));
    QVERIFY(form.Manager->Customizing());
    // While it is open the command runs nothing more: the same dialog stays.
    QVERIFY(!form.Customize->Execute());
    QCOMPARE(form.Customize->CustomizeDlg(), dialog);

    // Without StayOnTop the dialog is an ordinary tool window of the main window.
    dialog->close();
    // CustomizeDlg turns null only once the closed dialog has been deleted, which needs the event
    // loop; hence the retrying check.
    QTRY_VERIFY(!form.Customize->CustomizeDlg());
    form.Customize->SetStayOnTop(false);
    dialog = form.OpenDialog();
    QVERIFY(!(dialog->windowFlags() & Qt::WindowStaysOnTopHint));
    dialog->close();
}

void TestCustomize::closingDestroysTheDialogAndTheNextOpeningMakesANewOne()
{
    CustomizeForm form;
    QPointer<TCustomizeDlg> first = form.OpenDialog();
    QVERIFY(first);
    // The close button ends customising at once, while the dialog itself goes only later.
    form.Find<QPushButton>("closeButton")->click();
    QVERIFY(!form.Manager->Customizing());
    QTRY_VERIFY(first.isNull());
    QVERIFY(!form.Customize->CustomizeDlg());

    QPointer<TCustomizeDlg> second = form.OpenDialog();
    QVERIFY(second);
    QVERIFY(second->isVisible());
    QVERIFY(form.Manager->Customizing());
    // Esc closes it as well.
    QTest::keyClick(second, Qt::Key_Escape);
    QTRY_VERIFY(second.isNull());
    QVERIFY(!form.Manager->Customizing());
}

void TestCustomize::customisingBlocksEveryRouteAndRestoresEnabledStates()
{
    CustomizeForm form;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Lets the idle refresh run first, so Help shows its disabled state before customising begins.
    ProcessUntilIdle();
    QVERIFY(!form.Help->Enabled());
    // Disabled by hand, so that the closing check can see this state return as well, not only the
    // idle refresh's.
    form.Quit->SetEnabled(false);
    QPointer<TCustomizeDlg> dialog = form.OpenDialog();
    // While customising, every command is shown enabled whatever its own state.
    for (TAction *action : form.Manager->Actions())
        QVERIFY2(action->Enabled(), qPrintable(action->objectName()));

    // The command itself, the shortcut, the toolbar button and the menu entry run nothing.
    QVERIFY(!form.Open->Execute());
    // Neither the shortcut, the toolbar click nor the menu click below runs anything; all of them
    // are checked together through form.Ran.
    QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
    QTest::mouseClick(form.ToolBar, Qt::LeftButton, {}, form.ToolBar->EntryRect(0).center());
    // A title still opens its drop-down, so its entries can be seen.
    TActionPopup *popup = form.OpenFirstDropDown();
    QVERIFY(popup);
    // The drop-down's first row is Open, the File entry at path {0, 0}.
    QCOMPARE(popup->RowItem(0)->action, form.Open);
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->RowRect(0).center());
    ProcessUntilIdle();
    QVERIFY(form.Ran.empty());
    // No use is counted either: the File entry {0, 0} and toolbar entry {0} are both Open, and
    // both stay at zero.
    QCOMPARE(form.Manager->ActionBars().bars[0].Find({0, 0})->usageCount, 0);
    QCOMPARE(form.Manager->ActionBars().bars[1].Find({0})->usageCount, 0);
    // The idle refresh leaves them shown enabled.
    QVERIFY(form.Help->Enabled());

    dialog->close();
    // Closing puts back each state: Help is disabled again by its refresh, Quit stays disabled as
    // set by hand, and Open is enabled.
    QVERIFY(!form.Help->Enabled());
    QVERIFY(!form.Quit->Enabled());
    QVERIFY(form.Open->Enabled());
    QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
    // After customising, the shortcut runs Open exactly once.
    QCOMPARE(form.Ran, std::vector<QObject *>{form.Open});
}

void TestCustomize::barsPageShowsAndHidesBars()
{
    CustomizeForm form;
    form.OpenDialog();
    auto *bars = form.Find<QListWidget>("barsList");
    // One row per bar, named by the bar's caption.
    QCOMPARE(bars->count(), 2);
    QListWidgetItem *menu = form.Row("barsList", "Menu");
    QListWidgetItem *tools = form.Row("barsList", "Tools");
    QVERIFY(menu && tools);
    QCOMPARE(menu->checkState(), Qt::Checked);
    QCOMPARE(tools->checkState(), Qt::Checked);
    // The menu bar's check box cannot be changed.
    QVERIFY(!(menu->flags() & Qt::ItemIsUserCheckable));
    QVERIFY(tools->flags() & Qt::ItemIsUserCheckable);

    // Unchecking hides the toolbar widget and clears its visible flag in the arrangement.
    tools->setCheckState(Qt::Unchecked);
    QVERIFY(form.ToolBar->isHidden());
    QVERIFY(!form.Manager->ActionBars().FindBar("ToolBar")->visible);
    // The menu bar row is not user checkable, and forcing it has no effect: the bar stays shown
    // and its flag stays set.
    menu->setCheckState(Qt::Unchecked);
    QVERIFY(!form.MenuBar->isHidden());
    QVERIFY(form.Manager->ActionBars().FindBar("MenuBar")->visible);
    tools->setCheckState(Qt::Checked);
    QVERIFY(!form.ToolBar->isHidden());
}

// Each row pairs the arrangement's visible flag with the opposite state that the window sets
// afterwards.
void TestCustomize::barShownOrHiddenFromOutsideStaysSo_data()
{
    QTest::addColumn<bool>("arranged");
    QTest::addColumn<bool>("shown");
    QTest::newRow("arranged shown, hidden by the window's settings") << true << false;
    QTest::newRow("arranged hidden, shown by the window's settings") << false << true;
}

void TestCustomize::barShownOrHiddenFromOutsideStaysSo()
{
    QFETCH(bool, arranged);
    QFETCH(bool, shown);
    const auto checkState = [](bool visible) { return visible ? Qt::Checked : Qt::Unchecked; };
    CustomizeForm form;
    TActionBars bars = form.Manager->ActionBars();
    bars.FindBar("ToolBar")->visible = arranged;
    form.Manager->SetActionBars(bars);
    // SetActionBars applies the arrangement's flag to the widget.
    QCOMPARE(form.ToolBar->isHidden(), !arranged);
    // The window's own settings have the last word, after the arrangement was read.
    form.ToolBar->setVisible(shown);
    // The arrangement follows the widget's state straight away.
    QCOMPARE(form.Manager->ActionBars().FindBar("ToolBar")->visible, shown);

    form.OpenDialog();
    QListWidgetItem *tools = form.Row("barsList", "Tools");
    QCOMPARE(tools->checkState(), checkState(shown));
    // Later edits rebuild the bars and leave the toolbar as it is.
    QVERIFY(form.MenuBar->DropOn(Dragged(TDragKind::Separator), {0}));
    QCOMPARE(form.ToolBar->isHidden(), !shown);
    // Changing a caption option also rebuilds, with the same outcome for the toolbar.
    emit form.Find<QComboBox>("captionOptionsCombo")->activated(coAll);
    QCOMPARE(form.ToolBar->isHidden(), !shown);
    // Shown or hidden again while the page is open: the check box follows at once.
    form.ToolBar->setVisible(!shown);
    QCOMPARE(tools->checkState(), checkState(!shown));
    tools->setCheckState(checkState(shown));
    QCOMPARE(form.ToolBar->isHidden(), !shown);
    form.Find<QPushButton>("closeButton")->click();

    // Kept through the file, and the bars built from it agree.
    const QByteArray bytes = TActionBarsFile::Write(
        form.Manager->ActionBars(), [](const TAction *action) { return action->objectName(); });
    const TActionBars read = TActionBarsFile::Read(
        bytes, [&form](const QString &name) { return form.Manager->FindAction(name); });
    QCOMPARE(read.FindBar("ToolBar")->visible, shown);
    // The widget is flipped before the read arrangement is applied, so the arrangement has to set
    // it back.
    form.ToolBar->setVisible(!shown);
    form.Manager->SetActionBars(read);
    QCOMPARE(form.ToolBar->isHidden(), !shown);
    // The menu bar stays in the arrangement whatever happens to it.
    form.MenuBar->setVisible(false);
    QVERIFY(form.Manager->ActionBars().FindBar("MenuBar")->visible);
}

void TestCustomize::barsPageResetsToTheDesignCopy_data()
{
    QTest::addColumn<bool>("designCopy");
    QTest::newRow("a saved arrangement was read") << true;
    QTest::newRow("none was read") << false;
}

void TestCustomize::barsPageResetsToTheDesignCopy()
{
    QFETCH(bool, designCopy);
    CustomizeForm form;
    // KeepDesignCopy records the arrangement as it stands now, before the changes below; that copy
    // is what the reset goes back to.
    if (designCopy)
        form.Manager->KeepDesignCopy();
    TActionBars changed = form.Manager->ActionBars();
    changed.sessionCount = 5;
    // Drops the toolbar's first two entries, Open and the separator, and changes its caption
    // option, visibility and the session count.
    changed.bars[1].items.erase(changed.bars[1].items.begin(), changed.bars[1].items.begin() + 2);
    changed.bars[1].captionOptions = coAll;
    changed.bars[1].visible = false;
    form.Manager->SetActionBars(changed);

    form.OpenDialog();
    auto *bars = form.Find<QListWidget>("barsList");
    auto *reset = form.Find<QPushButton>("resetBarButton");
    bars->setCurrentItem(form.Row("barsList", "Tools"));
    // The reset button is enabled only when a design copy exists.
    QCOMPARE(reset->isEnabled(), designCopy);
    if (!designCopy)
        return;
    reset->click();
    const TActionBarItem *tools = form.Manager->ActionBars().FindBar("ToolBar");
    QCOMPARE(Describe(tools->items), QString("OpenAction,-,HelpAction,QuitAction"));
    // Entries and caption option come back from the design copy.
    QCOMPARE(tools->captionOptions, coNone);
    // Whether it is shown is the check box's business; the entries count as used now.
    QVERIFY(!tools->visible);
    // The restored entries take lastSession from the current session count, 5, so they are not
    // hidden as unused.
    QCOMPARE(tools->items[0].lastSession, 5);
    // The toolbar widget is rebuilt with all four entries even though it stays hidden.
    QCOMPARE(form.ToolBar->EntryCount(), 4);
    // The other bar is untouched.
    QCOMPARE(DescribeBar(*form.Manager, "MenuBar"),
             QString("File[OpenAction,-,QuitAction],Help[HelpAction,AboutAction]"));
}

// Each row gives the caption option, the first entry's own showCaption flag, and whether its
// caption is expected. None never shows it, all always shows it, and selective follows the entry's
// flag.
void TestCustomize::captionOptionsDecideWhatTheBarsShow_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<bool>("showCaption");
    QTest::addColumn<bool>("captionShown");
    QTest::newRow("none") << int(coNone) << true << false;
    QTest::newRow("selective, entry selected") << int(coSelective) << true << true;
    QTest::newRow("selective, entry not selected") << int(coSelective) << false << false;
    QTest::newRow("all") << int(coAll) << false << true;
}

void TestCustomize::captionOptionsDecideWhatTheBarsShow()
{
    QFETCH(int, option);
    QFETCH(bool, showCaption);
    QFETCH(bool, captionShown);
    // A command on the menu bar too, so that both bars show a picture.
    CommandForm form({"OpenAction", "File: QuitAction"});
    TActionBars bars = form.Manager->ActionBars();
    // The flag goes on the first entry of each bar, the entry whose caption is checked.
    for (TActionBarItem &bar : bars.bars)
        bar.items[0].showCaption = showCaption;
    form.Manager->SetActionBars(bars);
    // Customising is switched on directly, and the dialog is built on the stack, so it goes at the
    // end of the test without the command.
    form.Manager->SetCustomizing(true);

    TCustomizeDlg dialog(*form.Manager, &form, true, CustomizeDialogTexts());
    auto *list = dialog.findChild<QListWidget *>("barsList");
    auto *combo = dialog.findChild<QComboBox *>("captionOptionsCombo");
    for (TCustomActionBar *bar : {static_cast<TCustomActionBar *>(form.ToolBar),
                                  static_cast<TCustomActionBar *>(form.MenuBar)}) {
        // Selects the bar's row by its caption; the combo then sets the option for that bar.
        list->setCurrentItem(list->findItems(bar->Caption(), Qt::MatchExactly).front());
        emit combo->activated(option);
        QCOMPARE(int(bar->Client()->captionOptions), option);
        QCOMPARE(bar->ShowsCaption(*bar->EntryItem(0)), captionShown);
    }
    // Images only: as wide as the picture's button; with the caption, wider.
    const int pictureOnly = form.Images->Width() + 7;
    QCOMPARE(form.ToolBar->EntryRect(0).width() > pictureOnly, captionShown);
    if (!captionShown)
        QCOMPARE(form.ToolBar->EntryRect(0).width(), pictureOnly);
    QCOMPARE(form.MenuBar->EntryRect(0).width() > form.Images->Width() + 6, captionShown);
    // A title without a picture always shows its caption.
    QVERIFY(form.MenuBar->ShowsCaption(*form.MenuBar->EntryItem(1)));
    QVERIFY(form.MenuBar->EntryRect(1).width() > 20);
    form.Manager->SetCustomizing(false);
}

void TestCustomize::commandsPageListsCategoriesCommandsAndHints()
{
    CustomizeForm form;
    form.OpenDialog();
    auto *categories = form.Find<TCustomizeDragList>("categoryList");
    auto *commands = form.Find<TCustomizeDragList>("commandList");
    auto *hint = form.Find<QLabel>("hintLabel");
    QStringList names;
    for (int row = 0; row < categories->count(); ++row)
        names << categories->item(row)->text();
    QCOMPARE(names, QStringList({"File", "Help", "Tools"}));

    // Row 1 is Help. The commands list follows the current category and ends with a separator row.
    categories->setCurrentRow(1);
    names.clear();
    for (int row = 0; row < commands->count(); ++row)
        names << commands->item(row)->text();
    QCOMPARE(names, QStringList({"Help", "About", "Новый разделитель"}));
    QVERIFY(!commands->item(0)->icon().isNull());
    // The first command becomes current, and the hint label shows its hint.
    QCOMPARE(commands->currentRow(), 0);
    QCOMPARE(hint->text(), QString("How to use it"));
    commands->setCurrentRow(1);
    QCOMPARE(hint->text(), QString("About the program"));

    // Each row carries what it puts on a bar.
    const auto command = TCustomizeDragList::RowData(commands->item(1));
    QVERIFY(command);
    QCOMPARE(int(command->kind), int(TDragKind::Command));
    QCOMPARE(command->name, QString("AboutAction"));
    const auto separator = TCustomizeDragList::RowData(commands->item(2));
    QCOMPARE(int(separator->kind), int(TDragKind::Separator));
    const auto category = TCustomizeDragList::RowData(categories->item(1));
    QCOMPARE(int(category->kind), int(TDragKind::Category));
    QCOMPARE(category->name, QString("Help"));
    // Dragging out of the list copies and offers the bars' type.
    std::unique_ptr<QMimeData> mime(commands->model()->mimeData({commands->model()->index(1, 0)}));
    QVERIFY(mime);
    QCOMPARE(TActionDragData::FromMimeData(mime.get())->name, QString("AboutAction"));
    // Only copy is offered, so dragging out of the dialog never removes its rows.
    QCOMPARE(commands->model()->supportedDragActions(), Qt::DropActions(Qt::CopyAction));
}

void TestCustomize::optionsPageSwitches()
{
    CustomizeForm form;
    form.OpenDialog();
    auto *hideUnused = form.Find<QCheckBox>("hideUnusedCheck");
    auto *largeIcons = form.Find<QCheckBox>("largeIconsCheck");
    auto *showHints = form.Find<QCheckBox>("showHintsCheck");
    auto *hintShortCuts = form.Find<QCheckBox>("hintShortCutsCheck");
    auto *animation = form.Find<QComboBox>("menuAnimationCombo");
    // Reads a copy of the named bar from the current arrangement on each call, so it sees every
    // change.
    const auto bar = [&](const char *name) { return *form.Manager->ActionBars().FindBar(name); };
    QVERIFY(hideUnused->isChecked());
    QVERIFY(!largeIcons->isChecked());
    QVERIFY(showHints->isChecked() && hintShortCuts->isChecked());
    // The animation combo starts at index 1, which the end of this test shows to mean animation
    // on.
    QCOMPARE(animation->currentIndex(), 1);

    // Hiding rarely used entries is the menu bar's switch.
    hideUnused->click();
    QVERIFY(!bar("MenuBar").hideUnused);
    QVERIFY(bar("ToolBar").hideUnused);

    // Large pictures: doubled on the toolbar, which grows to hold them; the menu bar stays.
    const int toolHeight = form.ToolBar->height();
    largeIcons->click();
    QVERIFY(!bar("ToolBar").smallIcons);
    QVERIFY(bar("MenuBar").smallIcons);
    QCOMPARE(form.ToolBar->ImageSize(), QSize(32, 32));
    QCOMPARE(form.MenuBar->ImageSize(), QSize(16, 16));
    // The toolbar entry grows with its picture, and the bar's height grows to hold it.
    QCOMPARE(form.ToolBar->EntryRect(0).size(), QSize(39, 38));
    QVERIFY(form.ToolBar->height() >= 38);
    largeIcons->click();
    QCOMPARE(form.ToolBar->ImageSize(), QSize(16, 16));
    QCOMPARE(form.ToolBar->height(), toolHeight);

    // Index 3 on the toolbar is Quit, whose hint by default ends with its shortcut.
    const int quit = 3;
    QCOMPARE(form.ToolBar->ToolTipText(quit), QString("Leave the program (Alt+F4)"));
    hintShortCuts->click();
    QVERIFY(!form.Manager->ActionBars().hintShortCuts);
    QCOMPARE(form.ToolBar->ToolTipText(quit), QString("Leave the program"));
    // With hints off the tooltip is empty, and the shortcut switch is disabled because it no
    // longer changes anything.
    showHints->click();
    QVERIFY(!form.Manager->ActionBars().showHints);
    QCOMPARE(form.ToolBar->ToolTipText(quit), QString());
    QVERIFY(!hintShortCuts->isEnabled());

    // Index 0 turns animation off and index 1 turns it back on.
    emit animation->activated(0);
    QVERIFY(!form.Manager->ActionBars().menuAnimation);
    emit animation->activated(1);
    QVERIFY(form.Manager->ActionBars().menuAnimation);
}

void TestCustomize::resetUsageDataAfterTheQuestion_data()
{
    // The button the recorder gives as the answer to the question box.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("reset");
    QTest::newRow("OK") << int(QMessageBox::Ok) << true;
    QTest::newRow("Cancel") << int(QMessageBox::Cancel) << false;
}

void TestCustomize::resetUsageDataAfterTheQuestion()
{
    QFETCH(int, answer);
    QFETCH(bool, reset);
    CustomizeForm form;
    TActionBars bars = form.Manager->ActionBars();
    bars.sessionCount = 7;
    // The Help drop-down's About entry is marked as never hidden; the reset still clears its
    // usage.
    bars.bars[0].items[1].items[1].usageCount = UsageCountNeverHide;
    form.Manager->SetActionBars(bars);
    // Runs Quit from the File drop-down and Open from the toolbar. The unchanged case below
    // expects 1 on each and 1 on the File title.
    QVERIFY(form.Manager->ExecuteItem(*form.MenuBar, {0, 2}));
    QVERIFY(form.Manager->ExecuteItem(*form.ToolBar, {0}));
    const TActionBars before = form.Manager->ActionBars();

    // Answers each message box with the row's button and keeps every request for the checks below.
    MessageRecorder recorder(static_cast<QMessageBox::StandardButton>(answer));
    form.OpenDialog();
    form.Find<QPushButton>("resetUsageButton")->click();
    QCOMPARE(recorder.Boxes().size(), std::size_t(1));
    const TMessageBoxRequest &question = recorder.Boxes().front();
    QCOMPARE(question.icon, QMessageBox::Question);
    QCOMPARE(question.buttons, QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(question.caption, QString("Настройка"));

    const TActionBars &after = form.Manager->ActionBars();
    // On Cancel the counts stay, and lastSession stays at 0, shown on the Help title's first
    // entry.
    if (!reset) {
        QCOMPARE(after.bars[0].Find({0, 2})->usageCount, 1);
        QCOMPARE(after.bars[0].Find({0})->usageCount, 1);
        QCOMPARE(after.bars[1].Find({0})->usageCount, 1);
        QCOMPARE(after.bars[0].Find({1, 0})->lastSession, 0);
        return;
    }
    // Every entry, titles and exempt ones included: no use, last seen in this run.
    for (const TItemPath &path :
         std::vector<TItemPath>{{0}, {0, 0}, {0, 1}, {0, 2}, {1}, {1, 0}, {1, 1}}) {
        QCOMPARE(after.bars[0].Find(path)->usageCount, 0);
        // Last seen in the current session, 7.
        QCOMPARE(after.bars[0].Find(path)->lastSession, 7);
    }
    // The toolbar's four entries are reset in the same way.
    for (int index = 0; index < 4; ++index) {
        QCOMPARE(after.bars[1].Find({index})->usageCount, 0);
        QCOMPARE(after.bars[1].Find({index})->lastSession, 7);
    }
    // The session count and the menu bar's structure are left as they were.
    QCOMPARE(after.sessionCount, before.sessionCount);
    QCOMPARE(Describe(after.bars[0].items), Describe(before.bars[0].items));
}

// Each edit is words separated by spaces: "move" with source bar, source path, target bar and
// target path; "remove" with bar and path; or "drop" with kind, name, bar and path. Paths are
// indices separated by commas.
void TestCustomize::arrangementEdits_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("tools");
    const QString menu = "File[OpenAction,-,QuitAction],Help[HelpAction,AboutAction]";
    const QString tools = "OpenAction,-,HelpAction,QuitAction";
    // Target indices count places in the bar before the entry leaves it. Open at 0 goes before
    // Quit, which was at 3, so it lands after Help.
    QTest::newRow("move right along the bar")
        << "move ToolBar 0 ToolBar 3" << true << menu << "-,HelpAction,OpenAction,QuitAction";
    QTest::newRow("move to the end")
        << "move ToolBar 0 ToolBar 4" << true << menu << "-,HelpAction,QuitAction,OpenAction";
    QTest::newRow("move left") << "move ToolBar 3 ToolBar 0" << true << menu
                               << "QuitAction,OpenAction,-,HelpAction";
    // Moving onto its own place, or just behind itself, changes nothing and reports false.
    QTest::newRow("move onto itself") << "move ToolBar 2 ToolBar 2" << false << menu << tools;
    QTest::newRow("move just behind itself")
        << "move ToolBar 2 ToolBar 3" << false << menu << tools;
    // Path 1 on the menu bar is between the File and Help titles.
    QTest::newRow("move to the other bar")
        << "move ToolBar 3 MenuBar 1" << true
        << "File[OpenAction,-,QuitAction],QuitAction,Help[HelpAction,AboutAction]"
        << "OpenAction,-,HelpAction";
    QTest::newRow("move into a drop-down")
        << "move ToolBar 2 MenuBar 0,1" << true
        << "File[OpenAction,HelpAction,-,QuitAction],Help[HelpAction,AboutAction]"
        << "OpenAction,-,QuitAction";
    // About leaves Help and goes to the top level at index 1, before the Help title.
    QTest::newRow("move out of a drop-down, before its title")
        << "move MenuBar 1,1 MenuBar 1" << true
        << "File[OpenAction,-,QuitAction],AboutAction,Help[HelpAction]" << tools;
    QTest::newRow("move between drop-downs")
        << "move MenuBar 0,2 MenuBar 1,0" << true
        << "File[OpenAction,-],Help[QuitAction,HelpAction,AboutAction]" << tools;
    // A title cannot go into its own drop-down.
    QTest::newRow("move a title into its own drop-down")
        << "move MenuBar 0 MenuBar 0,1" << false << menu << tools;
    // A path below a command is refused, since a command has no entries.
    QTest::newRow("move below a command") << "move ToolBar 0 ToolBar 3,0" << false << menu << tools;
    // Index 9 names nothing. The toolbar has four entries, so 4 is its end and 6 lies past it.
    QTest::newRow("move from nowhere") << "move ToolBar 9 ToolBar 0" << false << menu << tools;
    QTest::newRow("move past the end") << "move ToolBar 0 ToolBar 6" << false << menu << tools;
    QTest::newRow("move to an unknown bar") << "move ToolBar 0 Other 0" << false << menu << tools;
    QTest::newRow("remove") << "remove ToolBar 1" << true << menu
                            << "OpenAction,HelpAction,QuitAction";
    QTest::newRow("remove from a drop-down")
        << "remove MenuBar 0,0" << true << "File[-,QuitAction],Help[HelpAction,AboutAction]"
        << tools;
    QTest::newRow("remove a whole title")
        << "remove MenuBar 1" << true << "File[OpenAction,-,QuitAction]" << tools;
    QTest::newRow("remove nothing") << "remove ToolBar -1" << false << menu << tools;
    QTest::newRow("add a command") << "drop Command AboutAction ToolBar 1" << true << menu
                                   << "OpenAction,AboutAction,-,HelpAction,QuitAction";
    QTest::newRow("add a command to a drop-down")
        << "drop Command AboutAction MenuBar 0,3" << true
        << "File[OpenAction,-,QuitAction,AboutAction],Help[HelpAction,AboutAction]" << tools;
    // A category becomes a title holding copies of the category's commands.
    QTest::newRow("add a category as a menu")
        << "drop Category Help ToolBar 4" << true << menu
        << "OpenAction,-,HelpAction,QuitAction,Help[HelpAction,AboutAction]";
    QTest::newRow("add a separator")
        << "drop Separator - MenuBar 1" << true
        << "File[OpenAction,-,QuitAction],-,Help[HelpAction,AboutAction]" << tools;
    // An unknown command or category, or a category with an empty name, leaves both bars as they
    // were.
    QTest::newRow("add an unknown command")
        << "drop Command NoSuchAction ToolBar 0" << false << menu << tools;
    QTest::newRow("add an unknown category")
        << "drop Category Nothing ToolBar 0" << false << menu << tools;
    QTest::newRow("add an empty category") << "drop Category - ToolBar 0" << false << menu << tools;
}

void TestCustomize::arrangementEdits()
{
    QFETCH(QString, edit);
    QFETCH(bool, changed);
    QFETCH(QString, menu);
    QFETCH(QString, tools);
    CustomizeForm form;
    form.Customize->SetCategory(QString());
    // Parses "0,3" into {0, 3}; "-1" becomes {-1}.
    const auto path = [](const QString &text) {
        TItemPath result;
        for (const QString &index : text.split(','))
            result.push_back(index.toInt());
        return result;
    };
    const QStringList words = edit.split(' ');
    TActionBars bars = form.Manager->ActionBars();
    bool result = false;
    if (words[0] == "move") {
        result = MoveEntry(bars, words[1], path(words[2]), words[3], path(words[4]));
    } else if (words[0] == "remove") {
        result = RemoveEntry(bars, words[1], path(words[2]));
    } else {
        // Any kind word other than Command or Category is taken as a separator.
        const TDragKind kind = words[1] == "Command"    ? TDragKind::Command
                               : words[1] == "Category" ? TDragKind::Category
                                                        : TDragKind::Separator;
        // "-" stands for an empty name.
        const QString name = words[2] == "-" ? QString() : words[2];
        result =
            DropEntry(bars, Dragged(kind, name), words[3], path(words[4]), form.Manager->Actions());
    }
    QCOMPARE(result, changed);
    // Describe writes commands by object name, separators as "-", and titles with their entries in
    // brackets.
    QCOMPARE(Describe(bars.FindBar("MenuBar")->items), menu);
    QCOMPARE(Describe(bars.FindBar("ToolBar")->items), tools);
}

void TestCustomize::newEntriesCountAsUsedNow()
{
    // With hiding of rarely used entries on, a new entry must not vanish from its menu at
    // once because it was never picked.
    CustomizeForm form;
    TActionBars bars = form.Manager->ActionBars();
    bars.sessionCount = 9;
    QVERIFY(DropEntry(bars, Dragged(TDragKind::Category, "Help"), "MenuBar", {2},
                      form.Manager->Actions()));
    // Index 2 puts the new title after File and Help.
    const TActionClientItem &title = bars.bars[0].items[2];
    QCOMPARE(title.lastSession, 9);
    QCOMPARE(title.items.size(), std::size_t(2));
    for (const TActionClientItem &item : title.items) {
        // Title and entries all count as last seen in session 9, with no uses yet.
        QCOMPARE(item.lastSession, 9);
        QCOMPARE(item.usageCount, 0);
        // Each new entry takes its picture and shortcut from its command.
        QCOMPARE(item.imageIndex, item.action->ImageIndex());
        QCOMPARE(item.shortCut, item.action->ShortCut());
    }
    // A moved entry keeps its usage.
    bars.bars[1].items[0].usageCount = 4;
    bars.bars[1].items[0].lastSession = 3;
    QVERIFY(MoveEntry(bars, "ToolBar", {0}, "MenuBar", {0}));
    QCOMPARE(bars.bars[0].items[0].usageCount, 4);
    QCOMPARE(bars.bars[0].items[0].lastSession, 3);
}

void TestCustomize::dragDataRoundTripAndBrokenForms_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    // A valid encoding of a bar entry with a bar name and path, used whole and in broken forms.
    const QByteArray good = Dragged(TDragKind::BarEntry, "", "ToolBar", {1, 2}).Encode();
    QTest::newRow("whole") << good << true;
    QTest::newRow("empty") << QByteArray() << false;
    // A shortened encoding, and one with an extra zero byte, must both be refused, so Decode
    // requires the exact length.
    QTest::newRow("cut short") << good.left(good.size() - 2) << false;
    QTest::newRow("trailing bytes") << good + QByteArray(1, '\0') << false;
    // Each of these rows changes one byte of the valid encoding, and Decode must refuse both.
    QByteArray otherVersion = good;
    otherVersion[3] = 9;
    QTest::newRow("another version") << otherVersion << false;
    QByteArray badKind = good;
    badKind[7] = 7;
    QTest::newRow("unknown kind") << badKind << false;
    // Plain text is not an encoding at all.
    QTest::newRow("text") << QByteArray("OpenAction") << false;
}

void TestCustomize::dragDataRoundTripAndBrokenForms()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    const std::optional<TActionDragData> data = TActionDragData::Decode(bytes);
    QCOMPARE(data.has_value(), valid);
    if (!valid)
        return;
    QCOMPARE(int(data->kind), int(TDragKind::BarEntry));
    QCOMPARE(data->barName, QString("ToolBar"));
    QCOMPARE(data->path, TItemPath({1, 2}));
    // Round trip through mime data: the path comes back from a QMimeData, while a QMimeData
    // holding only text gives nothing.
    std::unique_ptr<QMimeData> mime(data->ToMimeData());
    QCOMPARE(TActionDragData::FromMimeData(mime.get())->path, TItemPath({1, 2}));
    QMimeData text;
    text.setText("OpenAction");
    QVERIFY(!TActionDragData::FromMimeData(&text));
}

void TestCustomize::dropPlaceFollowsThePointer()
{
    CustomizeForm form;
    const TActionToolBar *tools = form.ToolBar;
    const QRect open = tools->EntryRect(0);
    // The left part of the first button places before it, at {0}, and the right part places after
    // it, at {1}. Beyond the last of four entries, at index 3, gives the end, {4}.
    QCOMPARE(tools->DropPlaceAt(open.topLeft() + QPoint(2, 2)), TItemPath({0}));
    QCOMPARE(tools->DropPlaceAt(QPoint(open.right() - 2, open.center().y())), TItemPath({1}));
    QCOMPARE(tools->DropPlaceAt(QPoint(tools->EntryRect(3).right() + 30, 5)), TItemPath({4}));
    // A title: its outer quarters are between titles, its middle leads into its drop-down.
    const QRect help = form.MenuBar->EntryRect(1);
    QCOMPARE(form.MenuBar->DropPlaceAt(QPoint(help.left() + 1, 5)), TItemPath({1}));
    // The centre of the Help title leads to the end of its drop-down, {1, 2}, because Help has two
    // entries.
    QCOMPARE(form.MenuBar->DropPlaceAt(help.center()), TItemPath({1, 2}));
    QCOMPARE(form.MenuBar->DropPlaceAt(QPoint(help.right(), 5)), TItemPath({2}));
    // Entries left out of the bar keep their places in the arrangement.
    form.Open->SetVisible(false);
    QCOMPARE(tools->DropPlaceAt(tools->EntryRect(0).topLeft()), TItemPath({1}));
}

void TestCustomize::dropsFromTheDialogOntoTheBars_data()
{
    // Category index, a command row or -1 for the category itself, and the toolbar expected after
    // the drop.
    QTest::addColumn<int>("category");
    QTest::addColumn<int>("row"); // -1: the category itself
    QTest::addColumn<QString>("tools");
    QTest::newRow("a command") << 1 << 1 << "OpenAction,AboutAction,-,HelpAction,QuitAction";
    // Category 0 is File. Dropped whole, it becomes a title holding File's commands, without the
    // separator row.
    QTest::newRow("a category") << 0 << -1
                                << "OpenAction,File[OpenAction,QuitAction],-,HelpAction,QuitAction";
    // Row 2 of File is the separator row.
    QTest::newRow("a separator") << 0 << 2 << "OpenAction,-,-,HelpAction,QuitAction";
}

void TestCustomize::dropsFromTheDialogOntoTheBars()
{
    QFETCH(int, category);
    QFETCH(int, row);
    QFETCH(QString, tools);
    CustomizeForm form;
    form.OpenDialog();
    auto *categories = form.Find<TCustomizeDragList>("categoryList");
    auto *commands = form.Find<TCustomizeDragList>("commandList");
    categories->setCurrentRow(category);
    // Mime data comes from the list's model for that row, as a drag out of the list would carry.
    const QAbstractItemModel *model = row < 0 ? categories->model() : commands->model();
    std::unique_ptr<QMimeData> mime(model->mimeData({model->index(row < 0 ? category : row, 0)}));
    // Onto the right half of the first button: behind it.
    const QRect first = form.ToolBar->EntryRect(0);
    TItemPath mark;
    const Qt::DropAction action = DragAndDrop(
        form.ToolBar, *mime, QPoint(first.right() - 2, first.center().y()), Qt::CopyAction, &mark);
    QCOMPARE(action, Qt::CopyAction);
    QCOMPARE(mark, TItemPath({1}));
    // The drop clears the shown mark.
    QVERIFY(form.ToolBar->ShownDropPlace().empty());
    QCOMPARE(DescribeBar(*form.Manager, "ToolBar"), tools);
    // The toolbar widget is rebuilt with the new fifth entry.
    QCOMPARE(form.ToolBar->EntryCount(), 5);
}

void TestCustomize::movingAndRemovingBarEntries()
{
    CustomizeForm form;
    form.OpenDialog();
    // From the toolbar into the menu bar's "Help" drop-down.
    const TActionDragData quit = Dragged(TDragKind::BarEntry, {}, "ToolBar", {3});
    std::unique_ptr<QMimeData> mime(quit.ToMimeData());
    QCOMPARE(DragAndDrop(form.MenuBar, *mime, form.MenuBar->EntryRect(1).center(), Qt::MoveAction),
             Qt::MoveAction);
    QCOMPARE(DescribeBar(*form.Manager, "MenuBar"),
             QString("File[OpenAction,-,QuitAction],Help[HelpAction,AboutAction,QuitAction]"));
    QCOMPARE(DescribeBar(*form.Manager, "ToolBar"), QString("OpenAction,-,HelpAction"));
    // Let go where it was: taken, and nothing changes.
    const TActionDragData open = Dragged(TDragKind::BarEntry, {}, "ToolBar", {0});
    mime.reset(open.ToMimeData());
    QCOMPARE(DragAndDrop(form.ToolBar, *mime, form.ToolBar->EntryRect(0).center(), Qt::MoveAction),
             Qt::MoveAction);
    QCOMPARE(DescribeBar(*form.Manager, "ToolBar"), QString("OpenAction,-,HelpAction"));
    // Dragged off the bar: it goes.
    QVERIFY(form.ToolBar->EntryDraggedOff({1}));
    QCOMPARE(DescribeBar(*form.Manager, "ToolBar"), QString("OpenAction,HelpAction"));
    QCOMPARE(form.ToolBar->EntryCount(), 2);
    QVERIFY(!form.ToolBar->EntryDraggedOff({5}));
}

void TestCustomize::barsTakeDropsOnlyWhileCustomising()
{
    CustomizeForm form;
    const TActionDragData about = Dragged(TDragKind::Command, "AboutAction");
    std::unique_ptr<QMimeData> mime(about.ToMimeData());
    // The bars take no drops before the dialog is open.
    QCOMPARE(DragAndDrop(form.ToolBar, *mime, QPoint(2, 5), Qt::CopyAction), Qt::IgnoreAction);
    form.OpenDialog();
    // A new entry is copied, never moved.
    QCOMPARE(DragAndDrop(form.ToolBar, *mime, QPoint(2, 5), Qt::MoveAction), Qt::IgnoreAction);
    QMimeData text;
    text.setText("AboutAction");
    // Plain text is refused too, and the toolbar stays as it was.
    QCOMPARE(DragAndDrop(form.ToolBar, text, QPoint(2, 5), Qt::CopyAction), Qt::IgnoreAction);
    QCOMPARE(DescribeBar(*form.Manager, "ToolBar"), QString("OpenAction,-,HelpAction,QuitAction"));
    // Point (2, 5) lies in the left part of the first button, so About lands at {0}.
    QCOMPARE(DragAndDrop(form.ToolBar, *mime, QPoint(2, 5), Qt::CopyAction), Qt::CopyAction);
    QCOMPARE(DescribeBar(*form.Manager, "ToolBar"),
             QString("AboutAction,OpenAction,-,HelpAction,QuitAction"));
}

void TestCustomize::pressAndMoveOnABarStartsADragOnlyWhileCustomising()
{
    CustomizeForm form;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Catches every drag the toolbar starts, through its EntryDragStarted signal.
    const DragRecorder recorder(*form.ToolBar);
    // The centre of entry 3, Quit.
    const QPoint start = form.ToolBar->EntryRect(3).center();
    const auto pressAndMove = [&] {
        QTest::mousePress(form.ToolBar, Qt::LeftButton, {}, start);
        // QTest sends moves without buttons; a real move carries the held button.
        QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(0, 20)),
                         form.ToolBar->mapToGlobal(QPointF(start + QPoint(0, 20))), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.ToolBar, &move);
        QTest::mouseRelease(form.ToolBar, Qt::LeftButton, {}, start + QPoint(0, 20));
        ProcessUntilIdle();
    };
    // Not customising: no drag starts, the arrangement stays, and the release away from the press
    // runs nothing.
    pressAndMove();
    QVERIFY(recorder.Drags().empty());
    QCOMPARE(DescribeBar(*form.Manager, "ToolBar"), QString("OpenAction,-,HelpAction,QuitAction"));
    QVERIFY(form.Ran.empty());

    form.OpenDialog();
    pressAndMove();
    // While customising, one drag starts, carrying Quit's path {3}.
    QCOMPARE(recorder.Drags().size(), std::size_t(1));
    QCOMPARE(recorder.Drags().front().path, TItemPath({3}));
    // The drag object goes once the drag is over.
    QTRY_VERIFY(form.ToolBar->findChildren<QDrag *>().isEmpty());
    // Here the drag ends at once with nothing taking it while the button is still held, as
    // after Esc: the entry stays.
    QCOMPARE(DescribeBar(*form.Manager, "ToolBar"), QString("OpenAction,-,HelpAction,QuitAction"));
    QVERIFY(form.Ran.empty());
}

void TestCustomize::entriesAreDraggedOutOfDropDowns()
{
    CustomizeForm form;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const DragRecorder recorder(*form.MenuBar);
    form.OpenDialog();
    // While customising, a title opens its drop-down when let go.
    TActionPopup *popup = form.OpenFirstDropDown();
    QVERIFY(popup);
    // Watched so the test can see the drop-down closed and deleted.
    QPointer<TActionPopup> watched = popup;
    // Row 2 of File is Quit, at path {0, 2}.
    const QPoint start = popup->RowRect(2).center();
    QTest::mousePress(popup, Qt::LeftButton, {}, start);
    // A press alone starts no drag; only a move with the button held does.
    QVERIFY(recorder.Drags().empty());
    const QPoint moved = start + QPoint(30, 0);
    // A move of 30 pixels with the left button held, which QTest's own move would not carry.
    QMouseEvent move(QEvent::MouseMove, QPointF(moved), popup->mapToGlobal(QPointF(moved)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(popup, &move);
    // The drag carried the entry, and the drop-downs closed for it.
    QCOMPARE(recorder.Drags().size(), std::size_t(1));
    const TActionDragData &data = recorder.Drags().front();
    QCOMPARE(int(data.kind), int(TDragKind::BarEntry));
    QCOMPARE(data.barName, QString("MenuBar"));
    QCOMPARE(data.path, TItemPath({0, 2}));
    // The drop-downs close for the drag; the popup object is deleted once events have run.
    QTRY_VERIFY(watched.isNull());
    QVERIFY(form.MenuBar->findChildren<QDrag *>().isEmpty());
    // Released over the bar with the drag already finished.
    QTest::mouseRelease(form.MenuBar, Qt::LeftButton, {}, QPoint(5, 5));
    // Here nothing took it and the button was still down, as after Esc: the entry stays.
    QCOMPARE(DescribeBar(*form.Manager, "MenuBar"),
             QString("File[OpenAction,-,QuitAction],Help[HelpAction,AboutAction]"));
}

void TestCustomize::titlesInDropDownsAreDragged()
{
    CustomizeForm form;
    // Puts a Help title inside File at {0, 3} before the bars are shown.
    NestHelpInFile(form);
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const DragRecorder recorder(*form.MenuBar);
    form.OpenDialog();
    TActionPopup *popup = form.OpenFirstDropDown();
    QVERIFY(popup);
    // Input goes through the popup's window, so the window system delivery reaches whichever popup
    // is active.
    QWindow *window = popup->windowHandle();
    QVERIFY(window);
    // Resting on the title opens its drop-down, which then takes every press and move, as
    // the window system delivers them.
    const QPoint title = popup->RowRect(3).center();
    QTest::mouseMove(window, title);
    // Resting on the title opens its drop-down, which becomes the active popup and takes the
    // following press and move.
    QTRY_VERIFY(popup->SubMenu() && popup->SubMenu()->isVisible());
    QCOMPARE(QApplication::activePopupWidget(), popup->SubMenu());
    QTest::mousePress(window, Qt::LeftButton, {}, title);
    QTest::mouseMove(window, title + QPoint(30, 0));
    QCOMPARE(recorder.Drags().size(), std::size_t(1));
    // The drag carries the title's path in File, {0, 3}, although the nested drop-down took the
    // input.
    QCOMPARE(recorder.Drags().front().path, TItemPath({0, 3}));
    // Starting the drag closes every drop-down of the menu bar.
    QTRY_VERIFY(!form.MenuBar->Popup());
    // Released over the main window, outside every popup.
    QTest::mouseRelease(form.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
    // Let go while the button was down, as after Esc: the title stays where it was.
    QCOMPARE(DescribeBar(*form.Manager, "MenuBar"),
             QString("File[OpenAction,-,QuitAction,Help[HelpAction,AboutAction]],"
                     "Help[HelpAction,AboutAction]"));
}

void TestCustomize::nestedEntriesMoveOrGo_data()
{
    // The source path in the menu bar after NestHelpInFile, whether it is dropped behind the
    // toolbar's first button or dragged off, and the expected File contents and toolbar.
    QTest::addColumn<TItemPath>("from");
    QTest::addColumn<bool>("ontoToolBar"); // else dragged off into nowhere
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("tools");
    const QString tools = "OpenAction,-,HelpAction,QuitAction";
    // Quit from File at {0, 2} lands at toolbar {1}, leaving File with Open, the separator and the
    // nested Help title.
    QTest::newRow("drop-down entry onto the toolbar")
        << TItemPath{0, 2} << true << "OpenAction,-,Help[HelpAction,AboutAction]"
        << "OpenAction,QuitAction,-,HelpAction,QuitAction";
    // About from the nested Help drop-down moves to the toolbar, leaving Help with one entry.
    QTest::newRow("entry of a nested drop-down onto the toolbar")
        << TItemPath{0, 3, 1} << true << "OpenAction,-,QuitAction,Help[HelpAction]"
        << "OpenAction,AboutAction,-,HelpAction,QuitAction";
    // The nested title moves whole, with both of its entries.
    QTest::newRow("nested title onto the toolbar")
        << TItemPath{0, 3} << true << "OpenAction,-,QuitAction"
        << "OpenAction,Help[HelpAction,AboutAction],-,HelpAction,QuitAction";
    // Dragged off, an entry is only removed and the toolbar stays as it was.
    QTest::newRow("entry of a nested drop-down dragged off")
        << TItemPath{0, 3, 0} << false << "OpenAction,-,QuitAction,Help[AboutAction]" << tools;
    QTest::newRow("nested title dragged off")
        << TItemPath{0, 3} << false << "OpenAction,-,QuitAction" << tools;
}

void TestCustomize::nestedEntriesMoveOrGo()
{
    QFETCH(TItemPath, from);
    QFETCH(bool, ontoToolBar);
    QFETCH(QString, file);
    QFETCH(QString, tools);
    CustomizeForm form;
    NestHelpInFile(form);
    form.OpenDialog();
    // Dropped on the right half of the toolbar's first button, so the moved entry goes behind it,
    // at {1}.
    if (ontoToolBar) {
        // Onto the right half of the toolbar's first button: behind it.
        const std::unique_ptr<QMimeData> mime(
            Dragged(TDragKind::BarEntry, {}, "MenuBar", from).ToMimeData());
        const QRect first = form.ToolBar->EntryRect(0);
        QCOMPARE(DragAndDrop(form.ToolBar, *mime, QPoint(first.right() - 2, first.center().y()),
                             Qt::MoveAction),
                 Qt::MoveAction);
    } else {
        // Dragging off must report true, because every path in the rows names an entry.
        QVERIFY(form.MenuBar->EntryDraggedOff(from));
    }
    // In every row only File changes; the top-level Help title keeps both its entries.
    QCOMPARE(DescribeBar(*form.Manager, "MenuBar"),
             QString("File[%1],Help[HelpAction,AboutAction]").arg(file));
    QCOMPARE(DescribeBar(*form.Manager, "ToolBar"), tools);
}

TESK_TEST_MAIN(TestCustomize)
#include "tst_customize.moc"
