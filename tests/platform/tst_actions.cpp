// Commands, the command manager's arrangement and dispatch, usage data and the image list.
#include "platform/customize/TCustomizeActionBars.h"
#include "support/ArrangementText.h"
#include "support/CommandForm.h"
#include "support/TestSupport.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <climits>
#include <memory>

namespace {

// Counts how many colourful pixels a picture has: greyed pictures have none.
int ColourfulPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel counts when it is not fully transparent and its largest colour channel
            // exceeds its smallest by more than 30. For example, (200, 30, 30) gives 200 - 30 =
            // 170 and counts, while any grey with equal channels gives 0 and does not.
            if (c.alpha() > 0 && std::max({c.red(), c.green(), c.blue()}) -
                                         std::min({c.red(), c.green(), c.blue()}) >
                                     30)
                ++count;
        }
    }
    return count;
}

} // namespace

// Qt Test runs each private slot as a test function. A slot ending in _data supplies the rows that
// its namesake reads with QFETCH, once per row.
class TestActions : public QObject
{
    Q_OBJECT

private slots:
    void updateRule_data();
    void updateRule();
    void execute_data();
    void execute();
    void handlerErrorReachesTheCaller();
    void customizeCommandServesItself();
    void changeSignalOnlyOnChange_data();
    void changeSignalOnlyOnChange();

    void designArrangement();
    void parseDesignItems_data();
    void parseDesignItems();
    void brokenDesignIsRejected_data();
    void brokenDesignIsRejected();
    void recordUsage_data();
    void recordUsage();
    void pickingAnEntryRecordsItsUse();
    void replacingTheArrangementRebuildsTheBars();
    void hiddenBarInArrangement();

    void shortCutRunsFirstMatchingCommand_data();
    void shortCutRunsFirstMatchingCommand();
    void shortCutOfDisabledCommandIsNotHandled();
    void managerGoneBeforeItsWindow();
    void idleRefreshesCommandsOfVisibleToolbars();
    void customisingModeShowsAllEnabledAndRunsNothing();

    void imageListLoadsPictures();
    void imageListRejectsMissingPicture();
    void imageListGreyedVariant();
    void imageListFitsAddedPictures();
};

// Each row gives whether a handler is set, the disable-if-no-handler rule, the state before Update
// and the state expected after it. The last two rows show that Update only ever disables a command
// and never turns a disabled one back on.
void TestActions::updateRule_data()
{
    QTest::addColumn<bool>("hasHandler");
    QTest::addColumn<bool>("disableIfNoHandler");
    QTest::addColumn<bool>("enabledBefore");
    QTest::addColumn<bool>("enabledAfter");
    QTest::newRow("no handler disables") << false << true << true << false;
    QTest::newRow("handler keeps enabled") << true << true << true << true;
    QTest::newRow("switched off keeps enabled") << false << false << true << true;
    QTest::newRow("disabled stays disabled") << false << true << false << false;
    QTest::newRow("never re-enables") << true << true << false << false;
}

void TestActions::updateRule()
{
    QFETCH(bool, hasHandler);
    QFETCH(bool, disableIfNoHandler);
    QFETCH(bool, enabledBefore);
    QFETCH(bool, enabledAfter);
    TAction action;
    if (hasHandler)
        action.OnExecute = [](QObject *) {};
    action.SetDisableIfNoHandler(disableIfNoHandler);
    action.SetEnabled(enabledBefore);
    action.Update();
    QCOMPARE(action.Enabled(), enabledAfter);
    // A second refresh must give the same state as the first, so repeated Update calls are stable.
    action.Update();
    QCOMPARE(action.Enabled(), enabledAfter);
}

// The "no handler: refreshed to disabled" row shows that Execute refreshes the command before
// running it, so an enabled command without a handler ends disabled and unhandled. With the rule
// off it stays enabled but still reports not handled.
void TestActions::execute_data()
{
    QTest::addColumn<bool>("hasHandler");
    QTest::addColumn<bool>("disableIfNoHandler");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<int>("runs");
    QTest::addColumn<bool>("enabledAfter");
    QTest::newRow("enabled with handler") << true << true << true << true << 1 << true;
    QTest::newRow("disabled with handler") << true << true << false << false << 0 << false;
    QTest::newRow("no handler: refreshed to disabled")
        << false << true << true << false << 0 << false;
    QTest::newRow("no handler, rule off: nothing handles")
        << false << false << true << false << 0 << true;
}

