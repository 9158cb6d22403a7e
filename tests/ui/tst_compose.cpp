// The compose window and the answers in the program's main window, sent to the real SMTP sink of
// tests/servers: the window's title, focus and Tab order; a wrong address named with everything
// typed kept; the draft question on closing; replies and forwards (addresses, subject, quote,
// In-Reply-To and References, attachments kept, the original marked replied); a file dropped on
// the window arriving with its Cyrillic name.
#include "MailServers.h"
#include "mail/accounts/MailboxSettings.h"
#include "mail/mime/MessageParser.h"
#include "mail/session/MailSession.h"
#include "mail/store/Folder.h"
#include "support/ModalDriver.h"
#include "support/TestSupport.h"
#include "ui/ComposeUnit.h"
#include "ui/MailReader.h"
#include "ui/MainUnit.h"
#include "ui/SendController.h"

#include "mail/models/MessageListModel.h"
#include "mail/models/FolderTreeModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

namespace {

// The message every answers() row delivers. %REPLYTO% is replaced by nothing or by a whole
// Reply-To header line before delivery. The Cc repeats the user's own address in capitals, so the
// reply-to-all row shows that it is dropped whatever its case. Message-ID and References give the
// In-Reply-To and References the replies must carry. The second part is an attachment with an RFC
// 2231 encoded name, which the forward row expects back as "смета.txt".
const QByteArray OriginalMessage =
    "From: =?UTF-8?B?0JDQvdC90LAg0KHQvNC40YDQvdC+0LLQsA==?= <anna@example.ru>\r\n"  // Анна Смирнова
    "%REPLYTO%"
    "To: me@example.ru, petr@example.ru\r\n"
    "Cc: Ivan <ivan@example.ru>, ME@example.ru\r\n"
    "Subject: =?UTF-8?B?UmU6INCe0YLRh9GR0YI=?=\r\n"                                  // Re: Отчёт
    "Date: Mon, 01 Apr 2024 10:00:00 +0000\r\n"
    "Message-ID: <orig@example.ru>\r\n"
    "References: <first@example.ru>\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"b\"\r\n"
    "\r\n"
    "--b\r\n"
    "Content-Type: text/plain; charset=utf-8\r\n"
    "Content-Transfer-Encoding: 8bit\r\n"
    "\r\n"
    "Первая строка\r\n"
    "вторая строка\r\n"
    "--b\r\n"
    "Content-Type: text/plain; charset=utf-8; name*=utf-8''%D1%81%D0%BC%D0%B5%D1%82%D0%B0.txt\r\n"
    "Content-Disposition: attachment; filename*=utf-8''%D1%81%D0%BC%D0%B5%D1%82%D0%B0.txt\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "0JjRgtC+0LPQvjogMTAK\r\n"                                                         // Итого: 10
    "--b--\r\n";

// Lower-cases each address so the comparison with the expected recipients ignores case. Order and
// duplicates stay as in the list, so a repeated recipient would still make the comparison fail.
QStringList AddressesOf(const Mail::AddressList &list)
{
    QStringList out;
    for (const Mail::Address &address : list)
        out << address.address.toLower();
    return out;
}

} // namespace

// Drives the program's global main window, created once in initTestCase. The SMTP sink and the
// stored mailbox also last for the whole run, so sent messages and folder sizes carry over between
// test functions, and each test measures them against a value it reads first.
class TestCompose : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void windowTitleFocusAndTabOrder_data();
    void windowTitleFocusAndTabOrder();
    void wrongAddressIsNamedAndKept_data();
    void wrongAddressIsNamedAndKept();
    void closingAsksAboutDraft_data();
    void closingAsksAboutDraft();
    void answers_data();
    void answers();
    void droppedFileArrivesWithItsName();

