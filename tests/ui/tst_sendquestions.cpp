// Sending asks as receiving does, against the real SMTP sink of tests/servers: with no stored
// password, or one the server refused, the password question (once for several windows of one
// mailbox); for a certificate that fails verification, the certificate question, whose "Отмена"
// leaves the message in "Исходящие" with the reason and whose "Доверять" keeps the fingerprint
// and sends.
#include "MailServers.h"
#include "mail/accounts/MailboxSettings.h"
#include "mail/net/CertificateInfo.h"
#include "mail/session/MailSession.h"
#include "mail/session/Outbox.h"
#include "mail/store/Folder.h"
#include "support/TestSupport.h"
#include "ui/CertificateUnit.h"
#include "ui/ComposeUnit.h"
#include "ui/MailboxQuestions.h"
#include "ui/MainUnit.h"
#include "ui/PasswordUnit.h"
#include "ui/SendController.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// What the user answers to each question in turn: a password typed and OK, "trust", or
// "cancel" (Отмена).
const QString Cancel = QStringLiteral("<Отмена>");
// Answer markers in angle brackets, so neither can be mistaken for a password that a row types.
const QString Trust = QStringLiteral("<Доверять>");

} // namespace

// Drives the real main window: each test adds a mailbox pointing at a new test server, sends from
// compose windows, and lets AnswerQuestions click through each question while recording what it
// showed.
class TestSendQuestions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void passwordQuestion_data();
    void passwordQuestion();
    void certificateQuestion_data();
    void certificateQuestion();

private:
    // One record per question shown. password tells which form was modal; problem is empty when
    // the problem label is hidden; details is empty for a password question.
    struct Asked
    {
        bool password = false;
        QString problem;   // shown in the password question
        QString details;   // shown in the certificate question
    };

    // Finds the send controller among the main window's children on each call and dereferences it,
    // so the controller must exist.
    SendController &Sender() { return *TeskMailerForm->findChild<SendController *>(); }
    Mail::MailSession &Session() { return TeskMailerForm->Session(); }
    // The question object belongs to the session, so every compose window of a mailbox asks
    // through the same one.
    MailboxQuestions &Questions() { return MailboxQuestions::of(Session()); }
    qint64 NewMailbox(const MailServers &servers);
    // Opens a window from the mailbox and sends one message from it.
    void SendFrom(qint64 mailbox, const QString &subject);
    // Answers the questions as they come with the answers in turn; records what each showed.
    void AnswerQuestions(const QStringList &answers);
    int Waiting(qint64 mailbox, QStringList *reasons = nullptr);
    bool WaitForSending(const MailServers &servers, int delivered, qint64 mailbox, int waiting);

    // Questions in the order they appeared, the answers not yet used (taken from the front), and
    // the connection that gives them.
    QList<Asked> m_asked;
    QStringList m_answers;
    QMetaObject::Connection m_answering;
};