void TestActions::execute()
{
    QFETCH(bool, hasHandler);
    QFETCH(bool, disableIfNoHandler);
    QFETCH(bool, enabled);
    QFETCH(bool, handled);
    QFETCH(int, runs);
    QFETCH(bool, enabledAfter);
    TAction action;
    int ran = 0;
    QObject *sender = nullptr;
    if (hasHandler)
        action.OnExecute = [&](QObject *from) {
            ++ran;
            sender = from;
        };
    action.SetDisableIfNoHandler(disableIfNoHandler);
    action.SetEnabled(enabled);
    QCOMPARE(action.Execute(), handled);
    QCOMPARE(ran, runs);
    QCOMPARE(action.Enabled(), enabledAfter);
    // The handler receives the command itself as its sender.
    if (runs > 0)
        QCOMPARE(sender, &action);
}

void TestActions::handlerErrorReachesTheCaller()
{
    // The application's event delivery reports it; the command does not swallow it.
    TAction action;
    action.OnExecute = [](QObject *) { throw Exception(QStringLiteral("failed")); };
    // The check passes only if Execute lets the Exception escape to this caller.
    QVERIFY_THROWS_EXCEPTION(Exception, action.Execute());
}

// No OnExecute is set here, yet the command stays enabled through Update and Execute returns true,
// so it handles its own execution.
void TestActions::customizeCommandServesItself()
{
    TCustomizeActionBars command;
    // The value is set through the Qt property system and read back through the accessor, which
    // shows that both reach the same state.
    command.setProperty("stayOnTop", true);
    QVERIFY(command.StayOnTop());
    command.Update();
    QVERIFY(command.Enabled());
    QVERIFY(command.Execute());
    QVERIFY(command.Enabled());
}

// Each row names a Qt property of the command and a value that differs from its default.
void TestActions::changeSignalOnlyOnChange_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("caption") << QByteArray("caption") << QVariant(QStringLiteral("Other"));
    QTest::newRow("hint") << QByteArray("hint") << QVariant(QStringLiteral("Other hint"));
    QTest::newRow("image") << QByteArray("imageIndex") << QVariant(4);
    QTest::newRow("shortcut") << QByteArray("shortCut") << QVariant(0x70);
    QTest::newRow("enabled") << QByteArray("enabled") << QVariant(false);
    QTest::newRow("visible") << QByteArray("visible") << QVariant(false);
}

void TestActions::changeSignalOnlyOnChange()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    TAction action;
    QSignalSpy changed(&action, &TAction::Changed);
    // setProperty returns true only for a declared Q_PROPERTY, so this also checks the name.
    // Writing back the value just read must emit no Changed signal.
    QVERIFY(action.setProperty(property, action.property(property)));
    QCOMPARE(changed.count(), 0);
    // A real change emits exactly one Changed signal and stores the new value.
    QVERIFY(action.setProperty(property, value));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(action.property(property), value);
}

// The default CommandForm design has two bars, the menu bar first and the toolbar second. Describe
// writes a bar's entries separated by commas, with "-" for a separator and a title's entries in
// brackets after it.
void TestActions::designArrangement()
{
    CommandForm form;
    const TActionBars &bars = form.Manager->ActionBars();
    QCOMPARE(int(bars.bars.size()), 2);
    QCOMPARE(bars.bars[0].barName, QString("MenuBar"));
    QCOMPARE(bars.bars[0].caption, QString("Menu"));
    QCOMPARE(Describe(bars.bars[0].items),
             QString("File[OpenAction,-,QuitAction],Help[HelpAction,AboutAction]"));
    QCOMPARE(bars.bars[1].captionOptions, coNone);
    QCOMPARE(Describe(bars.bars[1].items), QString("OpenAction,-,HelpAction,QuitAction"));
    // A path holds one index per level. {0, 2} is the third entry under the first title: in
    // File[OpenAction,-,QuitAction], index 0 is OpenAction, 1 is the separator and 2 is
    // QuitAction.
    const TActionClientItem *quit = bars.bars[0].Find({0, 2});
    QVERIFY(quit);
    QCOMPARE(quit->action, form.Quit);
    QCOMPARE(quit->imageIndex, 1);
    QCOMPARE(quit->shortCut, quint16(scAlt | 0x73));
    QVERIFY(quit->caption.isEmpty());
    // The entry's own caption is empty, yet ShownCaption still yields the text "Quit".
    QCOMPARE(quit->ShownCaption(), QString("Quit"));
    for (const TActionBarItem &bar : bars.bars) {
        QVERIFY(bar.visible && bar.hideUnused && bar.autoHotKeys && bar.smallIcons);
    }
    // No saved arrangement was read: this is the first run, and no design copy is kept.
    QCOMPARE(form.Manager->SessionCount(), 1);
    QVERIFY(!form.Manager->DesignCopy());
    // The menu bar points back to its manager, and the manager uses the form's image list.
    QCOMPARE(form.MenuBar->ActionManager(), form.Manager);
    QCOMPARE(form.Manager->Images(), form.Images);
}

