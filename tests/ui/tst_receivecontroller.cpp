// The mailbox commands of the main window that need no server: "Удалить ящик" after its
// question (the mail kept or deleted, or nothing on "Отмена"), and receiving with no mailbox.
#include "mail/accounts/MailboxSettings.h"
#include "mail/accounts/UserStore.h"
#include "platform/core/TRegIniFile.h"
#include "support/ModalDriver.h"
#include "ui/MailboxPropertiesUnit.h"
#include "mail/session/MailSession.h"
#include "support/TestSupport.h"
#include "ui/MainUnit.h"
#include "ui/ReceiveController.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

// The one main window created in initTestCase serves every slot, so mailboxes and vault entries
// left by one slot are still there in the next unless a slot removes them.
class TestReceiveController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void deleteMailbox_data();
    void deleteMailbox();
    void receiveWithoutMailboxesEndsAtOnce();
    void propertiesReachTheStoreAndTheVault_data();
    void propertiesReachTheStoreAndTheVault();

private:
    // Looks the controller up among the main window's children on every call, so it yields null if
    // the window holds none; initTestCase checks this once.
    ReceiveController *controller() { return TeskMailerForm->findChild<ReceiveController *>(); }
};

void TestReceiveController::initTestCase()
{
    Application->CreateForm(TeskMailerForm);
    TeskMailerForm->Show();
    QVERIFY(controller());
    // Stop starts disabled, so no receive is running before any command is given.
    QVERIFY(!TeskMailerForm->StopAction->Enabled());
}

void TestReceiveController::deleteMailbox_data()
{
    // The row's button is the answer to the delete question; removed tells whether the mailbox
    // must be gone, and filesKept whether its mail folder must be found set aside under the mail
    // root.
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<bool>("filesKept");
    QTest::newRow("Да: the mail stays on disk") << QMessageBox::Yes << true << true;
    QTest::newRow("Нет: the mail goes too") << QMessageBox::No << true << false;
    QTest::newRow("Отмена: nothing") << QMessageBox::Cancel << false << true;
}

void TestReceiveController::deleteMailbox()
{
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, removed);
    QFETCH(bool, filesKept);
    Mail::MailSession &session = TeskMailerForm->Session();
    // Each row stores a fresh mailbox and delivers one message to its Inbox, so it has a folder on
    // disk and a count in the store.
    const qint64 number = StoreMailbox({"Удаляемый", "", "a@mail.ru", "smtp.mail.ru", "pop.mail.ru"});
    QVERIFY(session.store().ensureMailbox(int(number)).ok());
    QVERIFY(session.store().deliver(int(number), Mail::Folder::Inbox, "Subject: x\r\n\r\nbody\r\n").ok());
    const QString folder = session.store().layout().mailboxPath(int(number));
    const QDir mailRoot(session.store().layout().mailRoot());

    // The recorder answers the question with the row's button and records the box, so exactly one
    // box is expected.
    MessageRecorder recorder(answer);
    controller()->deleteMailbox(int(number));
    QCOMPARE(int(recorder.Boxes().size()), 1);
    QVERIFY(recorder.Boxes().front().text.contains("«Удаляемый»"));
    // On Отмена the session still finds the mailbox; on Да and Нет mailbox(number) comes back
    // empty.
    QCOMPARE(!session.mailbox(number).has_value(), removed);
    // The Отмена row ends here, with the folder still at its path.
    if (!removed) {
        QVERIFY(QFileInfo::exists(folder));
        return;
    }
    // Both Да and Нет move the folder off its path; only Да leaves a "<number>.removed-*"
    // directory under the mail root, checked below against filesKept.
    QVERIFY(!QFileInfo::exists(folder));
    // Nothing of it stays in the store: no emptied section.
    TRegIniFile store(UserStore::RootKey);
    UserStore::OpenProgramKey(store);
    // The mailbox's own subsection must be gone from the mailboxes section, not left behind empty.
    QVERIFY(!store.ReadSubSections(UserStore::MailboxesSection).contains(QString::number(number)));
    const QStringList setAside =
        mailRoot.entryList({QString::number(number) + ".removed-*"}, QDir::Dirs);
    QCOMPARE(!setAside.isEmpty(), filesKept);
    const auto counts = session.store().folderCounts();
    QVERIFY(counts.ok());
    // No folder count may still name the removed mailbox.
    for (const Mail::FolderCount &count : counts.value)
        QVERIFY(count.mailbox != number);
}