private:
    // The controller is looked up among the main window's children on each call. Its list of open
    // compose windows is what Compose(), cleanup() and answers() count to find the window a
    // command has just opened.
    SendController &Sender() { return *TeskMailerForm->findChild<SendController *>(); }
    // The store of the main window's session. It is used to deliver the test message into the
    // Inbox and to read folder counts and message file paths.
    Mail::MailStore &Store() { return TeskMailerForm->Session().store(); }
    int FolderSize(Mail::Folder folder);
    TComposeForm *Compose();
    void ShowMessage(qint64 id);
    // Sends the window's message and waits until the sink holds `count` messages.
    bool SendAndWait(TComposeForm *window, int count);

    // Started once, so sentMessages() grows across all tests and is never emptied. That is why
    // sends are awaited as "previous size plus one".
    std::unique_ptr<MailServers> m_servers;
    // Id returned by StoreMailbox. FolderSize compares it with each count's mailbox, and the UI
    // calls take it as int.
    qint64 m_mailbox = 0;
};

void TestCompose::initTestCase()
{
    m_servers = std::make_unique<MailServers>();
    QVERIFY2(m_servers->start(), qPrintable(m_servers->errorString()));
    // Set before the main window is created below, so the session that window starts can already
    // see the variable.
    qputenv("TESK_EXTRA_CA_FILE", m_servers->value(QStringLiteral("MAILTEST_CA")).toUtf8());
    m_mailbox = StoreMailbox({"Работа", "Иван Петров", "me@example.ru",
                              QStringLiteral("127.0.0.1:%1").arg(m_servers->smtpPort()), "127.0.0.1:1"});
    MailboxSettings settings;
    settings.login = m_servers->user();
    settings.smtpSecurity = Mail::Security::StartTls;
    // Stored before the window exists. The login is the sink's user and sending uses STARTTLS, so
    // every send in these tests goes through the sink's encrypted path.
    StoreMailboxSettings(m_mailbox, settings);

    Application->CreateForm(TeskMailerForm);
    TeskMailerForm->Show();
    QVERIFY(QTest::qWaitForWindowExposed(TeskMailerForm));
    // Waits up to 20 s for indexing to finish, so folder counts and the message list are not read
    // halfway through an index.
    QTRY_VERIFY_WITH_TIMEOUT(!TeskMailerForm->Session().isIndexing(), 20'000);
    // The sink's password goes into the session vault under this mailbox id, after indexing, so
    // that sends can log in.
    TeskMailerForm->Session().vault().write(int(m_mailbox), m_servers->user(), m_servers->password(), false);
    // The mailbox selected in the tree is the one a new window sends from.
    TeskMailerForm->twFolders->setCurrentIndex(TeskMailerForm->Reader().folderModel().indexOf(int(m_mailbox), QString()));
}

void TestCompose::cleanup()
{
    // The recorder answers No to any question a closing window asks. Leftover windows therefore
    // close without saving a draft, and the next test's Drafts count is unchanged.
    MessageRecorder answerNo(QMessageBox::No);
    for (TComposeForm *window : Sender().composeWindows())
        window->close();
    // A close can finish after close() returns, so the list is polled until it is empty, and the
    // next test starts with no window of its own open.
    QTRY_VERIFY(Sender().composeWindows().isEmpty());
}

// Looks up the total for this mailbox's folder by the folder's directory name. A folder that has
// no count entry yet gives 0, so a "before" value taken on first use starts from zero.
int TestCompose::FolderSize(Mail::Folder folder)
{
    const auto counts = Store().folderCounts();
    for (const Mail::FolderCount &count : counts.value) {
        if (count.mailbox == m_mailbox && count.folder == Mail::folderDirName(folder))
            return int(count.total);
    }
    return 0;
}

TComposeForm *TestCompose::Compose()
{
    // Exactly one new window must appear for the action. Anything else returns nullptr, which
    // every caller turns into a failed QVERIFY.
    const int before = Sender().composeWindows().size();
    TeskMailerForm->ComposeAction->Execute();
    if (Sender().composeWindows().size() != before + 1)
        return nullptr;
    TComposeForm *window = Sender().composeWindows().last();
    // The new window is made active and awaited, because the tests then check, and type into,
    // whichever widget has the focus.
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return nullptr;
    return window;
}

// Reply and forward act on the message the reader shows. This selects the mailbox root in the
// tree, waits for the message's row, makes that row the current selection and waits until the
// reader reports the id as shown.
void TestCompose::ShowMessage(qint64 id)
{
    MailReader &reader = TeskMailerForm->Reader();
    TeskMailerForm->twFolders->setCurrentIndex(reader.folderModel().indexOf(int(m_mailbox), QString()));
    // The message was put into the store directly, so its row appears only after the list model
    // catches up; QTRY polls until it does.
    QTRY_VERIFY(reader.messageModel().rowOfMessage(id) >= 0);
    TeskMailerForm->lwMails->selectionModel()->setCurrentIndex(
        reader.messageModel().index(reader.messageModel().rowOfMessage(id), 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTRY_COMPARE(reader.shownMessageId(), std::optional<qint64>(id));
}

bool TestCompose::SendAndWait(TComposeForm *window, int count)
{
    // Sending may delete the window, so a QPointer guards the last wait: a deleted window counts
    // as closed, just like a hidden one.
    QPointer<TComposeForm> guard(window);
    window->btSend->click();
    // Three steps in order. First, at least `count` messages within 30 s; then exactly `count`, so
    // a click that sent twice fails; last, the window gone. With count 5 and a sink holding 4, the
    // first wait ends when the fifth message arrives.
    return QTest::qWaitFor([&] { return m_servers->sentMessages().size() >= count; }, 30'000) &&
           m_servers->sentMessages().size() == count &&
           QTest::qWaitFor([&] { return !guard || !guard->isVisible(); });
}

void TestCompose::windowTitleFocusAndTabOrder_data()
{
    QTest::addColumn<bool>("withAttachment");
    QTest::newRow("plain") << false;
    // The attachment list shown between the subject and the text must not take the Tab.
    QTest::newRow("with an attachment") << true;
}

// Starting from To, four Tab presses must visit Cc, Bcc, subject and text in that order, whether
// or not the attachment list is shown. After that, the title follows the subject and falls back to
// the new-message title when the subject is emptied.
void TestCompose::windowTitleFocusAndTabOrder()
{
    QFETCH(bool, withAttachment);
    TComposeForm *window = Compose();
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QString("Новое письмо"));
    // A new window opens with the focus in To and sends from the mailbox that initTestCase
    // selected in the tree.
    QCOMPARE(FocusName(), QString("edTo"));
    QCOMPARE(window->SelectedMailbox(), m_mailbox);
    if (withAttachment) {
        QTemporaryDir dir;
        const QString path = dir.filePath("план.txt");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("x") == 1);
        file.close();
        // A one-byte file is enough to make the attachment list appear; it must be visible before
        // the Tab walk starts.
        window->AddAttachmentFile(path);
        QVERIFY(window->lvAttachments->isVisible());
    }
    QStringList order;
    for (int step = 0; step < 4; ++step) {
        Press(window, Qt::Key_Tab);
        order << FocusName();
    }
    QCOMPARE(order, QStringList({"edCc", "edBcc", "edSubject", "meText"}));
    window->edSubject->setFocus();
    Type(window, "Отчёт за май");
    QCOMPARE(window->windowTitle(), QString("Отчёт за май"));
    window->edSubject->clear();
    QCOMPARE(window->windowTitle(), QString("Новое письмо"));
}

void TestCompose::wrongAddressIsNamedAndKept_data()
{
    // The field that gets the bad text, the text itself, and a word the problem label must
    // contain. The last row types into the subject and leaves every recipient field empty, so the
    // label must name the missing recipient instead of a field.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("named");
    QTest::newRow("Кому: two @") << "edTo" << "Анна <anna@@example.ru>" << "Кому";
    QTest::newRow("Копия: no domain") << "edCc" << "petr@" << "Копия";
    QTest::newRow("Скрытая копия: second entry") << "edBcc" << "ok@example.ru, без собаки" << "Скрытая копия";
    QTest::newRow("nobody at all") << "edSubject" << "Тема без адресов" << "получателя";
}

void TestCompose::wrongAddressIsNamedAndKept()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, named);
    TComposeForm *window = Compose();
    QVERIFY(window);
    auto *edit = window->findChild<QLineEdit *>(field);
    QVERIFY(edit);
    // In rows other than To, the To field gets a valid address so the tested field holds the only
    // fault. In the subject row it is cleared, which leaves no recipient at all.
    if (field != "edTo")
        window->edTo->setText(field == "edSubject" ? QString() : QString("anna@example.ru"));
    edit->setText(typed);
    window->meText->setPlainText("Текст письма");
    // The To text and the Outbox size are taken before sending, to show afterwards that the
    // refused send changed neither.
    const QString to = window->edTo->text();
    const int outbox = FolderSize(Mail::Folder::Outbox);

    window->btSend->click();
    // A refused send keeps the window open and shows the problem label instead.
    QVERIFY(window->isVisible());
    QVERIFY(window->lbProblem->isVisible());
    QVERIFY2(window->lbProblem->text().contains(named), qPrintable(window->lbProblem->text()));
    if (field != "edSubject") {
        // The wrong entry itself is quoted, so the user sees which of several it is.
        const QString wrong = typed.section(',', -1).trimmed();
        QVERIFY2(window->lbProblem->text().contains(wrong), qPrintable(window->lbProblem->text()));
        // The focus moves to the field that holds the wrong entry. With no recipient at all, it
        // goes to To.
        QCOMPARE(FocusName(), field);
    } else {
        QCOMPARE(FocusName(), QString("edTo"));
    }
    // Nothing typed is lost, and nothing is queued in the Outbox.
    QCOMPARE(edit->text(), typed);
    QCOMPARE(window->edTo->text(), to);
    QCOMPARE(window->meText->toPlainText(), QString("Текст письма"));
    QCOMPARE(FolderSize(Mail::Folder::Outbox), outbox);
}