// A design line is either one entry or "Title: a, b", with entries separated by commas. Spaces
// around names are trimmed, "-" is a separator, and no lines give an empty list.
void TestActions::parseDesignItems_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("described");
    QTest::newRow("commands and separator")
        << QStringList{"OpenAction", "-", "QuitAction"} << "OpenAction,-,QuitAction";
    QTest::newRow("titles") << QStringList{"File: OpenAction", "More: HelpAction , - ,AboutAction"}
                            << "File[OpenAction],More[HelpAction,-,AboutAction]";
    QTest::newRow("spaces around names") << QStringList{"  OpenAction "} << "OpenAction";
    QTest::newRow("empty design") << QStringList{} << "";
}

void TestActions::parseDesignItems()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, described);
    CommandForm form;
    // The parser resolves each name through this lookup, so only commands that exist on the form
    // can be named.
    const auto find = [&](const QString &name) { return form.Manager->FindAction(name); };
    QCOMPARE(Describe(ParseDesignItems(lines, find)), described);
}

// Each row is a design that building the form must refuse. The rows cover an unknown name at the
// top level or under a title, an empty title, a title with no entries, and an empty entry between
// two commas.
void TestActions::brokenDesignIsRejected_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("unknown command") << QStringList{"OpenAction", "NoSuchAction"};
    QTest::newRow("unknown command in a title") << QStringList{"File: OpenAction, Nope"};
    QTest::newRow("empty title") << QStringList{": OpenAction"};
    QTest::newRow("title without entries") << QStringList{"File:"};
    QTest::newRow("empty entry") << QStringList{"File: OpenAction,,QuitAction"};
}

void TestActions::brokenDesignIsRejected()
{
    QFETCH(QStringList, lines);
    // The braces keep the form local to the checked statement, so its constructor is what must
    // throw.
    QVERIFY_THROWS_EXCEPTION(Exception, { CommandForm broken(lines); });
}

// UsageCountNeverHide marks an exempt entry whose count is left alone. INT_MAX stays INT_MAX
// instead of overflowing.
void TestActions::recordUsage_data()
{
    QTest::addColumn<int>("usageBefore");
    QTest::addColumn<int>("usageAfter");
    QTest::newRow("first use") << 0 << 1;
    QTest::newRow("another use") << 4 << 5;
    QTest::newRow("exempt stays exempt") << UsageCountNeverHide << UsageCountNeverHide;
    QTest::newRow("saturates") << INT_MAX << INT_MAX;
}

void TestActions::recordUsage()
{
    QFETCH(int, usageBefore);
    QFETCH(int, usageAfter);
    TActionBarItem bar;
    // The bar has two top entries, the second being a title with three entries, so the path {1, 2}
    // reaches that title's third entry.
    bar.items.resize(2);
    bar.items[1].caption = QStringLiteral("Title");
    bar.items[1].items.resize(3);
    TActionClientItem &entry = bar.items[1].items[2];
    entry.usageCount = usageBefore;
    bar.items[1].usageCount = usageBefore;
    // The use is recorded under session number 7, which becomes the entry's lastSession.
    RecordUsage(bar, {1, 2}, 7);
    QCOMPARE(entry.usageCount, usageAfter);
    QCOMPARE(entry.lastSession, 7);
    // The title above counts the use too; the neighbours do not.
    QCOMPARE(bar.items[1].usageCount, usageAfter);
    QCOMPARE(bar.items[1].lastSession, 7);
    QCOMPARE(bar.items[1].items[1].usageCount, 0);
    // The first top entry is untouched and keeps its default session of 0.
    QCOMPARE(bar.items[0].lastSession, 0);
    // A path that leads nowhere changes nothing.
    RecordUsage(bar, {1, 5}, 9);
    // A negative index is likewise ignored.
    RecordUsage(bar, {-1}, 9);
    QCOMPARE(bar.items[1].lastSession, 7);
}

