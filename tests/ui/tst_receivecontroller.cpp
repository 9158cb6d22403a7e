// The mailbox commands of the main window that need no server: "Удалить ящик" after its
// question (the mail kept or deleted, or nothing on "Отмена"), and receiving with no mailbox.
#include "mail/accounts/MailboxSettings.h"
#include "mail/session/MailSession.h"
#include "support/TestSupport.h"
#include "ui/MainUnit.h"
#include "ui/ReceiveController.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

class TestReceiveController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void deleteMailbox_data();
    void deleteMailbox();
    void receiveWithoutMailboxesEndsAtOnce();

private:
    ReceiveController *controller() { return TeskMailerForm->findChild<ReceiveController *>(); }
};

void TestReceiveController::initTestCase()
{
    Application->CreateForm(TeskMailerForm);
    TeskMailerForm->Show();
    QVERIFY(controller());
    QVERIFY(!TeskMailerForm->StopAction->Enabled());
}

void TestReceiveController::deleteMailbox_data()
{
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
    const qint64 number = StoreMailbox({"Удаляемый", "", "a@mail.ru", "smtp.mail.ru", "pop.mail.ru"});
    QVERIFY(session.store().ensureMailbox(int(number)).ok());
    QVERIFY(session.store().deliver(int(number), Mail::Folder::Inbox, "Subject: x\r\n\r\nbody\r\n").ok());
    const QString folder = session.store().layout().mailboxPath(int(number));
    const QDir mailRoot(session.store().layout().mailRoot());

    MessageRecorder recorder(answer);
    controller()->deleteMailbox(int(number));
    QCOMPARE(int(recorder.Boxes().size()), 1);
    QVERIFY(recorder.Boxes().front().text.contains("«Удаляемый»"));
    QCOMPARE(!session.mailbox(number).has_value(), removed);
    if (!removed) {
        QVERIFY(QFileInfo::exists(folder));
        return;
    }
    QVERIFY(!QFileInfo::exists(folder));
    const QStringList setAside =
        mailRoot.entryList({QString::number(number) + ".removed-*"}, QDir::Dirs);
    QCOMPARE(!setAside.isEmpty(), filesKept);
    const auto counts = session.store().folderCounts();
    QVERIFY(counts.ok());
    for (const Mail::FolderCount &count : counts.value)
        QVERIFY(count.mailbox != number);
}

void TestReceiveController::receiveWithoutMailboxesEndsAtOnce()
{
    for (const Mailbox &mailbox : ReadMailboxes())
        RemoveMailboxEntry(mailbox.number);
    controller()->receiveAll();
    QVERIFY(!controller()->isReceiving());
    QVERIFY(!TeskMailerForm->StopAction->Enabled());
    QVERIFY(TeskMailerForm->StatusBar1->PanelText(0).contains("Нет ящиков"));
}

TESK_TEST_MAIN(TestReceiveController)
#include "tst_receivecontroller.moc"