void TestCompose::closingAsksAboutDraft_data()
{
    // Whether anything is entered, the button the recorder gives, and the expected outcome. With
    // nothing typed no question is asked, so the answer column has no effect in the first row.
    QTest::addColumn<bool>("typed");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<int>("drafts");
    QTest::newRow("nothing typed: no question") << false << QMessageBox::Yes << true << 0;
    QTest::newRow("Да: kept in Черновики") << true << QMessageBox::Yes << true << 1;
    QTest::newRow("Нет: dropped") << true << QMessageBox::No << true << 0;
    QTest::newRow("Отмена: stays open") << true << QMessageBox::Cancel << false << 0;
}

void TestCompose::closingAsksAboutDraft()
{
    QFETCH(bool, typed);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, closed);
    QFETCH(int, drafts);
    // Drafts are counted before the window opens; the test checks only the difference.
    const int before = FolderSize(Mail::Folder::Drafts);
    TComposeForm *window = Compose();
    QVERIFY(window);
    if (typed) {
        // A wrong address does not stop a draft: it is kept as typed.
        Type(window, "anna@example.ru");
        window->edBcc->setText("hidden@example.ru");
        window->edSubject->setFocus();
        Type(window, "Черновик письма");
        window->meText->setFocus();
        Type(window, "Начало");
    }
    QPointer<TComposeForm> guard(window);
    {
        // The recorder answers with the row's button and keeps every box shown. The block ends
        // before the window's state is checked.
        MessageRecorder recorder(answer);
        RequestClose(window);
        // Exactly one question when something was typed and none otherwise; its caption is the
        // subject.
        QCOMPARE(int(recorder.Boxes().size()), typed ? 1 : 0);
        if (typed)
            QCOMPARE(recorder.Boxes().front().caption, QString("Черновик письма"));
    }
    // Closed means deleted or hidden. The Cancel row must leave the window open, and cleanup()
    // then closes it by answering No.
    QCOMPARE(!guard || !guard->isVisible(), closed);
    QCOMPARE(FolderSize(Mail::Folder::Drafts) - before, drafts);
    if (drafts == 0)
        return;
    // The draft as saved: the subject, the text and the hidden copy the user typed.
    const QString dir = Store().layout().mailboxPath(int(m_mailbox)) + "/.Drafts/cur";
    // QDir::Time sorts newest first, so first() is the draft just saved even if earlier rows left
    // others behind.
    const QStringList files = QDir(dir).entryList(QDir::Files, QDir::Time);
    QVERIFY(!files.isEmpty());
    QFile file(dir + '/' + files.first());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray raw = file.readAll();
    const Mail::MessageParser draft(raw);
    QCOMPARE(draft.message().subject, QString("Черновик письма"));
    QVERIFY(draft.message().text.contains("Начало"));
    // The hidden copy is looked for in the raw bytes of the saved file.
    QVERIFY(raw.contains("hidden@example.ru"));
}

