#include "ui/MainUnit.h"

#include "mail/accounts/MailboxStore.h"
#include "mail/accounts/UserStore.h"
#include "platform/core/TRegIniFile.h"
#include "platform/kernel/ScreenPlacement.h"
#include "platform/kernel/TApplication.h"
#include "ui/AboutUnit.h"
#include "ui/CustomizeTexts.h"
#include "ui/NewMailWizardUnit.h"
#include "ui/ProjectInfo.h"

#include <QDir>
#include <QFileInfo>

TTeskMailerForm *TeskMailerForm = nullptr;

namespace {
using namespace UserStore;
constexpr int SW_SHOW = 5;
// The shell's buffers hold 255 characters and the terminating zero.
constexpr int ShellTextLimit = 255;
} // namespace

TTeskMailerForm::TTeskMailerForm(QWidget *parent) : TForm(parent)
{
    setupUi(this);
    Loaded();
    CustomizeActionBars1->SetTexts(CustomizeDialogTexts());

    OnShow = [this](QObject *sender) { ShowWithMailboxes(sender); };
    OnClose = [this](QObject *sender, TCloseAction &action) { FormClose(sender, action); };
    ExitAction->OnExecute = [this](QObject *sender) { ExitActionExecute(sender); };
    HomePageAction->OnExecute = [this](QObject *sender) { HomePageActionExecute(sender); };
    AboutAction->OnExecute = [this](QObject *sender) { AboutActionExecute(sender); };
    NewmailBoxAction->OnExecute = [this](QObject *sender) { NewmailBoxActionExecute(sender); };
}

void TTeskMailerForm::ExitActionExecute(QObject *)
{
    close();
}

void TTeskMailerForm::HomePageActionExecute(QObject *)
{
    ShellOpen(HomePageAddress, QString(), QString(), SW_SHOW);
}

void TTeskMailerForm::ShellOpen(const QString &Document, const QString &Parameters,
                                const QString &Directory, int ShowCmd)
{
    // Whether a program opened the document is not examined: nothing is reported either way.
    Application->ShellExecute({winId(), Document.left(ShellTextLimit),
                               Parameters.left(ShellTextLimit), Directory.left(ShellTextLimit),
                               ShowCmd});
}

void TTeskMailerForm::AboutActionExecute(QObject *)
{
    AboutForm->ShowModal();
}

void TTeskMailerForm::ShowWithMailboxes(QObject *Sender)
{
    // The mailboxes are no window settings: a damaged setting must not keep them out of the
    // tree, nor may they stop the settings. The window's showing reports their error.
    try {
        FormShow(Sender);
    } catch (const std::exception &error) {
        Application->ShowException(error);
    }
    LoadMailboxes();
}

void TTeskMailerForm::FormShow(QObject *)
{
    Application->OnHint = [this](QObject *sender) { ShowAppHint(sender); };
    ActionManager1->SetFileName(CustomisationFilePath());
    LoadOptions();
}

QString TTeskMailerForm::CustomisationFilePath()
{
    const QDir exeDir = QFileInfo(Application->ExeName()).absoluteDir();
    return QDir::toNativeSeparators(exeDir.filePath(QStringLiteral("teskmail.dat")));
}

void TTeskMailerForm::LoadOptions()
{
    TRegIniFile store(RootKey);
    OpenProgramKey(store);
    const QList<QRect> screens = AvailableScreens();
    const int width = store.ReadInteger(OptionSection, WidthValue, 600);
    SetWidth(ClampToDesktop(QSize(width, 0), screens).width());
    const int height = store.ReadInteger(OptionSection, HeightValue, 400);
    SetHeight(ClampToDesktop(QSize(0, height), screens).height());
    SetLeft(store.ReadInteger(OptionSection, LeftValue, 10));
    SetTop(store.ReadInteger(OptionSection, TopValue, 10));
    // A window stored off every screen (a monitor since removed) would be out of reach.
    const QPoint reachable = BringOntoScreens(NormalBounds(), screens, screens.value(0)).topLeft();
    SetLeft(reachable.x());
    SetTop(reachable.y());
    FileToolBar->move(store.ReadInteger(OptionSection, FileToolBarLeftValue, 11), FileToolBar->y());
    FileToolBar->move(FileToolBar->x(), store.ReadInteger(OptionSection, FileToolBarTopValue, 2));
    FileToolBar->setVisible(store.ReadBool(OptionSection, FileToolBarVisibleValue, true));

    const int lowByte = store.ReadInteger(OptionSection, WinStateValue, wsMaximized) & 0xFF;
    // Only the three states exist; any other stored byte opens the window normal.
    const auto stored = lowByte <= wsMaximized ? static_cast<TWindowState>(lowByte) : wsNormal;
    // Stepping down first makes the stored state carried out even when the window has it.
    if (stored == WindowState() && stored != wsNormal)
        SetWindowState(static_cast<TWindowState>(stored - 1));
    SetWindowState(stored);
}

void TTeskMailerForm::SaveOptions()
{
    TRegIniFile store(RootKey);
    OpenProgramKey(store);
    if (WindowState() == wsNormal) {
        store.WriteInteger(OptionSection, WidthValue, Width());
        store.WriteInteger(OptionSection, HeightValue, Height());
        store.WriteInteger(OptionSection, LeftValue, Left());
        store.WriteInteger(OptionSection, TopValue, Top());
    }
    store.WriteInteger(OptionSection, WinStateValue, WindowState());
    store.WriteInteger(OptionSection, FileToolBarLeftValue, FileToolBar->x());
    store.WriteInteger(OptionSection, FileToolBarTopValue, FileToolBar->y());
    store.WriteBool(OptionSection, FileToolBarVisibleValue, !FileToolBar->isHidden());
}

void TTeskMailerForm::FormClose(QObject *, TCloseAction &)
{
    SaveOptions();
}

void TTeskMailerForm::ShowAppHint(QObject *)
{
    StatusBar1->SetPanelText(1, Application->Hint());
}

void TTeskMailerForm::NewmailBoxActionExecute(QObject *)
{
    if (NewMailBoxForm->ShowModal() == mrOk)
        AddMailboxItem(NewMailBoxForm->CreatedMailbox().postBoxName);
}

void TTeskMailerForm::LoadMailboxes()
{
    twFolders->clear();
    for (const Mailbox &mailbox : ReadMailboxes())
        AddMailboxItem(mailbox.postBoxName);
}

void TTeskMailerForm::AddMailboxItem(const QString &name)
{
    twFolders->addTopLevelItem(new QTreeWidgetItem(QStringList{name}));
}
