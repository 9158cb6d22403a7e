// The receive's questions and the mailbox's properties: the password question (focus, Enter,
// Esc, again after a showing), the certificate question (what it shows, "Отмена" taken by Enter
// and Esc) and the properties dialog's checks and results.
#include "support/ModalDriver.h"
#include "support/TestSupport.h"
#include "ui/CertificateUnit.h"
#include "ui/MailboxPropertiesUnit.h"
#include "ui/MainUnit.h"
#include "ui/PasswordUnit.h"

#include <memory>

// Each slot opens its dialog modally and drives it from a zero-delay timer whose lambda runs
// inside the dialog's loop, then checks what the blocking call returned.
class TestReceiveDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void passwordQuestion_data();
    void passwordQuestion();
    void certificateQuestion_data();
    void certificateQuestion();
    void certificateDetails();
    void propertiesChecks_data();
    void propertiesChecks();
    void propertiesResult();
    void propertiesPlainWarning();
};

void TestReceiveDialogs::initTestCase()
{
    // The questions come over the main window, as in the program.
    Application->CreateForm(TeskMailerForm);
    TeskMailerForm->Show();
    TeskMailerForm->activateWindow();
    // Waits until the main window is active, so that each dialog opened over it gets the keyboard
    // and the focus checks below hold.
    QVERIFY(QTest::qWaitForWindowActive(TeskMailerForm));
}

void TestReceiveDialogs::passwordQuestion_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<bool>("confirmed");
    // Both Return and the keypad Enter confirm; Esc cancels.
    QTest::newRow("Enter") << Qt::Key_Return << true;
    QTest::newRow("keypad Enter") << Qt::Key_Enter << true;
    QTest::newRow("Esc") << Qt::Key_Escape << false;
}

void TestReceiveDialogs::passwordQuestion()
{
    QFETCH(Qt::Key, key);
    QFETCH(bool, confirmed);
    // One form serves three showings, so anything left from a showing (text, problem line, result)
    // would show up in the next.
    TPasswordForm form;
    QCOMPARE(form.windowTitle(), QString("Пароль"));
    // Three showings: each starts empty with the field focused, and the key acts every time.
    for (int showing = 0; showing < 3; ++showing) {
        QString focus;
        QString problemShown;
        // Only the second showing passes a problem; the label must show exactly that text then and
        // be hidden otherwise.
        const QString problem = showing == 1 ? QString("Сервер не принял пароль.") : QString();
        bool answer = false;
        QTimer::singleShot(0, &form, [&] {
            QTest::qWaitFor([&] { return QApplication::activeWindow() == &form; });
            focus = FocusName();
            problemShown = form.lbProblem->isVisible() ? form.lbProblem->text() : QString();
            QCOMPARE(form.edPassword->text(), QString());
            Type(&form, QString("пароль%1").arg(showing));
            Press(&form, key);
            // If the key left the dialog open, the lambda closes it with LeftOpen, so Ask returns
            // and the result check fails instead of the run hanging.
            if (form.IsModal() && form.ModalResult() == mrNone)
                form.SetModalResult(LeftOpen);
        });
        // Ask blocks until the dialog closes and returns true only when it was confirmed.
        answer = form.Ask("Работа", "ivan@mail.ru", problem);
        QCOMPARE(focus, QString("edPassword"));
        QCOMPARE(problemShown, problem);
        QCOMPARE(form.ModalResult(), confirmed ? mrOk : mrCancel);
        QCOMPARE(answer, confirmed);
        // The typed text is kept only after confirming: showing 2 with Enter gives "пароль2", with
        // Esc an empty string.
        QCOMPARE(form.Password(), confirmed ? QString("пароль%1").arg(showing) : QString());
    }
}

void TestReceiveDialogs::certificateQuestion_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<bool>("toTrust");   // Tab to "Доверять этому сертификату" first
    QTest::addColumn<bool>("trusted");
    // The focus starts on Отмена, so Enter alone declines; trust takes Tab then Enter, and Esc
    // declines even from the trust button.
    QTest::newRow("Enter takes Отмена") << Qt::Key_Return << false << false;
    QTest::newRow("Esc") << Qt::Key_Escape << false << false;
    QTest::newRow("Enter on the trust button") << Qt::Key_Return << true << true;
    QTest::newRow("Esc even on the trust button") << Qt::Key_Escape << true << false;
}

void TestReceiveDialogs::certificateQuestion()
{
    QFETCH(Qt::Key, key);
    QFETCH(bool, toTrust);
    QFETCH(bool, trusted);
    TCertificateForm form;
    Mail::CertificateInfo info;
    // Only the fingerprint is set; the question must still open and answer with the other fields
    // left at their defaults.
    info.sha256Fingerprint = "AB:CD";
    QString focus;
    bool answer = false;
    QTimer::singleShot(0, &form, [&] {
        QTest::qWaitFor([&] { return QApplication::activeWindow() == &form; });
        focus = FocusName();
        if (toTrust)
            Press(&form, Qt::Key_Tab);
        Press(&form, key);
        if (form.IsModal() && form.ModalResult() == mrNone)
            form.SetModalResult(LeftOpen);
    });
    answer = form.Ask("Работа", "pop.example.ru", info);
    // Whatever key follows, the dialog opened with the focus on btCancel.
    QCOMPARE(focus, QString("btCancel"));
    QCOMPARE(answer, trusted);
}