void TestCompose::answers_data()
{
    // The object name of a main-window action, the header line put in place of %REPLYTO%, the
    // recipients expected in To then Cc order, and the subject expected in both the field and the
    // window title.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("replyTo");
    QTest::addColumn<QStringList>("recipients");   // To and Cc of the answer
    QTest::addColumn<QString>("subject");
    // A plain reply goes to the From address.
    QTest::newRow("Ответить: From") << "ReplyAction" << QByteArray() << QStringList{"anna@example.ru"}
                                    << "Re: Отчёт";
    // With a Reply-To header, the reply goes to that address alone and not to From.
    QTest::newRow("Ответить: Reply-To") << "ReplyAction" << QByteArray("Reply-To: list@example.ru\r\n")
                                        << QStringList{"list@example.ru"} << "Re: Отчёт";
    // The others, but never the user's own address in any spelling.
    QTest::newRow("Ответить всем") << "ReplyAllAction" << QByteArray()
                                   << QStringList{"anna@example.ru", "petr@example.ru", "ivan@example.ru"}
                                   << "Re: Отчёт";
    // A forward starts with no recipients. Its subject gets the forward prefix even though the
    // original already starts with "Re:", while replies keep that subject unchanged.
    QTest::newRow("Переслать") << "ForwardAction" << QByteArray() << QStringList{} << "Fwd: Re: Отчёт";
}