void TestSendQuestions::initTestCase()
{
    Application->CreateForm(TeskMailerForm);
    TeskMailerForm->Show();
    QVERIFY(QTest::qWaitForWindowExposed(TeskMailerForm));
    // Waits up to 20 s for the session to finish indexing before any test sends.
    QTRY_VERIFY_WITH_TIMEOUT(!Session().isIndexing(), 20'000);
}

void TestSendQuestions::cleanup()
{
    // Without this, the previous test's handler would stay connected and also react to every later
    // question.
    disconnect(m_answering);
    m_asked.clear();
    m_answers.clear();
}

qint64 TestSendQuestions::NewMailbox(const MailServers &servers)
{
    // The name uses the count of stored mailboxes plus one, so each call makes a new one; its SMTP
    // address is the test server's plain port on localhost.
    const qint64 number = StoreMailbox({QStringLiteral("Ящик %1").arg(ReadMailboxes().size() + 1), "Иван",
                                        "ivan@example.ru", QStringLiteral("127.0.0.1:%1").arg(servers.smtpPort()),
                                        "127.0.0.1:1"});
    // Only the login and STARTTLS are stored and no password is put in the vault, so the first
    // send asks unless the test writes one.
    MailboxSettings settings;
    settings.login = servers.user();
    settings.smtpSecurity = Mail::Security::StartTls;
    StoreMailboxSettings(number, settings);
    Session().store().ensureMailbox(int(number));
    return number;
}

void TestSendQuestions::SendFrom(qint64 mailbox, const QString &subject)
{
    // The newest compose window is the one just opened; the sender is selected by the mailbox
    // number kept as item data.
    TeskMailerForm->ComposeAction->Execute();
    TComposeForm *window = Sender().composeWindows().last();
    window->cbFrom->setCurrentIndex(window->cbFrom->findData(mailbox));
    window->edTo->setText("anna@example.ru");
    window->edSubject->setText(subject);
    window->btSend->click();
}

void TestSendQuestions::AnswerQuestions(const QStringList &answers)
{
    m_answers = answers;
    // On each question, a zero-delay timer runs the answer from within the question's own event
    // loop after the question is up.
    m_answering = connect(&Questions(), &MailboxQuestions::questionShown, this, [this] {
        // Inside the question's own loop, once it is up.
        QTimer::singleShot(0, this, [this] {
            TPasswordForm &password = Questions().passwordForm();
            TCertificateForm &certificate = Questions().certificateForm();
            // Waits until one of the two forms is modal; which one it is tells the kind of
            // question.
            QTest::qWaitFor([&] { return password.IsModal() || certificate.IsModal(); });
            Asked asked;
            asked.password = password.IsModal();
            asked.problem = password.lbProblem->isVisible() ? password.lbProblem->text() : QString();
            asked.details = certificate.IsModal() ? certificate.meDetails->toPlainText() : QString();
            m_asked << asked;
            // Once the answers run out, each further question is cancelled, so an extra question
            // shows as a wrong count instead of a hang.
            const QString answer = m_answers.isEmpty() ? Cancel : m_answers.takeFirst();
            if (asked.password) {
                if (answer == Cancel) {
                    password.btCancel->click();
                    return;
                }
                password.edPassword->setText(answer);
                // The password is typed with remember unchecked, so it is not stored in the vault.
                password.cbRemember->setChecked(false);
                password.btOk->click();
            } else {
                (answer == Trust ? certificate.btTrust : certificate.btCancel)->click();
            }
        });
    });
}

// Returns the number of messages waiting in the mailbox's outbox. If reasons is given, it is
// refilled with each entry's send error in the outbox's order.
int TestSendQuestions::Waiting(qint64 mailbox, QStringList *reasons)
{
    const auto waiting = Sender().outbox().waiting(int(mailbox));
    if (reasons) {
        reasons->clear();
        for (const Mail::Outbox::Entry &entry : waiting.value)
            *reasons << entry.sendError;
    }
    return waiting.value.size();
}

// True once nothing is sending, no question is open, the server holds exactly delivered messages
// and waiting messages remain; gives up after 30 s.
bool TestSendQuestions::WaitForSending(const MailServers &servers, int delivered, qint64 mailbox, int waiting)
{
    return QTest::qWaitFor([&] {
        return !Sender().isSending() && !Questions().isAsking() && servers.sentMessages().size() == delivered &&
               Waiting(mailbox) == waiting;
    }, 30'000);
}

void TestSendQuestions::passwordQuestion_data()
{
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<int>("questions");
    QTest::addColumn<bool>("sent");
    // One right answer serves both windows with a single question, a wrong one followed by the
    // right one makes two questions, and cancelling leaves both messages waiting.
    QTest::newRow("none stored: asked once for two windows") << QStringList{"secret"} << 1 << true;
    QTest::newRow("refused: asked again with the server's words") << QStringList{"wrong", "secret"} << 2
                                                                   << true;
    QTest::newRow("Отмена: the messages wait") << QStringList{Cancel} << 1 << false;
}

void TestSendQuestions::passwordQuestion()
{
    QFETCH(QStringList, answers);
    QFETCH(int, questions);
    QFETCH(bool, sent);
    MailServers servers;
    QVERIFY2(servers.start(), qPrintable(servers.errorString()));
    // The rows' "secret" must equal the server's password for the sending rows to deliver.
    QCOMPARE(servers.password(), QString("secret"));
    // Hands the test server's CA file to the program through the environment before any connection
    // is made.
    qputenv("TESK_EXTRA_CA_FILE", servers.value("MAILTEST_CA").toUtf8());
    const qint64 mailbox = NewMailbox(servers);
    AnswerQuestions(answers);

    SendFrom(mailbox, "Первое");
    SendFrom(mailbox, "Второе");
    QVERIFY(WaitForSending(servers, sent ? 2 : 0, mailbox, sent ? 0 : 2));
    QCOMPARE(m_asked.size(), questions);
    for (const Asked &asked : m_asked)
        QVERIFY(asked.password);
    // The first question has no problem text because nothing has been refused yet; a second one
    // must quote the refusal.
    QCOMPARE(m_asked.front().problem, QString());
    if (questions > 1)
        QVERIFY2(m_asked.at(1).problem.startsWith("Сервер не принял пароль."), qPrintable(m_asked.at(1).problem));
    if (sent) {
        // Each delivered message authenticated as the mailbox's login.
        for (const MailServers::SentMessage &message : servers.sentMessages())
            QCOMPARE(message.authUser, servers.user());
        // Kept for the run: the next message goes without a question.
        SendFrom(mailbox, "Третье");
        QVERIFY(WaitForSending(servers, 3, mailbox, 0));
        // The third send delivers without raising the question count.
        QCOMPARE(m_asked.size(), questions);
        return;
    }
    QStringList reasons;
    QCOMPARE(Waiting(mailbox, &reasons), 2);
    for (const QString &reason : reasons)
        QCOMPARE(reason, QString("Пароль не введён: письмо осталось в «Исходящих»."));
}

void TestSendQuestions::certificateQuestion_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("Отмена") << Cancel;
    QTest::newRow("Доверять этому сертификату") << Trust;
}

void TestSendQuestions::certificateQuestion()
{
    QFETCH(QString, answer);
    MailServers::Options options;
    // A self-signed server certificate, which makes the certificate question appear.
    options.certificate = MailServers::Certificate::SelfSigned;
    MailServers servers(options);
    QVERIFY2(servers.start(), qPrintable(servers.errorString()));
    qputenv("TESK_EXTRA_CA_FILE", servers.value("MAILTEST_CA").toUtf8());
    const qint64 mailbox = NewMailbox(servers);
    // Stores the correct password in the vault, so the certificate is the only thing asked about.
    Session().vault().write(int(mailbox), servers.user(), servers.password(), false);
    // The fingerprint comes from the program's own helper, so both the dialog text and the stored
    // setting can be compared with it.
    const QString fingerprint = Mail::CertificateInfo::fingerprintOf(servers.serverCertificate());
    AnswerQuestions({answer});

    SendFrom(mailbox, "Первое");
    SendFrom(mailbox, "Второе");
    const bool trusted = answer == Trust;
    QVERIFY(WaitForSending(servers, trusted ? 2 : 0, mailbox, trusted ? 0 : 2));
    // Both windows share one certificate question, and it is not a password question.
    QCOMPARE(m_asked.size(), 1);
    QVERIFY(!m_asked.front().password);
    QVERIFY2(m_asked.front().details.contains(fingerprint), qPrintable(m_asked.front().details));
    // Trusting stores exactly this fingerprint in the mailbox settings; cancelling stores nothing.
    QCOMPARE(ReadMailboxSettings(mailbox).trustedCertificate, trusted ? fingerprint : QString());
    if (!trusted) {
        QStringList reasons;
        QCOMPARE(Waiting(mailbox, &reasons), 2);
        for (const QString &reason : reasons)
            QVERIFY2(reason.contains("Сертификат не принят") && reason.contains("127.0.0.1"), qPrintable(reason));
        return;
    }
    // The trusted certificate is not asked about again.
    SendFrom(mailbox, "Третье");
    QVERIFY(WaitForSending(servers, 3, mailbox, 0));
    QCOMPARE(m_asked.size(), 1);
}

TESK_TEST_MAIN(TestSendQuestions)
#include "tst_sendquestions.moc"