void TestReceiveDialogs::certificateDetails()
{
    Mail::CertificateInfo info;
    info.subjectCommonName = "mail.example.ru";
    info.subjectOrganization = "Пример";
    info.issuer = "Example CA";
    info.validFrom = QDateTime(QDate(2024, 1, 2), QTime(3, 4), Qt::UTC);
    info.validTo = QDateTime(QDate(2030, 5, 6), QTime(7, 8), Qt::UTC);
    info.sha256Fingerprint = "01:23:45";
    info.reasons = QStringList{"Сертификат подписан им самим", "Имя сервера не совпадает"};
    // DetailsText is static, so the text is checked without showing a form; each part is looked
    // for as a substring, and the dates only by their years.
    const QString text = TCertificateForm::DetailsText(info);
    // The subject shows as its common name with the organization in brackets: "mail.example.ru
    // (Пример)".
    for (const QString &part : {QString("mail.example.ru (Пример)"), QString("Example CA"),
                                QString("2024"), QString("2030"), QString("01:23:45"),
                                QString("Сертификат подписан им самим"),
                                QString("Имя сервера не совпадает")})
        QVERIFY2(text.contains(part), qPrintable(part + " missing in:\n" + text));
}

void TestReceiveDialogs::propertiesChecks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("pop");
    QTest::addColumn<QString>("smtp");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("focus");
    // An empty problem means OK closes the dialog with mrOk; otherwise the text must appear in
    // lbProblem with the focus on the named field.
    QTest::newRow("fine") << "Работа" << "ivan@mail.ru" << "pop.mail.ru:995" << "smtp.mail.ru" << "" << "";
    // Names are compared trimmed and without case, so " работа " is the mailbox's own name and
    // accepted, while "Дом " clashes with the other name passed to Edit.
    QTest::newRow("own name kept, other case") << " работа " << "ivan@mail.ru" << "pop.mail.ru" << "smtp.mail.ru" << "" << "";
    QTest::newRow("empty name") << " " << "ivan@mail.ru" << "pop.mail.ru" << "smtp.mail.ru"
                                << "Введите имя ящика." << "edPostBoxName";
    QTest::newRow("name of another") << "Дом " << "ivan@mail.ru" << "pop.mail.ru" << "smtp.mail.ru"
                                     << "Ящик с таким именем уже есть. Введите другое имя." << "edPostBoxName";
    // The wizard's rules, told in its words: the cause and where it is.
    QTest::newRow("no domain") << "Работа" << "ivan@" << "pop.mail.ru" << "smtp.mail.ru"
                               << "После «@» нет имени домена. Пример: ivan@mail.ru" << "edEMailName";
    // The invisible character is named, given its code point and placed after the text before it
    // ("iv").
    QTest::newRow("invisible character in the address")
        << "Работа" << QString("iv\u200Ban@mail.ru") << "pop.mail.ru" << "smtp.mail.ru"
        << QString("В адресе невидимый знак «пробел нулевой ширины» (U+200B) после «iv». Удалите его.")
        << "edEMailName";
    QTest::newRow("domain without a dot") << "Работа" << "ivan@mail" << "pop.mail.ru" << "smtp.mail.ru"
                                          << "После «@» нужно полное имя домена, с точкой: например, mail.ru."
                                          << "edEMailName";
    // 99999 is above 65535, so the port is refused with the range given.
    QTest::newRow("pop port out of range") << "Работа" << "ivan@mail.ru" << "pop.mail.ru:99999" << "smtp.mail.ru"
                                           << "Порт 99999 вне пределов 1–65535." << "edPOPServer";
    QTest::newRow("scheme before the smtp server") << "Работа" << "ivan@mail.ru" << "pop.mail.ru" << "smtp://smtp.mail.ru"
                                                   << "Уберите «smtp://»: нужно только имя сервера. Пример: smtp.mail.ru:465"
                                                   << "edSMTPServer";
    QTest::newRow("no smtp") << "Работа" << "ivan@mail.ru" << "pop.mail.ru" << ""
                             << "Укажите SMTP сервер." << "edSMTPServer";
}