void TestCompose::answers()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, replyTo);
    QFETCH(QStringList, recipients);
    QFETCH(QString, subject);
    const bool forward = command == "ForwardAction";
    QByteArray raw = OriginalMessage;
    raw.replace("%REPLYTO%", replyTo);
    // The message goes straight into the store's Inbox, not through a server. Its id is used to
    // show it and later to find its file.
    const Mail::StoreResult<qint64> original = Store().deliver(int(m_mailbox), Mail::Folder::Inbox, raw);
    QVERIFY(original.ok());
    ShowMessage(original.value);

    const int windows = Sender().composeWindows().size();
    // The action is found by object name and run while the original is shown, as the menu would
    // run it.
    TeskMailerForm->findChild<TAction *>(command)->Execute();
    QCOMPARE(Sender().composeWindows().size(), windows + 1);
    TComposeForm *window = Sender().composeWindows().last();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QStringList shown;
    // Each To and Cc entry is reduced to its address. An entry with a display name keeps only the
    // part after '<', with '>' removed; a bare entry is only trimmed. Both are lower-cased.
    for (const QLineEdit *field : {window->edTo, window->edCc}) {
        for (const QString &entry : field->text().split(',', Qt::SkipEmptyParts))
            shown << entry.section('<', -1).remove('>').trimmed().toLower();
    }
    QCOMPARE(shown, recipients);
    QCOMPARE(window->edSubject->text(), subject);
    QCOMPARE(window->windowTitle(), subject);
    const QString text = window->meText->toPlainText();
    // The forward quotes headers and text and keeps the attachment under its decoded name. Having
    // no recipient, it leaves the focus in To, so a recipient is set here for the send to go
    // through.
    if (forward) {
        QVERIFY2(text.contains("От: Анна Смирнова <anna@example.ru>"), qPrintable(text));
        QVERIFY(text.contains("Тема: Re: Отчёт"));
        QVERIFY(text.contains("Первая строка\nвторая строка"));
        QCOMPARE(window->Attachments().size(), 1);
        QCOMPARE(window->Attachments().front().fileName, QString("смета.txt"));
        QCOMPARE(FocusName(), QString("edTo"));
        window->edTo->setText("boss@example.ru");
    } else {
        // The date and the author on a line of their own, the text quoted under it.
        const QString quoted = QString("%1, Анна Смирнова пишет:\n> Первая строка\n> вторая строка")
                                   .arg(QDateTime(QDate(2024, 4, 1), QTime(10, 0), Qt::UTC)
                                            .toLocalTime()
                                            .toString("dd.MM.yyyy HH:mm"));
        QVERIFY2(text.contains(quoted), qPrintable(text));
        // A reply already has its recipients, so the focus goes to the text, and no attachment is
        // carried over.
        QCOMPARE(FocusName(), QString("meText"));
        QVERIFY(window->Attachments().isEmpty());
    }
    const int sent = m_servers->sentMessages().size();
    QVERIFY(SendAndWait(window, sent + 1));

    const MailServers::SentMessage delivered = m_servers->sentMessages().last();
    const Mail::MessageParser parsed(delivered.raw);
    QCOMPARE(parsed.message().subject, subject);
    // Checked on the SMTP envelope recipients, which include any Bcc, not only on the headers.
    QVERIFY(!delivered.recipients.contains("me@example.ru", Qt::CaseInsensitive));
    // The Maildir file name of the original ends in ":2," followed by its flag letters. The
    // Maildir 'R' marks a message as replied to, so a forward must leave it unset and a reply must
    // set it.
    const QString flags = QFileInfo(Store().messageFilePath(original.value)).fileName().section(":2,", 1);
    if (forward) {
        QCOMPARE(parsed.message().attachments.size(), 1);
        QCOMPARE(parsed.message().attachments.front().name, QString("смета.txt"));
        // The attachment's bytes arrive as the original part's decoded content.
        QCOMPARE(parsed.attachmentData(0), QString("Итого: 10\n").toUtf8());
        QVERIFY(!flags.contains('R'));
        return;
    }
    // The headers of the sent reply hold the same recipients, in the same order, as the window
    // showed, compared without case.
    QCOMPARE(QStringList(AddressesOf(parsed.message().to) + AddressesOf(parsed.message().cc)), recipients);
    QCOMPARE(parsed.message().inReplyTo, QByteArray("orig@example.ru"));
    // The References chain is the original's References followed by the original's Message-ID.
    QCOMPARE(parsed.message().references, QList<QByteArray>({"first@example.ru", "orig@example.ru"}));
    QVERIFY2(flags.contains('R'), qPrintable(flags));
}

