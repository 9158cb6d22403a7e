// The program speaks Russian everywhere the user looks: its windows, the entries of its menus
// and toolbars with their hints, the customisation dialog, and the texts Qt draws itself (the
// edit fields' context menus, the standard buttons of message boxes, the file dialog). Any
// English word is a fault, except the bars' names "Menu" and "File", the title, the protocols'
// names and the key names of shortcuts.
#include "platform/actions/TActionManager.h"
#include "platform/customize/TCustomizeActionBars.h"
#include "platform/customize/TCustomizeDlg.h"
#include "support/TestSupport.h"
#include "ui/AboutUnit.h"
#include "ui/MainUnit.h"
#include "ui/NewMailWizardUnit.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <functional>

namespace {

// Words that stay as they are in a Russian program.
const QSet<QString> kAllowed{
    // the bars' names in the customisation dialog, and the title
    "Menu", "File", "Tesk", "Vadederar",
    // protocols, formats, the field label "E-mail" and the button "OK", as Russian desktops
    // write them
    "SMTP", "POP", "POP3", "E-mail", "IPv4", "IPv6", "mbox", "Maildir", "OK",
    // key names, as Russian desktops write them in shortcuts
    "Ctrl", "Shift", "Alt", "Del", "Ins", "Enter", "Esc", "Tab", "Backspace", "Space", "Home",
    "End", "PgUp", "PgDown", "Meta"};

// Runs of Latin letters (with digits, "-" inside) that are not allowed, and not part of an
// address shown to the user (a web address, an e-mail address, a server name, a path).
QStringList EnglishWords(const QString &text)
{
    static const QRegularExpression word(QStringLiteral("[A-Za-z][A-Za-z0-9]*(?:-[A-Za-z0-9]+)*"));
    static const QRegularExpression address(
        QStringLiteral("\\S*(?:/|@|www\\.)\\S*|\\b[a-z0-9-]+(?:\\.[a-z0-9-]+)+\\b"));
    QString rest = text;
    rest.remove(QChar(u'&'));
    rest.replace(address, QStringLiteral(" "));
    QStringList found;
    for (auto it = word.globalMatch(rest); it.hasNext();) {
        const QString w = it.next().captured();
        if (w.size() > 1 && !kAllowed.contains(w))
            found << w;
    }
    return found;
}

// Every text a user can read in a widget tree: captions, labels, titles, tabs, list items,
// column headers, tooltips and hints, placeholders.
void CollectTexts(QWidget *root, const QString &where, QStringList &texts)
{
    if (!root->windowTitle().isEmpty())
        texts << where + ": " + root->windowTitle();
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *w : widgets) {
        if (!w->isVisibleTo(root) && w != root)
            continue;
        const QString at = where + "/" + w->objectName() + ": ";
        for (const QString &text : {w->toolTip(), w->statusTip(), w->whatsThis()})
            if (!text.isEmpty())
                texts << at + text;
        if (auto *label = qobject_cast<QLabel *>(w))
            texts << at + label->text();
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            texts << at + button->text();
        if (auto *box = qobject_cast<QGroupBox *>(w))
            texts << at + box->title();
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            texts << at + edit->placeholderText();
        if (auto *tabs = qobject_cast<QTabWidget *>(w))
            for (int i = 0; i < tabs->count(); ++i)
                texts << at + tabs->tabText(i);
        if (auto *combo = qobject_cast<QComboBox *>(w))
            for (int i = 0; i < combo->count(); ++i)
                texts << at + combo->itemText(i);
        if (auto *header = qobject_cast<QHeaderView *>(w); header && header->model())
            for (int i = 0; i < header->count(); ++i)
                texts << at + header->model()->headerData(i, header->orientation()).toString();
        for (QAction *action : w->actions())
            texts << at + action->text() + " " + action->toolTip();
    }
}

// The entries of a context menu, shortcuts included, as the user reads them.
void CollectMenu(QMenu *menu, const QString &where, QStringList &texts)
{
    for (QAction *action : menu->actions()) {
        texts << where + ": " + action->text() + " " +
                     action->shortcut().toString(QKeySequence::NativeText);
        if (action->menu())
            CollectMenu(action->menu(), where, texts);
    }
}

// The context menus of every text field of a window, as a right click opens them.
void CollectContextMenus(QWidget *root, const QString &where, QStringList &texts)
{
    for (auto *edit : root->findChildren<QLineEdit *>()) {
        std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
        CollectMenu(menu.get(), where + "/" + edit->objectName() + " menu", texts);
    }
    for (auto *edit : root->findChildren<QTextEdit *>()) {
        std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
        CollectMenu(menu.get(), where + "/" + edit->objectName() + " menu", texts);
    }
    for (auto *edit : root->findChildren<QPlainTextEdit *>()) {
        std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
        CollectMenu(menu.get(), where + "/" + edit->objectName() + " menu", texts);
    }
}

void CollectEntries(const std::vector<TActionClientItem> &items, const QString &where,
                    QStringList &texts)
{
    for (const TActionClientItem &item : items) {
        if (item.IsSeparator())
            continue;
        QString text = item.ShownCaption();
        if (item.action)
            text += " " + item.action->Hint();
        texts << where + ": " + text;
        CollectEntries(item.items, where + "/" + item.ShownCaption(), texts);
    }
}

QStringList Faults(const QStringList &texts)
{
    QStringList faults;
    for (const QString &text : texts) {
        const QString shown = text.mid(text.indexOf(": ") + 2);
        const QStringList words = EnglishWords(shown);
        if (!words.isEmpty())
            faults << text + "  <- " + words.join(", ");
    }
    return faults;
}

} // namespace