void TestActions::pickingAnEntryRecordsItsUse()
{
    CommandForm form;
    // ExecuteItem runs the command behind the entry at that path on the given bar and records the
    // use. The session is 1 here because this is the form's first session.
    QVERIFY(form.Manager->ExecuteItem(*form.MenuBar, {0, 2}));
    QCOMPARE(form.Ran, std::vector<QObject *>{form.Quit});
    const TActionBarItem &menu = form.Manager->ActionBars().bars[0];
    QCOMPARE(menu.Find({0, 2})->usageCount, 1);
    QCOMPARE(menu.Find({0, 2})->lastSession, 1);
    // The File title above the entry counts the use as well.
    QCOMPARE(menu.Find({0})->usageCount, 1);
    // The toolbar's entry for the same command counts separately.
    const TActionBarItem &tools = form.Manager->ActionBars().bars[1];
    QCOMPARE(tools.Find({3})->usageCount, 0);
    // A command that cannot run is no use of its entry.
    QVERIFY(!form.Manager->ExecuteItem(*form.ToolBar, {2}));
    QCOMPARE(tools.Find({2})->usageCount, 0);
    // A separator or a path that leads nowhere runs nothing.
    QVERIFY(!form.Manager->ExecuteItem(*form.ToolBar, {1}));
    QVERIFY(!form.Manager->ExecuteItem(*form.MenuBar, {7, 0}));
    // Of all the attempts, only the Quit run reached a handler.
    QCOMPARE(form.Ran.size(), std::size_t(1));
}

void TestActions::replacingTheArrangementRebuildsTheBars()
{
    CommandForm form;
    QCOMPARE(form.ToolBar->EntryCount(), 4);
    // KeepDesignCopy is called before the change so that DesignCopy still holds the original
    // design afterwards.
    form.Manager->KeepDesignCopy();
    TActionBars changed = form.Manager->ActionBars();
    // This drops OpenAction and the separator from the toolbar, leaving HelpAction and QuitAction.
    changed.bars[1].items.erase(changed.bars[1].items.begin(), changed.bars[1].items.begin() + 2);
    form.Manager->SetActionBars(changed);
    QCOMPARE(form.ToolBar->EntryCount(), 2);
    QCOMPARE(form.ToolBar->EntryItem(0)->action, form.Help);
    QVERIFY(form.Manager->DesignCopy());
    QCOMPARE(Describe(form.Manager->DesignCopy()->bars[1].items),
             QString("OpenAction,-,HelpAction,QuitAction"));
    // Setting the kept copy back rebuilds the toolbar with its four original entries.
    form.Manager->SetActionBars(*form.Manager->DesignCopy());
    QCOMPARE(form.ToolBar->EntryCount(), 4);
}

void TestActions::hiddenBarInArrangement()
{
    CommandForm form;
    TActionBars changed = form.Manager->ActionBars();
    for (TActionBarItem &bar : changed.bars)
        bar.visible = false;
    form.Manager->SetActionBars(changed);
    QVERIFY(form.ToolBar->isHidden());
    // The menu bar cannot be hidden.
    QVERIFY(!form.MenuBar->isHidden());
    // Entries whose command is invisible are left out of the bar.
    form.Open->SetVisible(false);
    // There is no further SetActionBars call: the bar reacts to the command's own change. With
    // OpenAction left out, three of the four entries remain, and the separator comes first.
    QCOMPARE(form.ToolBar->EntryCount(), 3);
    QCOMPARE(form.ToolBar->EntryItem(0)->IsSeparator(), true);
}

// Key and modifiers are stored as plain ints. The Ctrl+Shift+O row shows that the modifiers must
// match exactly, not just include those of the shortcut.
void TestActions::shortCutRunsFirstMatchingCommand_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<QString>("ran");
    QTest::newRow("Ctrl+O") << int(Qt::Key_O) << int(Qt::ControlModifier) << true << "OpenAction";
    QTest::newRow("Alt+F4") << int(Qt::Key_F4) << int(Qt::AltModifier) << true << "QuitAction";
    QTest::newRow("plain O is none") << int(Qt::Key_O) << 0 << false << "";
    QTest::newRow("Ctrl+Shift+O is none")
        << int(Qt::Key_O) << int(Qt::ControlModifier | Qt::ShiftModifier) << false << "";
    QTest::newRow("F1: disabled help runs nothing") << int(Qt::Key_F1) << 0 << false << "";
    QTest::newRow("F2: the first of two commands") << int(Qt::Key_F2) << 0 << true << "AboutAction";
}