void TestReceiveDialogs::propertiesChecks()
{
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(QString, pop);
    QFETCH(QString, smtp);
    QFETCH(QString, problem);
    QFETCH(QString, focus);
    TMailboxPropertiesForm form;
    Mailbox mailbox{"Работа", "Иван", "ivan@mail.ru", "smtp.mail.ru", "pop.mail.ru"};
    mailbox.number = 3;
    QString shown;
    QString focused;
    int result = 0;
    QTimer::singleShot(0, &form, [&] {
        QTest::qWaitFor([&] { return QApplication::activeWindow() == &form; });
        form.edPostBoxName->setText(name);
        form.edEMailName->setText(address);
        form.edPOPServer->setText(pop);
        form.edSMTPServer->setText(smtp);
        // The check runs inside the click, so the problem text and focus are read straight after
        // it in the same lambda.
        form.btOk->click();
        shown = form.lbProblem->text();
        focused = FocusName();
        if (form.IsModal() && form.ModalResult() == mrNone)
            form.SetModalResult(LeftOpen);
    });
    // The names list holds the other mailboxes' names, used by the clash check; Edit blocks until
    // the dialog closes.
    form.Edit(mailbox, MailboxSettings(), {"Дом"});
    result = form.ModalResult();
    QCOMPARE(shown, problem);
    // LeftOpen here means OK refused to close the dialog.
    QCOMPARE(result, problem.isEmpty() ? mrOk : LeftOpen);
    if (!problem.isEmpty())
        QCOMPARE(focused, focus);
}

void TestReceiveDialogs::propertiesResult()
{
    TMailboxPropertiesForm form;
    Mailbox mailbox{"Работа", "Иван", "ivan@mail.ru", "smtp.mail.ru", "pop.mail.ru"};
    mailbox.number = 7;
    MailboxSettings settings;
    settings.login = "ivan";
    settings.popSecurity = Mail::Security::StartTls;
    settings.leaveOnServer = true;
    settings.trustedCertificate = "AA:BB";
    QTimer::singleShot(0, &form, [&] {
        QTest::qWaitFor([&] { return QApplication::activeWindow() == &form; });
        QCOMPARE(form.cbPOPSecurity->currentText(), QString("STARTTLS"));
        // No SMTP security is stored, so its box shows the choice by port number.
        QCOMPARE(form.cbSMTPSecurity->currentText(), QString("По номеру порта"));
        QVERIFY(form.lbCertificate->text().contains("AA:BB"));
        // The trailing space is trimmed in the edited mailbox: "pop.mail.ru:110 " comes back as
        // "pop.mail.ru:110".
        form.edPOPServer->setText("pop.mail.ru:110 ");
        // SMTP index 1 maps to Security::Ssl in the result below.
        form.cbSMTPSecurity->setCurrentIndex(1);
        form.cbLeaveOnServer->setChecked(false);
        form.edPassword->setText("новый");
        // Forgetting the certificate leaves trustedCertificate empty in the result.
        form.btForgetCertificate->click();
        form.btOk->click();
    });
    QVERIFY(form.Edit(mailbox, settings, {}));
    const Mailbox edited = form.EditedMailbox();
    QCOMPARE(edited.number, qint64(7));
    QCOMPARE(edited.popServer, QString("pop.mail.ru:110"));
    const MailboxSettings result = form.EditedSettings();
    // The login field was not touched, so "ivan" comes back; the typed password is not part of the
    // settings and is read through TypedPassword.
    QCOMPARE(result.login, QString("ivan"));
    QCOMPARE(result.popSecurity, std::optional<Mail::Security>(Mail::Security::StartTls));
    QCOMPARE(result.smtpSecurity, std::optional<Mail::Security>(Mail::Security::Ssl));
    QCOMPARE(result.leaveOnServer, false);
    QCOMPARE(result.trustedCertificate, QString());
    QCOMPARE(form.TypedPassword(), QString("новый"));
}

void TestReceiveDialogs::propertiesPlainWarning()
{
    TMailboxPropertiesForm form;
    Mailbox mailbox{"Работа", "", "ivan@mail.ru", "smtp.mail.ru", "pop.mail.ru"};
    MailboxSettings settings;
    settings.smtpSecurity = Mail::Security::None;
    QList<bool> shown;
    QTimer::singleShot(0, &form, [&] {
        QTest::qWaitFor([&] { return QApplication::activeWindow() == &form; });
        // Plain SMTP is stored, so the warning shows at the start; SMTP index 2 hides it and POP
        // index 3 (no encryption) shows it again, giving true, false, true.
        shown << form.lbSecurityWarning->isVisible();
        form.cbSMTPSecurity->setCurrentIndex(2);
        shown << form.lbSecurityWarning->isVisible();
        form.cbPOPSecurity->setCurrentIndex(3);
        shown << form.lbSecurityWarning->isVisible();
        // Closing with mrCancel makes Edit return false.
        form.SetModalResult(mrCancel);
    });
    QVERIFY(!form.Edit(mailbox, settings, {}));
    QCOMPARE(shown, (QList<bool>{true, false, true}));
}

TESK_TEST_MAIN(TestReceiveDialogs)
#include "tst_receivedialogs.moc"