class TestRussianTexts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void detectorFindsEnglishWords_data();
    void detectorFindsEnglishWords();
    void programWindowsAndBars();
    void customisationDialog();
    void contextMenusOfTextFields();
    void messageBoxButtons();
    void fileDialog();
};

void TestRussianTexts::initTestCase()
{
    // As the program's entry does.
    QVERIFY2(Application->InstallPlatformTranslations(QLocale(QLocale::Russian, QLocale::Russia)),
             "Qt's Russian texts are missing (package qt6-translations-l10n)");
    Application->SetTitle(QStringLiteral("Tesk - Vadederar"));
    Application->CreateForm(TeskMailerForm);
    Application->CreateForm(AboutForm);
    Application->CreateForm(NewMailBoxForm);
    TeskMailerForm->Show();
    QVERIFY(QTest::qWaitForWindowExposed(TeskMailerForm));
}

// The detector itself: it must see English where it is, and only there.
void TestRussianTexts::detectorFindsEnglishWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("Qt's own undo") << "&Undo Ctrl+Z" << QStringList{"Undo"};
    QTest::newRow("Cancel button") << "Cancel" << QStringList{"Cancel"};
    QTest::newRow("Russian with shortcut") << "&Отменить действие Ctrl+Z" << QStringList();
    QTest::newRow("bars' names") << "Menu File" << QStringList();
    QTest::newRow("protocol and label") << "SMTP сервер, E-mail" << QStringList();
    QTest::newRow("addresses") << "ivan@mail.ru, smtp.mail.ru, https://example.org/x"
                               << QStringList();
    QTest::newRow("mixed") << "Файл Look in:" << QStringList{"Look", "in"};
}

void TestRussianTexts::detectorFindsEnglishWords()
{
    QFETCH(QString, text);
    QFETCH(QStringList, words);
    QCOMPARE(EnglishWords(text), words);
}

void TestRussianTexts::programWindowsAndBars()
{
    QStringList texts;
    CollectTexts(TeskMailerForm, "main window", texts);
    for (const TActionBarItem &bar : TeskMailerForm->ActionManager1->ActionBars().bars)
        CollectEntries(bar.items, bar.barName, texts);
    // Every command, also those the user has taken off the bars.
    for (TAction *action : TeskMailerForm->findChildren<TAction *>())
        texts << "command " + action->objectName() + ": " + action->Caption() + " " +
                     action->Category() + " " + action->Hint();
    CollectTexts(AboutForm, "About", texts);
    for (QWidget *page : {static_cast<QWidget *>(NewMailBoxForm->Panel1),
                          static_cast<QWidget *>(NewMailBoxForm->Panel2)}) {
        page->show();
        CollectTexts(NewMailBoxForm, "wizard", texts);
    }
    QVERIFY(texts.size() > 40);
    const QStringList faults = Faults(texts);
    QVERIFY2(faults.isEmpty(), qPrintable("\n" + faults.join("\n")));
}

void TestRussianTexts::customisationDialog()
{
    QVERIFY(TeskMailerForm->CustomizeActionBars1->Execute());
    TCustomizeDlg *dialog = TeskMailerForm->CustomizeActionBars1->CustomizeDlg();
    QVERIFY(dialog);
    QStringList texts;
    auto *pages = dialog->findChild<QTabWidget *>();
    QVERIFY(pages);
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        CollectTexts(dialog, "customisation", texts);
    }
    dialog->close();
    const QStringList faults = Faults(texts);
    QVERIFY2(faults.isEmpty(), qPrintable("\n" + faults.join("\n")));
}

void TestRussianTexts::contextMenusOfTextFields()
{
    QStringList texts;
    for (QWidget *window : {static_cast<QWidget *>(TeskMailerForm),
                            static_cast<QWidget *>(AboutForm),
                            static_cast<QWidget *>(NewMailBoxForm)})
        CollectContextMenus(window, window->objectName(), texts);
    // The wizard's fields at least: the menu of an edit field is Qt's own.
    QVERIFY(texts.size() >= 5 * 7);
    const QStringList faults = Faults(texts);
    QVERIFY2(faults.isEmpty(), qPrintable("\n" + faults.join("\n")));
}

void TestRussianTexts::messageBoxButtons()
{
    // Every button the program's boxes offer, the reset question's Cancel among them.
    QMessageBox box(QMessageBox::Question, Application->Title(), QStringLiteral("Текст"),
                    QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
    PrepareMessageBox(box);
    QStringList texts;
    for (QAbstractButton *button : box.buttons())
        texts << "message box: " + button->text();
    QCOMPARE(texts.size(), 4);
    const QStringList faults = Faults(texts);
    QVERIFY2(faults.isEmpty(), qPrintable("\n" + faults.join("\n")));
}

void TestRussianTexts::fileDialog()
{
    // The dialog the program's attachment and import commands open (Qt's own, not the
    // desktop's, where no desktop offers one).
    QFileDialog dialog(TeskMailerForm, QStringLiteral("Сохранить вложения"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QStringList texts;
    CollectTexts(&dialog, "file dialog", texts);
    CollectContextMenus(&dialog, "file dialog", texts);
    dialog.close();
    QVERIFY(texts.size() > 10);
    const QStringList faults = Faults(texts);
    QVERIFY2(faults.isEmpty(), qPrintable("\n" + faults.join("\n")));
}

TESK_TEST_MAIN(TestRussianTexts)
#include "tst_russiantexts.moc"