void TestActions::shortCutRunsFirstMatchingCommand()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, handled);
    QFETCH(QString, ran);
    CommandForm form;
    // Two commands share F2: the earlier one in command order takes it.
    form.About->SetShortCut(0x71);
    // The added command shares About's shortcut and records its runs in form.Ran, so the check can
    // tell which of the two ran.
    TAction *later = form.AddAction("LaterAction", "Later", "", -1, 0x71);
    later->OnExecute = [&](QObject *sender) { form.Ran.push_back(sender); };
    // IsShortCut runs the matching command for the key event and returns whether it was handled.
    const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(form.Manager->IsShortCut(event), handled);
    if (ran.isEmpty())
        QVERIFY(form.Ran.empty());
    else
        QCOMPARE(form.Ran, std::vector<QObject *>{form.Manager->FindAction(ran)});
}

void TestActions::shortCutOfDisabledCommandIsNotHandled()
{
    // The key goes on to the focused control when the matching command does not run, and a
    // later command with the same key is not tried.
    CommandForm form;
    // A second command also bound to Ctrl+O, which must never run.
    auto *later = form.AddAction("LaterAction", "Later", "", -1, scCtrl | 'O');
    int laterRuns = 0;
    later->OnExecute = [&](QObject *) { ++laterRuns; };
    form.Open->SetEnabled(false);
    // A focusable child stands in for the control that has the keyboard focus.
    auto *edit = new QWidget(&form);
    edit->setFocusPolicy(Qt::StrongFocus);
    int keysReachingControl = 0;
    // An event filter that counts O key presses reaching the control. It returns false so that
    // each event carries on to the control.
    class KeyCounter : public QObject
    {
    public:
        explicit KeyCounter(int &count) : count_(count) {}
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::KeyPress &&
                static_cast<QKeyEvent *>(event)->key() == Qt::Key_O)
                ++count_;
            return false;
        }
        int &count_;
    } counter(keysReachingControl);
    edit->installEventFilter(&counter);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::keyClick(edit, Qt::Key_O, Qt::ControlModifier);
    // The disabled OpenAction left the key unhandled, so it reached the control.
    QCOMPARE(keysReachingControl, 1);
    QCOMPARE(laterRuns, 0);
    QVERIFY(form.Ran.empty());
    form.Open->SetEnabled(true);
    QTest::keyClick(edit, Qt::Key_O, Qt::ControlModifier);
    // This time OpenAction ran and took the key, so the control's count does not rise.
    QCOMPARE(keysReachingControl, 1);
    QCOMPARE(form.Ran, std::vector<QObject *>{form.Open});
}

void TestActions::managerGoneBeforeItsWindow()
{
    CommandForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Only the manager is deleted. The form stays shown and must keep handling keys without it.
    delete form.Manager;
    form.Manager = nullptr;
    // The window no longer offers keys to the deleted manager.
    QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
    QVERIFY(form.Ran.empty());
}

void TestActions::idleRefreshesCommandsOfVisibleToolbars()
{
    // The first list is the menu design and the second the toolbar design.
    CommandForm form({"File: OpenAction, AboutAction"}, {"HelpAction", "QuitAction"});
    // Without a handler, About would be disabled by any refresh that reaches it.
    form.About->OnExecute = nullptr;
    // Before the first idle moment everything is enabled.
    QVERIFY(form.Help->Enabled() && form.About->Enabled());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Idle work runs now, refreshing the commands shown on visible toolbars.
    ProcessUntilIdle();
    QVERIFY(!form.Help->Enabled());
    // A command only on the menu is refreshed when it runs, not at idle.
    QVERIFY(form.About->Enabled());
    // Execute refreshes About first, finds no handler, and disables it.
    QVERIFY(!form.About->Execute());
    QVERIFY(!form.About->Enabled());

    // HelpAction is on a toolbar that is hidden before the first idle moment, so the idle refresh
    // leaves it enabled.
    CommandForm hidden({"File: OpenAction"}, {"HelpAction"});
    hidden.ToolBar->hide();
    hidden.show();
    QVERIFY(QTest::qWaitForWindowExposed(&hidden));
    ProcessUntilIdle();
    QVERIFY(hidden.Help->Enabled());
}

