#pragma once

#include <QString>

class TRegIniFile;

// Where the program keeps its settings in the per-user store and what it names them there: one
// table for the window settings and the mailboxes alike, so that the two cannot drift apart.
namespace UserStore {

// The program's key, Software\Ombrelix\Mailer below the user's root.
inline const QString RootKey = QStringLiteral("Software");
inline const QString CompanyKey = QStringLiteral("Ombrelix");
inline const QString ProgramKey = QStringLiteral("Mailer");

// The main window's section: its bounds and state, and the toolbar's place.
inline const QString OptionSection = QStringLiteral("Option");
inline const QString WidthValue = QStringLiteral("Width");
// Spelt so since the first stored files; they must still be read.
inline const QString HeightValue = QStringLiteral("Heigth");
inline const QString LeftValue = QStringLiteral("Left");
inline const QString TopValue = QStringLiteral("Top");
inline const QString WinStateValue = QStringLiteral("WinState");
inline const QString FileToolBarLeftValue = QStringLiteral("FileToolBarLeft");
inline const QString FileToolBarTopValue = QStringLiteral("FileToolBarTop");
inline const QString FileToolBarVisibleValue = QStringLiteral("FileToolBarVisible");

// The mailboxes: one section "Mailboxes\<n>" each, its values named after the wizard's fields.
inline const QString MailboxesSection = QStringLiteral("Mailboxes");
// A value of the mailboxes' section itself: the largest number a removed mailbox had, so that a
// number is never given twice once its section is gone.
inline const QString LastNumberValue = QStringLiteral("LastNumber");
inline const QString PostBoxNameValue = QStringLiteral("PostBoxName");
inline const QString NickNameValue = QStringLiteral("NickName");
inline const QString EMailNameValue = QStringLiteral("EMailName");
inline const QString SMTPServerValue = QStringLiteral("SMTPServer");
inline const QString POPServerValue = QStringLiteral("POPServer");
// What the mailbox's properties add to the wizard's values (MailboxSettings.h says what they
// may hold).
inline const QString LoginValue = QStringLiteral("Login");
inline const QString POPSecurityValue = QStringLiteral("POPSecurity");
inline const QString SMTPSecurityValue = QStringLiteral("SMTPSecurity");
inline const QString LeaveOnServerValue = QStringLiteral("LeaveOnServer");
inline const QString TrustedCertificateValue = QStringLiteral("TrustedCertificate");

// Opens the program's key in a store made at RootKey, creating the key when it is missing.
void OpenProgramKey(TRegIniFile &store);

} // namespace UserStore
