#pragma once

#include "platform/kernel/TForm.h"
#include "ui_MainUnit.h"

#include <memory>

namespace Mail {
class MailSession;
}
class MailReader;
class ReceiveController;
class SendController;

// The mail-reading main window.
class TTeskMailerForm : public TForm, public Ui::TTeskMailerForm
{
    Q_OBJECT

public:
    explicit TTeskMailerForm(QWidget *parent = nullptr);

    void ExitActionExecute(QObject *Sender);
    void HomePageActionExecute(QObject *Sender);
    void ShellOpen(const QString &Document, const QString &Parameters, const QString &Directory,
                   int ShowCmd);
    void AboutActionExecute(QObject *Sender);
    void FormShow(QObject *Sender);
    void LoadOptions();
    void SaveOptions();
    void FormClose(QObject *Sender, TCloseAction &Action);
    void ShowAppHint(QObject *Sender);
    void NewmailBoxActionExecute(QObject *Sender);
    // Fills the folder tree with the stored mailboxes, each with its folders.
    void LoadMailboxes();
    // The customisation file: "teskmail.dat" beside the executable, in the system's spelling.
    static QString CustomisationFilePath();

    ~TTeskMailerForm() override;

    Mail::MailSession &Session() { return *session_; }
    MailReader &Reader() { return *reader_; }

private:
    // The show event: the show handler, then the mailboxes, each whatever becomes of the other.
    void ShowWithMailboxes(QObject *Sender);
    // The mail commands go to the controllers that own them.
    void ConnectMailCommands();
    void twFoldersContextMenu(const QPoint &Pos);

    std::unique_ptr<Mail::MailSession> session_;
    MailReader *reader_ = nullptr;
    ReceiveController *receiver_ = nullptr;
    SendController *sender_ = nullptr;
};

extern TTeskMailerForm *TeskMailerForm;
