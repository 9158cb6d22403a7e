// What assistive technology sees of the painted bars: the menu bar, its drop-downs and the
// toolbar as a tree of entries with roles, captions, hints, shortcuts, states and actions.
// (Without a platform bridge Qt delivers no accessibility events: that the focus reaches a
// screen reader is shown over AT-SPI by the end-to-end test.)
#include "platform/actionbars/TAccessibleEntry.h"
#include "platform/actionbars/TActionPopup.h"
#include "support/CommandForm.h"
#include "support/TestSupport.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QTest>

namespace {

// Role, name, shortcut and state of an entry in one line: "MenuItem Help F1 disabled".
QString Describe(QAccessibleInterface *entry)
{
    if (!entry)
        return QStringLiteral("none");
    static const QHash<QAccessible::Role, QString> roles{
        {QAccessible::MenuItem, "MenuItem"},     {QAccessible::Separator, "Separator"},
        {QAccessible::PushButton, "PushButton"}, {QAccessible::ButtonMenu, "ButtonMenu"},
        {QAccessible::PopupMenu, "PopupMenu"},   {QAccessible::MenuBar, "MenuBar"},
        {QAccessible::ToolBar, "ToolBar"}};
    QStringList parts{roles.value(entry->role(), QStringLiteral("?"))};
    const QString name = entry->text(QAccessible::Name);
    if (!name.isEmpty())
        parts << name;
    const QString shortCut = entry->text(QAccessible::Accelerator);
    if (!shortCut.isEmpty())
        parts << shortCut;
    const QAccessible::State state = entry->state();
    if (state.disabled)
        parts << QStringLiteral("disabled");
    if (state.expandable)
        parts << (state.expanded ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
    if (state.focused)
        parts << QStringLiteral("focused");
    return parts.join(QLatin1Char(' '));
}

QString DescribeChildren(QAccessibleInterface *list)
{
    QStringList children;
    for (int i = 0; i < list->childCount(); ++i)
        children << Describe(list->child(i));
    return children.join(QStringLiteral(" | "));
}

QAccessibleInterface *Of(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

} // namespace

class TestBarAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void barsShowTheirEntries_data();
    void barsShowTheirEntries();
    void anOpenDropDownIsItsTitlesChild();
    void greyedEntryKeepsItsShortCutForTheReader();
    void actionsPressAndOpen();
    void keyboardHighlightIsTheFocus();
    void entriesGoneAreInvalid();
};

void TestBarAccessibility::barsShowTheirEntries_data()
{
    QTest::addColumn<QString>("bar");
    QTest::addColumn<QString>("described");
    QTest::addColumn<QString>("children");
    QTest::newRow("menu bar") << "MenuBar"
                              << "MenuBar Menu"
                              << "MenuItem File collapsed | MenuItem Help collapsed";
    QTest::newRow("toolbar") << "ToolBar"
                             << "ToolBar Tools"
                             << "PushButton Open Ctrl+O | Separator | PushButton Help F1 | "
                                "PushButton Quit Alt+F4";
}

void TestBarAccessibility::barsShowTheirEntries()
{
    QFETCH(QString, bar);
    QFETCH(QString, described);
    QFETCH(QString, children);
    CommandForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QAccessibleInterface *iface = Of(form.findChild<QWidget *>(bar));
    QVERIFY(iface && iface->isValid());
    QCOMPARE(Describe(iface), described);
    QCOMPARE(DescribeChildren(iface), children);
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface *child = iface->child(i);
        QCOMPARE(child->parent(), iface);
        QCOMPARE(iface->indexOfChild(child), i);
        // Asked for at its place on the screen, the bar names the same entry.
        QCOMPARE(iface->childAt(child->rect().center().x(), child->rect().center().y()), child);
        QVERIFY(iface->rect().contains(child->rect()));
    }
    // A button's description is its command's hint.
    if (bar == QLatin1String("ToolBar"))
        QCOMPARE(iface->child(0)->text(QAccessible::Description), QStringLiteral("Open a file"));
}

void TestBarAccessibility::anOpenDropDownIsItsTitlesChild()
{
    CommandForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QAccessibleInterface *bar = Of(form.MenuBar);
    QAccessibleInterface *title = bar->child(0);
    QCOMPARE(title->childCount(), 0);
    QTest::mouseClick(form.MenuBar, Qt::LeftButton, {}, form.MenuBar->EntryRect(0).center());
    TActionPopup *popup = form.MenuBar->Popup();
    QVERIFY(popup);
    QCOMPARE(Describe(title), QStringLiteral("MenuItem File expanded"));
    QCOMPARE(title->childCount(), 1);
    QAccessibleInterface *menu = title->child(0);
    QCOMPARE(menu, Of(popup));
    QCOMPARE(menu->parent(), title);
    QCOMPARE(Describe(menu), QStringLiteral("PopupMenu File"));
    QCOMPARE(DescribeChildren(menu),
             QStringLiteral("MenuItem Open Ctrl+O | Separator | MenuItem Quit Alt+F4"));
    QCOMPARE(menu->child(2)->text(QAccessible::Description), QStringLiteral("Leave the program"));
    form.MenuBar->CloseMenus();
    QTRY_VERIFY(!form.MenuBar->Popup());
    QCOMPARE(Describe(title), QStringLiteral("MenuItem File collapsed"));
    QCOMPARE(title->childCount(), 0);
}