void TestCompose::droppedFileArrivesWithItsName()
{
    QTemporaryDir dir;
    // The name mixes Cyrillic letters, spaces and guillemets, so it must survive encoding on send
    // and parsing on receipt unchanged.
    const QString path = dir.filePath("отчёт за май «итог».txt");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Строка отчёта\n");
    file.close();

    TComposeForm *window = Compose();
    QVERIFY(window);
    // The new window has the focus in To, so the typed recipient lands there.
    Type(window, "anna@example.ru");
    window->edSubject->setText("С вложением");
    // Dropped on the text, which would otherwise paste the file's address as text.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    // A QTextEdit takes drag events on its viewport, so the events are sent there, at its centre.
    QWidget *target = window->meText->viewport();
    const QPoint at = target->rect().center();
    // A drop is handled only after an accepted drag-enter, so the enter event is sent and checked
    // first.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    QVERIFY(drop.isAccepted());
    // The text stays empty, because the file became an attachment instead.
    QCOMPARE(window->meText->toPlainText(), QString());
    QCOMPARE(window->lvAttachments->count(), 1);
    // The size shown is the file's UTF-8 length: six two-byte letters, a space, six more two-byte
    // letters and a newline give 12 + 1 + 12 + 1 = 26 bytes.
    QCOMPARE(window->lvAttachments->item(0)->text(), QString("отчёт за май «итог».txt (26 байт)"));

    const int sent = m_servers->sentMessages().size();
    QVERIFY(SendAndWait(window, sent + 1));
    const Mail::MessageParser parsed(m_servers->sentMessages().last().raw);
    QCOMPARE(parsed.message().attachments.size(), 1);
    QCOMPARE(parsed.message().attachments.front().name, QString("отчёт за май «итог».txt"));
    QCOMPARE(parsed.attachmentData(0), QString("Строка отчёта\n").toUtf8());
    // Sent must hold one message for each message the sink has received in this run, this one
    // included. This holds only if every earlier send of the run was also stored in Sent.
    QCOMPARE(FolderSize(Mail::Folder::Sent), sent + 1);
}

TESK_TEST_MAIN(TestCompose)
#include "tst_compose.moc"