void TestReceiveController::receiveWithoutMailboxesEndsAtOnce()
{
    // Earlier slots leave mailboxes behind (the Отмена row of deleteMailbox keeps one), so every
    // stored entry is removed first.
    for (const Mailbox &mailbox : ReadMailboxes())
        RemoveMailboxEntry(mailbox.number);
    // With nothing to receive the call must finish inside itself: no receive running afterwards,
    // Stop still disabled and the first status panel reporting "Нет ящиков".
    controller()->receiveAll();
    QVERIFY(!controller()->isReceiving());
    QVERIFY(!TeskMailerForm->StopAction->Enabled());
    QVERIFY(TeskMailerForm->StatusBar1->PanelText(0).contains("Нет ящиков"));
}

void TestReceiveController::propertiesReachTheStoreAndTheVault_data()
{
    QTest::addColumn<QString>("login");      // typed; the old one is "old"
    QTest::addColumn<QString>("password");   // typed; empty leaves the stored one
    QTest::addColumn<bool>("confirm");
    QTest::newRow("new password, same login") << "old" << "новый" << true;
    QTest::newRow("new login without a password") << "ivan" << "" << true;
    QTest::newRow("new login with a password") << "ivan" << "новый" << true;
    QTest::newRow("Отмена changes nothing") << "ivan" << "новый" << false;
}

void TestReceiveController::propertiesReachTheStoreAndTheVault()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(bool, confirm);
    // Clearing all mailboxes makes the one stored below the only mailbox, which editProperties(0)
    // edits with nothing chosen in the tree.
    for (const Mailbox &mailbox : ReadMailboxes())
        RemoveMailboxEntry(mailbox.number);
    Mail::MailSession &session = TeskMailerForm->Session();
    const qint64 number = StoreMailbox({"Свойства", "", "p@mail.ru", "smtp.mail.ru", "pop.mail.ru"});
    MailboxSettings settings;
    settings.login = "old";
    StoreMailboxSettings(number, settings);
    session.vault().write(int(number), "old", "старый", false);

    // Nothing chosen in the folder tree: the only mailbox is the one edited.
    QTimer::singleShot(0, TeskMailerForm, [&] {
        // The dialog runs modally inside editProperties, so this zero-delay lambda runs from the
        // dialog's own loop and waits until the properties form is the active window.
        QVERIFY(QTest::qWaitFor([] {
            return qobject_cast<TMailboxPropertiesForm *>(QApplication::activeWindow()) != nullptr;
        }));
        auto *form = qobject_cast<TMailboxPropertiesForm *>(QApplication::activeWindow());
        QCOMPARE(form->edLogin->text(), QString("old"));
        // The password field starts empty although the vault holds "старый" for this login.
        QCOMPARE(form->edPassword->text(), QString());
        form->edLogin->setText(login);
        form->edPassword->setText(password);
        form->cbLeaveOnServer->setChecked(false);
        form->cbPOPSecurity->setCurrentIndex(3);   // Без шифрования
        (confirm ? form->btOk : form->btCancel)->click();
    });
    // Returns only after the lambda has closed the dialog with OK or Отмена.
    controller()->editProperties(0);

    const MailboxSettings stored = ReadMailboxSettings(number);
    QCOMPARE(stored.login, confirm ? login : QString("old"));
    // The box was unchecked in the dialog, so OK stores false; after Отмена the untouched settings
    // read true.
    QCOMPARE(stored.leaveOnServer, !confirm);
    QCOMPARE(stored.popSecurity, confirm ? std::optional(Mail::Security::None) : std::nullopt);
    const QString kept = confirm ? login : QString("old");
    // The password stays with the kept login unless the login changed and none was typed: "new
    // login without a password" gives false, "new password, same login" gives true.
    const bool passwordKept = !confirm || !password.isEmpty() || login == "old";
    QCOMPARE(session.vault().hasPassword(int(number), kept), passwordKept);
    // A login no longer used keeps no password.
    if (confirm && login != "old")
        QVERIFY(!session.vault().hasPassword(int(number), "old"));
    if (passwordKept) {
        // The vault answers a read through passwordRead, whose third argument carries the
        // password, so the spy waits for it.
        QSignalSpy read(&session.vault(), &Mail::PasswordVault::passwordRead);
        session.vault().read(int(number), kept);
        QVERIFY(read.wait());
        // A confirmed, typed password replaces the old one ("новый"); otherwise the stored
        // "старый" is read back.
        QCOMPARE(read.first().at(2).toString(), confirm && !password.isEmpty() ? password : QString("старый"));
    }
}

TESK_TEST_MAIN(TestReceiveController)
#include "tst_receivecontroller.moc"