void TestBarAccessibility::greyedEntryKeepsItsShortCutForTheReader()
{
    CommandForm form;
    form.Help->SetEnabled(false);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.MenuBar->PickEntry(1);
    QVERIFY(form.MenuBar->Popup());
    QAccessibleInterface *help = Of(form.MenuBar->Popup())->child(0);
    // Highlighted first, as the keyboard opened it.
    QCOMPARE(Describe(help), QStringLiteral("MenuItem Help F1 disabled focused"));
    // AT-SPI reads the shortcut from the first action's key binding: there must be one, in
    // the form "mnemonic;path;accelerator".
    QAccessibleActionInterface *actions = help->actionInterface();
    QVERIFY(actions);
    QCOMPARE(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    QCOMPARE(actions->keyBindingsForAction(QAccessibleActionInterface::pressAction())
                 .join(QLatin1Char(';')),
             QStringLiteral(";;F1"));
    // Pressed, it does nothing, and the drop-down stays open.
    actions->doAction(QAccessibleActionInterface::pressAction());
    ProcessUntilIdle();
    QVERIFY(form.MenuBar->Popup());
    QVERIFY(form.Ran.empty());
    form.MenuBar->CloseMenus();
}

void TestBarAccessibility::actionsPressAndOpen()
{
    CommandForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // A title opens its drop-down.
    QAccessibleInterface *title = Of(form.MenuBar)->child(0);
    QCOMPARE(title->actionInterface()->actionNames(),
             QStringList({QAccessibleActionInterface::pressAction(),
                          QAccessibleActionInterface::showMenuAction()}));
    title->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    QVERIFY(form.MenuBar->Popup());
    QCOMPARE(form.MenuBar->OpenEntry(), 0);
    // An entry in it runs its command, as a click does.
    Of(form.MenuBar->Popup())
        ->child(2)
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(form.Ran, std::vector<QObject *>{form.Quit});
    QTRY_VERIFY(!form.MenuBar->Popup());
    // So does a toolbar button; a separator has no action.
    QAccessibleInterface *tools = Of(form.ToolBar);
    QVERIFY(tools->child(1)->actionInterface()->actionNames().isEmpty());
    tools->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(form.Ran, (std::vector<QObject *>{form.Quit, form.Open}));
}

void TestBarAccessibility::keyboardHighlightIsTheFocus()
{
    CommandForm form;
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QAccessibleInterface *bar = Of(form.MenuBar);
    QTest::keyClick(&form, Qt::Key_F10);
    QVERIFY(form.MenuBar->InMenuMode());
    QCOMPARE(Describe(bar->child(0)), QStringLiteral("MenuItem File collapsed focused"));
    QTest::keyClick(form.MenuBar, Qt::Key_Right);
    QCOMPARE(Describe(bar->child(1)), QStringLiteral("MenuItem Help collapsed focused"));
    QCOMPARE(Describe(bar->child(0)), QStringLiteral("MenuItem File collapsed"));
    // In the drop-down the focus is on its highlighted entry, and its title is expanded.
    QTest::keyClick(form.MenuBar, Qt::Key_Down);
    TActionPopup *popup = form.MenuBar->Popup();
    QVERIFY(popup);
    QTest::keyClick(popup, Qt::Key_Down);
    QCOMPARE(Describe(Of(popup)->child(1)), QStringLiteral("MenuItem About focused"));
    QCOMPARE(Describe(bar->child(1)), QStringLiteral("MenuItem Help expanded"));
    QTest::keyClick(popup, Qt::Key_F10);
    QTRY_VERIFY(!form.MenuBar->Popup());
    QCOMPARE(Describe(bar->child(1)), QStringLiteral("MenuItem Help collapsed"));
}

void TestBarAccessibility::entriesGoneAreInvalid()
{
    CommandForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QAccessibleInterface *bar = Of(form.MenuBar);
    QAccessibleInterface *help = bar->child(1);
    QVERIFY(help->isValid());
    // The bar is rebuilt with one title: the second entry's interface no longer stands for
    // anything, and the bar has one child.
    TActionBars bars = form.Manager->ActionBars();
    bars.bars[0].items.pop_back();
    form.Manager->SetActionBars(bars);
    QCOMPARE(bar->childCount(), 1);
    QVERIFY(!help->isValid());
    QVERIFY(help->state().invalid);
    QCOMPARE(bar->child(1), nullptr);
}

TESK_TEST_MAIN(TestBarAccessibility)
#include "tst_baraccessibility.moc"
