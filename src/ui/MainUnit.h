#pragma once

#include "platform/kernel/TForm.h"
#include "ui_MainUnit.h"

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
    // Fills the folder tree with the stored mailboxes, one top-level item each.
    void LoadMailboxes();
    // The customisation file: "teskmail.dat" beside the executable, in the system's spelling.
    static QString CustomisationFilePath();

private:
    // The show event: the show handler, then the mailboxes, each whatever becomes of the other.
    void ShowWithMailboxes(QObject *Sender);
    void AddMailboxItem(const QString &name);
};

extern TTeskMailerForm *TeskMailerForm;