void TestActions::customisingModeShowsAllEnabledAndRunsNothing()
{
    CommandForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    ProcessUntilIdle();
    // QuitAction is disabled by hand, while HelpAction was disabled by the idle refresh just
    // before.
    form.Quit->SetEnabled(false);
    QVERIFY(!form.Help->Enabled());
    // While customising, every command of the manager shows as enabled.
    form.Manager->SetCustomizing(true);
    QVERIFY(form.Manager->Customizing());
    for (TAction *action : form.Manager->Actions())
        QVERIFY2(action->Enabled(), qPrintable(action->objectName()));
    // No route runs a command, and the idle refresh leaves them shown enabled.
    QVERIFY(!form.Open->Execute());
    QVERIFY(!form.Manager->ExecuteItem(*form.MenuBar, {0, 0}));
    QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
    ProcessUntilIdle();
    QVERIFY(form.Ran.empty());
    QVERIFY(form.Help->Enabled());
    // Customising records no use of the entry either.
    QCOMPARE(form.Manager->ActionBars().bars[0].Find({0, 0})->usageCount, 0);

    // Leaving customising mode puts each command back to the state it had before, including
    // QuitAction's state that was set by hand.
    form.Manager->SetCustomizing(false);
    QVERIFY(!form.Help->Enabled());
    QVERIFY(!form.Quit->Enabled());
    QVERIFY(form.Open->Enabled());
    QVERIFY(form.Open->Execute());
    QCOMPARE(form.Ran, std::vector<QObject *>{form.Open});
}

void TestActions::imageListLoadsPictures()
{
    TImageList images;
    QSignalSpy changed(&images, &TImageList::Changed);
    // Pictures are loaded from Qt resources. The whole list emits a single Changed signal, and
    // every picture comes out 16×16 with a disabled variant of the same size.
    images.SetPictures({":/images/image0.xpm", ":/images/image3.xpm"});
    QCOMPARE(changed.count(), 1);
    QCOMPARE(images.Count(), 2);
    for (int i = 0; i < images.Count(); ++i) {
        QCOMPARE(images.Pixmap(i).size(), QSize(16, 16));
        QCOMPARE(images.DisabledPixmap(i).size(), QSize(16, 16));
    }
    // An index below zero or past the end yields a null pixmap.
    QVERIFY(images.Pixmap(-1).isNull());
    QVERIFY(images.Pixmap(2).isNull());
    QVERIFY(images.DisabledPixmap(2).isNull());
}

void TestActions::imageListRejectsMissingPicture()
{
    TImageList images;
    images.SetPictures({":/images/image0.xpm"});
    // One missing resource makes the whole call throw EResNotFound.
    QVERIFY_THROWS_EXCEPTION(EResNotFound,
                             images.SetPictures({":/images/image1.xpm", ":/images/none.xpm"}));
    // The list is left as it was.
    QCOMPARE(images.Count(), 1);
    QCOMPARE(images.Pictures(), QStringList{":/images/image0.xpm"});
}

void TestActions::imageListGreyedVariant()
{
    // A transparent 16×16 picture with a red 8×8 square from (4, 4) to (11, 11), which makes 64
    // colourful pixels.
    QImage source(16, 16, QImage::Format_ARGB32);
    source.fill(Qt::transparent);
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 12; ++x)
            source.setPixelColor(x, y, QColor(200, 30, 30));
    TImageList images;
    // Add returns the new picture's index, which is 0 in an empty list.
    const int index = images.Add(QPixmap::fromImage(source));
    QCOMPARE(index, 0);
    const QImage normal = images.Pixmap(index).toImage();
    const QImage greyed = images.DisabledPixmap(index).toImage();
    QCOMPARE(ColourfulPixels(normal), 64);
    QCOMPARE(ColourfulPixels(greyed), 0);
    // Transparency is kept where it was.
    QCOMPARE(greyed.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(greyed.pixelColor(6, 6).alpha(), 255);
}

void TestActions::imageListFitsAddedPictures()
{
    TImageList images;
    // A 32×24 picture is fitted to the default 16×16, so its proportions are not kept.
    images.Add(QPixmap(32, 24));
    QCOMPARE(images.Pixmap(0).size(), QSize(16, 16));
    // After the width is set to 20, pictures loaded later are fitted to 20×16.
    images.SetWidth(20);
    images.SetPictures({":/images/image0.xpm"});
    QCOMPARE(images.Pixmap(0).size(), QSize(20, 16));
}

TESK_TEST_MAIN(TestActions)
#include "tst_actions.moc"
