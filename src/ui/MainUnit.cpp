/*
 * Builds the main mail window and ties it to one mail session. The constructor makes the session,
 * then the reader and the receive and send controllers that take references to it, and routes the
 * window's actions to them. Showing the window loads the stored window options, starts the session
 * and fills the folder tree; closing it saves the options again. Window size, position, state and
 * the file toolbar's place are read from and written to the program's settings key, and are kept
 * on the available screens when read.
 */
#include "ui/MainUnit.h"

#include "mail/accounts/MailboxStore.h"
#include "mail/accounts/UserStore.h"
#include "mail/session/MailSession.h"
#include "platform/core/SettingsFile.h"
#include "platform/core/TRegIniFile.h"
#include "platform/kernel/ScreenPlacement.h"
#include "platform/kernel/TApplication.h"
#include "ui/AboutUnit.h"
#include "ui/CustomizeTexts.h"
#include "ui/MailReader.h"
#include "ui/NewMailWizardUnit.h"
#include "ui/ProjectInfo.h"
#include "ui/ReceiveController.h"
#include "ui/SendController.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>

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

    // The session comes first because the reader and both controllers are given references to it,
    // and the controllers are also given the reader.
    session_ = std::make_unique<Mail::MailSession>();
    reader_ = new MailReader(*this, *session_);
    receiver_ = new ReceiveController(*this, *session_, *reader_);
    sender_ = new SendController(*this, *session_, *reader_);
    // The action handlers read the controller pointers when they run, so the routing needs the
    // objects made above to exist before any action fires.
    ConnectMailCommands();
}

TTeskMailerForm::~TTeskMailerForm()
{
    // The controllers go first: they hold references to the session.
    delete sender_;
    delete receiver_;
    // The reader goes after the two controllers, which were handed a reference to it; the session
    // itself is freed after this body, as a member.
    delete reader_;
}

void TTeskMailerForm::ExitActionExecute(QObject *)
{
    close();
}

void TTeskMailerForm::HomePageActionExecute(QObject *)
{
    // No parameters and no working directory are passed along with the home page address.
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
        // If the show handler throws, the error is reported and the session still starts and the
        // mailboxes still load below.
        FormShow(Sender);
    } catch (const std::exception &error) {
        Application->ShowException(error);
    }
    // The store opens fast; its index is brought in line with the Maildirs in the background.
    session_->start();
    LoadMailboxes();
}

void TTeskMailerForm::FormShow(QObject *)
{
    Application->OnHint = [this](QObject *sender) { ShowAppHint(sender); };
    // The action manager's customisation is read from the file beside the executable.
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
    RemoveStaleSaveLeftovers(store.Location());
    RemoveStaleSaveLeftovers(ActionManager1->StoragePath());
    const QList<QRect> screens = AvailableScreens();
    // Width and height are clamped to the desktop one at a time, with the other dimension passed
    // as zero; with no stored values the window opens 600 by 400 at 10, 10.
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

    // Only the low byte of the stored value is used: a stored 0x102 gives 2.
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
    // The values go to disk as one set: a failed or killed save leaves the previous set whole.
    store.BeginUpdate();
    // Size and position are written only for a normal window, so a maximized or minimized window
    // does not overwrite the restored bounds.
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
    store.EndUpdate();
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
    if (NewMailBoxForm->ShowModal() == mrOk) {
        // The wizard has already stored the mailbox; the session's store is told of its number,
        // and the tree is then reloaded so the new mailbox appears.
        session_->store().ensureMailbox(static_cast<int>(NewMailBoxForm->CreatedMailbox().number));
        reader_->loadMailboxes();
    }
}

void TTeskMailerForm::LoadMailboxes()
{
    reader_->loadMailboxes();
}

void TTeskMailerForm::ConnectMailCommands()
{
    // Wraps a handler that takes no arguments into an action's execute handler, dropping the
    // sender; the handler is copied into that handler.
    const auto route = [](TAction *action, auto &&handler) {
        action->OnExecute = [handler](QObject *) { handler(); };
    };
    route(ReceiveMailAction, [this] { receiver_->receiveAll(); });
    route(StopAction, [this] { receiver_->stop(); });
    route(MailboxPropertiesAction, [this] { receiver_->editProperties(reader_->selectedMailbox()); });
    route(DeleteMailboxAction, [this] { receiver_->deleteMailbox(reader_->selectedMailbox()); });
    route(SendMailAction, [this] { sender_->sendOutbox(); });
    route(ComposeAction, [this] { sender_->compose(); });
    route(ReplyAction, [this] { sender_->reply(); });
    route(ReplyAllAction, [this] { sender_->replyAll(); });
    route(ForwardAction, [this] { sender_->forward(); });
    route(DeleteMailAction, [this] { reader_->deleteSelected(); });
    route(MarkUnreadAction, [this] { reader_->markUnread(); });
    route(SaveAttachmentsAction, [this] { reader_->saveAttachments(); });
    route(EncodingAction, [this] { reader_->chooseEncoding(); });
    route(ImportMailAction, [this] { reader_->importMail(); });
    connect(twFolders, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { twFoldersContextMenu(pos); });
}

void TTeskMailerForm::twFoldersContextMenu(const QPoint &Pos)
{
    const int mailbox = reader_->selectedMailbox();
    // With no mailbox selected (a number of zero or less), no menu is shown.
    if (mailbox <= 0)
        return;
    QMenu menu(this);
    // The mailbox number is captured when the menu opens, so each entry acts on that mailbox even
    // if the selection changes meanwhile.
    menu.addAction(ReceiveMailAction->Caption(), this, [this, mailbox] { receiver_->receiveMailbox(mailbox); });
    menu.addSeparator();
    menu.addAction(MailboxPropertiesAction->Caption(), this, [this, mailbox] { receiver_->editProperties(mailbox); });
    menu.addAction(DeleteMailboxAction->Caption(), this, [this, mailbox] { receiver_->deleteMailbox(mailbox); });
    // The click position is relative to the tree's viewport, so it is mapped from there to screen
    // coordinates; exec blocks until the menu closes.
    menu.exec(twFolders->viewport()->mapToGlobal(Pos));
}
