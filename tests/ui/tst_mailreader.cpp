// The reading side of the main window over a real store: the folder tree, the mail list, the
// header strip and the text of Russian mail in several charsets, and the commands on the shown
// messages (delete, mark unread, encoding, save attachments, import).
#include "mail/accounts/MailboxStore.h"
#include "mail/models/FolderTreeModel.h"
#include "mail/models/MessageListModel.h"
#include "mail/session/MailSession.h"
#include "support/TestSupport.h"
#include "ui/MailHeaderStrip.h"
#include "ui/MailItemDelegate.h"
#include "ui/MailReader.h"
#include "ui/MainUnit.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

using Mail::FolderTreeModel;
using Mail::MessageListModel;

namespace {

// Turns text into the bytes of the named charset, so each message below carries real KOI8-R or
// windows-1251 bytes that the reader has to decode, not Qt's UTF-16.
QByteArray Encode(const char *charset, const QString &text)
{
    QStringEncoder encoder(charset);
    return encoder(text);
}

// An RFC 2047 word in base64.
QByteArray Word(const char *charset, const QString &text)
{
    // The text is first encoded into the charset and only then base64'd, so decoding the header
    // takes both steps. The charset name inside the word is the one the reader must honour to get
    // the Cyrillic back.
    return "=?" + QByteArray(charset) + "?B?" + Encode(charset, text).toBase64() + "?=";
}

// Builds a single-part message with CRLF line ends. The body is marked 8bit and copied as given,
// so its bytes stay in whatever charset the caller encoded them in.
QByteArray PlainMessage(const QByteArray &from, const QByteArray &subject, const QByteArray &date,
                        const QByteArray &contentType, const QByteArray &body)
{
    // The Message-ID is the first 20 hex digits of the Date text. Messages with different dates
    // therefore get different IDs, and the import case below prefixes them with "i" to keep its
    // copies apart from delivered ones.
    return "From: " + from + "\r\nTo: Я <me@example.ru>\r\nSubject: " + subject +
           "\r\nDate: " + date + "\r\nMessage-ID: <" + date.toHex().left(20) +
           "@example.ru>\r\nMIME-Version: 1.0\r\nContent-Type: " + contentType +
           "\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + body + "\r\n";
}

// Each text constant is the decoded body the text pane must show once its message is selected and
// decoded correctly.
const QString Koi8Text = QStringLiteral("Добрый день! Отчёт за март во вложении не нужен.");
const QString Cp1251Text = QStringLiteral("Смета на ремонт квартиры, посмотрите, пожалуйста.");
const QString Utf8Text = QStringLiteral("Привет из юникода: ёлка, щука, объявление.");
const QString UnlabelledText = QStringLiteral(
    "Съешь же ещё этих мягких французских булок, да выпей чаю. Письмо без кодировки.");
// The attachment's bytes are UTF-8, and a saved file is compared against them byte for byte.
const QByteArray AttachmentBytes = QStringLiteral("строка первая\nстрока вторая\n").toUtf8();
// The name has a space and Cyrillic letters, so it can only travel in the percent-encoded
// filename* form.
const QString AttachmentName = QStringLiteral("Смета квартиры.txt");

QByteArray Koi8Message()
{
    return PlainMessage(Word("KOI8-R", "Иван Петров") + " <ivan@example.ru>",
                        Word("KOI8-R", "Отчёт за март"), "Mon, 01 Apr 2024 10:00:00 +0300",
                        "text/plain; charset=KOI8-R", Encode("KOI8-R", Koi8Text));
}

QByteArray Cp1251MessageWithAttachment()
{
    // The filename* parameter needs the UTF-8 bytes percent-encoded, spaces included, after the
    // UTF-8'' prefix.
    const QByteArray encodedName =
        QUrl::toPercentEncoding(AttachmentName).replace(' ', "%20");
    // Builds multipart/mixed with boundary b1. The first part is the windows-1251 body that is
    // shown as text. The second is a base64 UTF-8 attachment. The closing "--b1--" ends the
    // message.
    return "From: " + Word("windows-1251", "Мария") + " <maria@example.ru>\r\n"
           "To: me@example.ru\r\nSubject: " + Word("windows-1251", "Смета") + "\r\n"
           "Date: Tue, 02 Apr 2024 10:00:00 +0300\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
           "--b1\r\nContent-Type: text/plain; charset=windows-1251\r\n"
           "Content-Transfer-Encoding: 8bit\r\n\r\n" + Encode("windows-1251", Cp1251Text) + "\r\n"
           "--b1\r\nContent-Type: text/plain; charset=utf-8\r\n"
           "Content-Disposition: attachment; filename*=UTF-8''" + encodedName + "\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n" + AttachmentBytes.toBase64() + "\r\n"
           "--b1--\r\n";
}

QByteArray Utf8Message()
{
    return PlainMessage("Пётр <petr@example.ru>", Word("UTF-8", "Привет из UTF-8"),
                        "Wed, 03 Apr 2024 10:00:00 +0300", "text/plain; charset=UTF-8",
                        Utf8Text.toUtf8());
}

// The Content-Type names no charset while the body is windows-1251, so the shown text depends on
// the reader's guess.
QByteArray UnlabelledMessage()
{
    return PlainMessage("anon@example.ru", "unlabelled", "Thu, 04 Apr 2024 10:00:00 +0300",
                        "text/plain", Encode("windows-1251", UnlabelledText));
}

// The index as another program reads it: its own read-only connection, the documented view.
int SeenInIndex(const QString &indexPath, qint64 id)
{
    // Stays -1 when the index can't be opened or has no row for the id; otherwise it is the stored
    // seen value.
    int seen = -1;
    {
        // A separate, named, read-only connection reads what is on disk, apart from the
        // application's own connection. The inner block destroys it before removeDatabase.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "reader-check");
        db.setDatabaseName(indexPath);
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare("SELECT seen FROM messages WHERE id = ?");
            query.addBindValue(id);
            if (query.exec() && query.next())
                seen = query.value(0).toInt();
        }
    }
    // Removing the connection by name lets the next call add "reader-check" again.
    QSqlDatabase::removeDatabase("reader-check");
    return seen;
}

} // namespace

// QtTest runs the slots in declaration order against one window and one store. Later cases rely on
// what earlier ones left behind: read flags, the deleted KOI8-R message, the date sort.
class TestMailReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void folderTreeShowsMailboxesWithCountsAndBold();
    void listHasColumnsAndSortsByDateNewestFirst();
    void listSortsByAClickedColumn();
    void recipientsColumnInTheUserOwnFolders();
    void commandsFollowTheSelection();
    void selectingShowsHeadersAndTextAndMarksRead_data();
    void selectingShowsHeadersAndTextAndMarksRead();
    void upAndDownShowTheNextMessage();
    void markUnreadMakesTheMessageUnreadAgain();
    void encodingChoiceOverridesTheGuessForThatMessage();
    void encodingMenuOffersTheCharsetsAsRadioEntries();
    void sourceShowsTheStoredMessage();
    void saveAttachmentsWritesDecodedFilesAndNeverOverwrites();
    void deleteKeyStaysWithAFieldBeingEdited();
    void deleteMovesToTrashAndTrashAsksBeforeRemoving();
    void importTakesWhatCanBeReadAndCountsTheSkipped();
    void indexProgressIsShownOnTheStatusBar();

private:
    MailReader &Reader() { return TeskMailerForm->Reader(); }
    Mail::MailStore &Store() { return TeskMailerForm->Session().store(); }
    MessageListModel &List() { return Reader().messageModel(); }
    void OpenFolder(const QString &folder);
    void SelectRow(int row);
    int RowOf(qint64 id) { return List().rowOfMessage(id); }
    QString MessageFile(qint64 id) { return Store().messageFilePath(id); }

    // Ids of the four delivered messages. They stay 0 until initTestCase, and the deliver lambda
    // makes a failed delivery -1.
    qint64 koi8_ = 0, cp1251_ = 0, utf8_ = 0, unlabelled_ = 0;
};

void TestMailReader::initTestCase()
{
    // The one stored mailbox is the one every call below addresses as mailbox 1.
    StoreMailbox({"Почта", "Я", "me@example.ru", "smtp.example.ru", "pop.example.ru"});
    Application->SetTitle("Tesk - Vadederar");
    Application->CreateForm(TeskMailerForm);
    TeskMailerForm->Show();
    TeskMailerForm->SetWindowState(wsNormal);
    // Key clicks and setFocus later need the window exposed and active, not just shown.
    QVERIFY(QTest::qWaitForWindowExposed(TeskMailerForm));
    TeskMailerForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(TeskMailerForm));
    // Delivery waits until the session reports that indexing has finished.
    QTRY_VERIFY(!TeskMailerForm->Session().isIndexing());
    // Maps a failed StoreResult to -1 so the single QVERIFY below catches any of the four.
    const auto deliver = [this](const QByteArray &raw) {
        const Mail::StoreResult<qint64> id = Store().deliver(1, Mail::Folder::Inbox, raw);
        return id.ok() ? id.value : -1;
    };
    // Delivery order follows the Date headers, oldest first. With the list sorted newest first,
    // the unlabelled message is row 0 and the KOI8-R one row 3.
    koi8_ = deliver(Koi8Message());
    cp1251_ = deliver(Cp1251MessageWithAttachment());
    utf8_ = deliver(Utf8Message());
    unlabelled_ = deliver(UnlabelledMessage());
    QVERIFY(koi8_ > 0 && cp1251_ > 0 && utf8_ > 0 && unlabelled_ > 0);
    // An empty folder name is the inbox, as the folder tree case reads it.
    OpenFolder(QString());
}

void TestMailReader::OpenFolder(const QString &folder)
{
    // Folders are found by mailbox number and name: empty for the inbox, dotted names such as
    // ".Trash" for the others.
    const QModelIndex index = Reader().folderModel().indexOf(1, folder);
    QVERIFY(index.isValid());
    // Changing the tree's current index is what switches the list. The check after it shows the
    // switch happens before this call returns.
    TeskMailerForm->twFolders->setCurrentIndex(index);
    QCOMPARE(List().folder(), folder);
}

void TestMailReader::SelectRow(int row)
{
    QTreeView *list = TeskMailerForm->lwMails;
    // ClearAndSelect with Rows, as a click would do: one whole row is selected and made current,
    // and the reader shows the message on that change.
    list->selectionModel()->setCurrentIndex(List().index(row, 0),
                                            QItemSelectionModel::ClearAndSelect |
                                                QItemSelectionModel::Rows);
}

void TestMailReader::folderTreeShowsMailboxesWithCountsAndBold()
{
    QTreeView *tree = TeskMailerForm->twFolders;
    const FolderTreeModel &folders = Reader().folderModel();
    // The mailbox node carries the mailbox name and starts expanded.
    const QModelIndex mailbox = folders.indexOfMailbox(1);
    QCOMPARE(mailbox.data().toString(), QString("Почта"));
    QVERIFY(tree->isExpanded(mailbox));
    const auto *delegate = qobject_cast<MailItemDelegate *>(tree->itemDelegate());
    QVERIFY(delegate);
    const QModelIndex inbox = folders.indexOf(1, QString());
    const QModelIndex trash = folders.indexOf(1, ".Trash");
    // All four delivered messages are unread, so the inbox shows a count of 4 and is bold. Trash
    // has nothing unread, so it shows no count and is not bold.
    QCOMPARE(inbox.data().toString(), QString("Входящие (4)"));
    QVERIFY(delegate->styleFor(inbox, tree).font.bold());
    QCOMPARE(trash.data().toString(), QString("Корзина"));
    QVERIFY(!delegate->styleFor(trash, tree).font.bold());
}

void TestMailReader::listHasColumnsAndSortsByDateNewestFirst()
{
    const QHeaderView *header = TeskMailerForm->lwMails->header();
    QStringList titles;
    for (int column = 0; column < List().columnCount(); ++column)
        titles << List().headerData(column, Qt::Horizontal).toString();
    // Inbox columns: sender, subject, date, size.
    QCOMPARE(titles, QStringList({"От", "Тема", "Дата", "Размер"}));
    QVERIFY(TeskMailerForm->lwMails->isSortingEnabled());
    // The list starts sorted by the date column, newest first.
    QCOMPARE(header->sortIndicatorSection(), int(MessageListModel::DateColumn));
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(List().rowCount(), 4);
    QCOMPARE(List().messageId(0), unlabelled_);
    QCOMPARE(List().messageId(3), koi8_);
    // The person column shows the decoded display name without the address.
    QCOMPARE(List().index(3, MessageListModel::PersonColumn).data().toString(),
             QString("Иван Петров"));
    QCOMPARE(List().index(3, MessageListModel::SubjectColumn).data().toString(),
             QString("Отчёт за март"));
    const auto *delegate = qobject_cast<MailItemDelegate *>(TeskMailerForm->lwMails->itemDelegate());
    // Row 0 is still unread at this point, so the delegate draws it bold.
    QVERIFY(delegate->styleFor(List().index(0, 1), TeskMailerForm->lwMails).font.bold());
}

void TestMailReader::listSortsByAClickedColumn()
{
    QHeaderView *header = TeskMailerForm->lwMails->header();
    const int subject = MessageListModel::SubjectColumn;
    // Clicks 10 pixels into the subject section, halfway down the header, as a user would.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(subject) + 10, header->height() / 2));
    QCOMPARE(List().sortColumn(), subject);
    QStringList subjects;
    for (int row = 0; row < List().rowCount(); ++row)
        subjects << List().index(row, subject).data().toString();
    // Ascending order: the Latin subject comes before the Cyrillic ones.
    QCOMPARE(subjects, QStringList({"unlabelled", "Отчёт за март", "Привет из UTF-8", "Смета"}));
    // Restores the date sort, which the row numbers in later cases assume.
    header->setSortIndicator(MessageListModel::DateColumn, Qt::DescendingOrder);
    QCOMPARE(List().messageId(0), unlabelled_);
}

void TestMailReader::recipientsColumnInTheUserOwnFolders()
{
    // In the sent folder the first column is titled for recipients; back in the inbox it is the
    // sender again.
    OpenFolder(".Sent");
    QCOMPARE(List().headerData(0, Qt::Horizontal).toString(), QString("Кому"));
    OpenFolder(QString());
    QCOMPARE(List().headerData(0, Qt::Horizontal).toString(), QString("От"));
}

void TestMailReader::commandsFollowTheSelection()
{
    // With no selection nothing is shown, so every command on a message is disabled while import
    // stays available.
    TeskMailerForm->lwMails->selectionModel()->clear();
    QVERIFY(!Reader().shownMessageId());
    for (TAction *action : {TeskMailerForm->DeleteMailAction, TeskMailerForm->MarkUnreadAction,
                            TeskMailerForm->SaveAttachmentsAction, TeskMailerForm->EncodingAction})
        QVERIFY2(!action->Enabled(), qPrintable(action->objectName()));
    QVERIFY(TeskMailerForm->ImportMailAction->Enabled());
    // With nothing shown the text is editable, as the window always had it.
    QVERIFY(!TeskMailerForm->mmMail->isReadOnly());
    // The windows-1251 message has an attachment, so all four commands come on.
    SelectRow(RowOf(cp1251_));
    TeskMailerForm->lwMails->setFocus();
    for (TAction *action : {TeskMailerForm->DeleteMailAction, TeskMailerForm->MarkUnreadAction,
                            TeskMailerForm->SaveAttachmentsAction, TeskMailerForm->EncodingAction})
        QVERIFY2(action->Enabled(), qPrintable(action->objectName()));
    // The UTF-8 message has no attachment, so only saving attachments goes off.
    SelectRow(RowOf(utf8_));
    QVERIFY(!TeskMailerForm->SaveAttachmentsAction->Enabled());
}

void TestMailReader::selectingShowsHeadersAndTextAndMarksRead_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("attachments");
    QTest::newRow("KOI8-R") << 0 << "Иван Петров <ivan@example.ru>"
                            << "Отчёт за март" << Koi8Text << QString();
    QTest::newRow("windows-1251 with an attachment")
        << 1 << "Мария <maria@example.ru>"
        << "Смета" << Cp1251Text << AttachmentName + " (1 КБ)";
    QTest::newRow("UTF-8") << 2 << "Пётр <petr@example.ru>"
                           << "Привет из UTF-8" << Utf8Text << QString();
    QTest::newRow("unlabelled windows-1251")
        << 3 << "anon@example.ru" << "unlabelled" << UnlabelledText << QString();
}

void TestMailReader::selectingShowsHeadersAndTextAndMarksRead()
{
    QFETCH(int, which);
    const qint64 id = QList<qint64>{koi8_, cp1251_, utf8_, unlabelled_}[which];
    // Unread again, whatever an earlier row did.
    TeskMailerForm->lwMails->selectionModel()->clear();
    QVERIFY(Store().setSeen(id, false).ok());
    QVERIFY(List().index(RowOf(id), 0).data(MessageListModel::UnreadRole).toBool());

    SelectRow(RowOf(id));
    // The message is shown as soon as SelectRow returns, with no event loop turn.
    QCOMPARE(Reader().shownMessageId(), std::optional<qint64>(id));
    const MailHeaderStrip &strip = Reader().headerStrip();
    QTEST(strip.text(MailHeaderStrip::From), "from");
    QTEST(strip.text(MailHeaderStrip::Subject), "subject");
    QCOMPARE(strip.text(MailHeaderStrip::To).contains("me@example.ru"), true);
    // The strip shows the day, month and year, then the hour in local time. which + 1 is the day
    // of the month in each message's Date header. The expected hour goes through the same
    // toLocalTime, so the check holds in any time zone.
    QCOMPARE(strip.text(MailHeaderStrip::Date), QString("0%1.04.2024 %2")
                                                    .arg(which + 1)
                                                    .arg(QDateTime::fromString(
                                                             QString("2024-04-0%1T10:00:00+03:00")
                                                                 .arg(which + 1),
                                                             Qt::ISODate)
                                                             .toLocalTime()
                                                             .toString("HH:mm")));
    QTEST(strip.text(MailHeaderStrip::Attachments), "attachments");
    QVERIFY(TeskMailerForm->mmMail->isReadOnly());
    QTEST(TeskMailerForm->mmMail->toPlainText().trimmed(), "text");

    // Read once the text is on the screen: the file name carries S, the index says seen, the
    // row is no longer bold.
    QTRY_VERIFY2(MessageFile(id).endsWith("S"), qPrintable(MessageFile(id)));
    QVERIFY(MessageFile(id).contains("/cur/"));
    // Read through a separate connection, so the seen flag must already be written to the index
    // file, not just held in memory.
    QCOMPARE(SeenInIndex(TeskMailerForm->Session().indexPath(), id), 1);
    QVERIFY(!List().index(RowOf(id), 0).data(MessageListModel::UnreadRole).toBool());
    // The list kept its place through the change.
    QCOMPARE(TeskMailerForm->lwMails->currentIndex().row(), RowOf(id));
}

void TestMailReader::upAndDownShowTheNextMessage()
{
    SelectRow(0);
    TeskMailerForm->lwMails->setFocus();
    for (int row = 1; row < List().rowCount(); ++row) {
        // Each Down key moves the current row, and the next message is shown before keyClick
        // returns.
        QTest::keyClick(TeskMailerForm->lwMails, Qt::Key_Down);
        // At once, with no event loop turn in between.
        QCOMPARE(Reader().shownMessageId(), std::optional<qint64>(List().messageId(row)));
    }
    // From the last row, Up goes back to the second-to-last.
    QTest::keyClick(TeskMailerForm->lwMails, Qt::Key_Up);
    QCOMPARE(Reader().shownMessageId(),
             std::optional<qint64>(List().messageId(List().rowCount() - 2)));
}

void TestMailReader::markUnreadMakesTheMessageUnreadAgain()
{
    SelectRow(RowOf(utf8_));
    // The message has to be read first, or marking it unread would change nothing.
    QTRY_VERIFY(MessageFile(utf8_).endsWith("S"));
    TeskMailerForm->MarkUnreadAction->Execute();
    QVERIFY(!MessageFile(utf8_).endsWith("S"));
    QCOMPARE(SeenInIndex(TeskMailerForm->Session().indexPath(), utf8_), 0);
    QVERIFY(List().index(RowOf(utf8_), 0).data(MessageListModel::UnreadRole).toBool());
    // Earlier cases read every inbox message, so after this one is marked unread again the count
    // is exactly 1.
    QCOMPARE(Reader().folderModel().indexOf(1, QString()).data().toString(),
             QString("Входящие (1)"));
    // Still shown: the user is reading it.
    QCOMPARE(Reader().shownMessageId(), std::optional<qint64>(utf8_));
}

void TestMailReader::encodingChoiceOverridesTheGuessForThatMessage()
{
    SelectRow(RowOf(unlabelled_));
    QCOMPARE(TeskMailerForm->mmMail->toPlainText().trimmed(), UnlabelledText);
    Reader().setCharsetOverride(Mail::CharsetOverride::Koi8r);
    // The expected text is the windows-1251 bytes decoded as KOI8-R, the same wrong decoding the
    // override forces.
    const QString asKoi8 = QStringDecoder("KOI8-R")(Encode("windows-1251", UnlabelledText));
    QCOMPARE(TeskMailerForm->mmMail->toPlainText().trimmed(), asKoi8);
    // The choice stays with that message, and only with it.
    SelectRow(RowOf(utf8_));
    QCOMPARE(Reader().charsetOverride(), Mail::CharsetOverride::Auto);
    QCOMPARE(TeskMailerForm->mmMail->toPlainText().trimmed(), Utf8Text);
    SelectRow(RowOf(unlabelled_));
    QCOMPARE(Reader().charsetOverride(), Mail::CharsetOverride::Koi8r);
    QCOMPARE(TeskMailerForm->mmMail->toPlainText().trimmed(), asKoi8);
    // Going back to Auto restores the guessed decoding and leaves no override for later cases.
    Reader().setCharsetOverride(Mail::CharsetOverride::Auto);
    QCOMPARE(TeskMailerForm->mmMail->toPlainText().trimmed(), UnlabelledText);
}

void TestMailReader::encodingMenuOffersTheCharsetsAsRadioEntries()
{
    SelectRow(RowOf(koi8_));
    QStringList offered;
    // Execute does not return while the popup is open, so this zero-delay timer fires inside it:
    // it records the entries, triggers one and closes the menu. If no popup is active, offered
    // stays empty and the compare below fails.
    QTimer::singleShot(0, this, [&offered] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        QAction *pick = nullptr;
        for (QAction *entry : menu->actions()) {
            if (entry->isSeparator())
                continue;
            // A trailing "*" marks the checked entry, so the expected list shows Auto as the
            // current choice.
            offered << entry->text() + (entry->isChecked() ? "*" : "");
            if (entry->text() == "Windows-1251")
                pick = entry;
        }
        if (pick)
            pick->trigger();
        menu->close();
    });
    TeskMailerForm->EncodingAction->Execute();
    QCOMPARE(offered, QStringList({"Авто*", "UTF-8", "KOI8-R", "Windows-1251", "CP866",
                                   "ISO-8859-5", "Исходный текст письма"}));
    // Choosing Windows-1251 decodes this KOI8-R body as windows-1251, which gives the text built
    // below.
    QCOMPARE(Reader().charsetOverride(), Mail::CharsetOverride::Windows1251);
    QCOMPARE(TeskMailerForm->mmMail->toPlainText().trimmed(),
             QStringDecoder("windows-1251")(Encode("KOI8-R", Koi8Text)));
    // Resets to Auto so the override does not follow later cases.
    Reader().setCharsetOverride(Mail::CharsetOverride::Auto);
}

void TestMailReader::sourceShowsTheStoredMessage()
{
    SelectRow(RowOf(utf8_));
    // The source view shows the stored message as it is: the header keeps its encoded word, and
    // the 8bit UTF-8 body reads as text. The pane stays read-only.
    Reader().setShowSource(true);
    const QString source = TeskMailerForm->mmMail->toPlainText();
    QVERIFY(source.contains("Subject: =?UTF-8?B?"));
    QVERIFY(source.contains(Utf8Text));
    QVERIFY(TeskMailerForm->mmMail->isReadOnly());
    Reader().setShowSource(false);
    QCOMPARE(TeskMailerForm->mmMail->toPlainText().trimmed(), Utf8Text);
}

void TestMailReader::saveAttachmentsWritesDecodedFilesAndNeverOverwrites()
{
    QTemporaryDir target;
    // Replaces the directory dialog with the temporary folder. It is reset to nullptr at the end.
    Reader().setDirectoryChooser([&target] { return target.path(); });
    SelectRow(RowOf(cp1251_));
    const QString path = QDir(target.path()).filePath(AttachmentName);
    // A second save under a name that is already taken gets " (2)" before the extension.
    const QString second = QDir(target.path()).filePath("Смета квартиры (2).txt");
    // Saves twice. Each save must write decoded bytes under the expected name and report one saved
    // attachment in a single message box.
    for (const QString &expected : {path, second}) {
        MessageRecorder messages;
        TeskMailerForm->SaveAttachmentsAction->Execute();
        QFile file(expected);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(expected));
        QCOMPARE(file.readAll(), AttachmentBytes);
        QCOMPARE(int(messages.Boxes().size()), 1);
        QVERIFY(messages.Boxes()[0].text.contains("Сохранено вложений: 1"));
    }
    // Two files, so the first save was not overwritten.
    QCOMPARE(QDir(target.path()).entryList(QDir::Files).size(), 2);
    Reader().setDirectoryChooser(nullptr);
}

void TestMailReader::deleteKeyStaysWithAFieldBeingEdited()
{
    // Focus moves only in the active window (the menu and boxes before may have taken it).
    TeskMailerForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(TeskMailerForm));
    SelectRow(RowOf(koi8_));
    TeskMailerForm->lwMails->setFocus();
    QVERIFY(TeskMailerForm->DeleteMailAction->Enabled());
    // Nothing shown: the text is a field the user types in, and Del is his.
    SelectRow(RowOf(koi8_));
    TeskMailerForm->lwMails->selectionModel()->setCurrentIndex(
        QModelIndex(), QItemSelectionModel::NoUpdate);
    QVERIFY(!Reader().shownMessageId());
    QPlainTextEdit *text = TeskMailerForm->mmMail;
    QVERIFY(!text->isReadOnly());
    text->setFocus();
    // Home then Delete removes the "a" at the start and leaves "bc". This proves Del went to the
    // text field rather than to the delete command.
    QTest::keyClicks(text, "abc");
    QTest::keyClick(text, Qt::Key_Home);
    QTest::keyClick(text, Qt::Key_Delete);
    QCOMPARE(text->toPlainText(), QString("bc"));
    // The KOI8-R message is still in the store and in the list.
    QVERIFY(Store().readMessage(koi8_).ok());
    QCOMPARE(List().rowCount(), 4);
    // Clears the typed text so later cases start with an empty pane.
    text->clear();
}

void TestMailReader::deleteMovesToTrashAndTrashAsksBeforeRemoving()
{
    SelectRow(RowOf(koi8_));
    TeskMailerForm->lwMails->setFocus();
    // Delete in the list moves the message to trash: the inbox drops to 3 rows.
    QTest::keyClick(TeskMailerForm->lwMails, Qt::Key_Delete);
    QCOMPARE(List().rowCount(), 3);
    QCOMPARE(RowOf(koi8_), -1);
    // The next message takes its place and is shown.
    QVERIFY(Reader().shownMessageId());
    // The file now lives under the trash folder.
    QVERIFY(MessageFile(koi8_).contains("/.Trash/"));

    OpenFolder(".Trash");
    QCOMPARE(List().rowCount(), 1);
    // The path is kept now, because it can't be looked up once the message is gone for good.
    const QString file = MessageFile(koi8_);
    SelectRow(0);
    {
        // In trash, deleting asks a question first. Answering No leaves the row and the file in
        // place.
        MessageRecorder no(QMessageBox::No);
        TeskMailerForm->DeleteMailAction->Execute();
        QCOMPARE(int(no.Boxes().size()), 1);
        QCOMPARE(no.Boxes()[0].icon, QMessageBox::Question);
        QVERIFY(no.Boxes()[0].text.contains("навсегда"));
    }
    QCOMPARE(List().rowCount(), 1);
    QVERIFY(QFile::exists(file));
    // Selects the row again before the second try.
    SelectRow(0);
    {
        // Answering Yes removes the file and the store entry, and nothing is left shown.
        MessageRecorder yes(QMessageBox::Yes);
        TeskMailerForm->DeleteMailAction->Execute();
        QCOMPARE(int(yes.Boxes().size()), 1);
    }
    QCOMPARE(List().rowCount(), 0);
    QVERIFY(!QFile::exists(file));
    QVERIFY(!Store().readMessage(koi8_).ok());
    QVERIFY(!Reader().shownMessageId());
    // Returns to the inbox for the import case.
    OpenFolder(QString());
}

void TestMailReader::importTakesWhatCanBeReadAndCountsTheSkipped()
{
    QTemporaryDir dir;
    const QString mbox = dir.filePath("inbox.mbox");
    QFile file(mbox);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The mbox holds three entries split by "From " lines. The middle one is binary junk, so two
    // messages are imported and one is skipped.
    file.write("From ivan@example.ru Mon Apr  1 10:00:00 2024\n");
    // mbox lines end in LF. The "i" makes the Message-IDs differ from those of the messages
    // delivered earlier.
    file.write(Koi8Message().replace("\r\n", "\n").replace("Message-ID: <", "Message-ID: <i"));
    file.write("\nFrom nobody Mon Apr  1 10:00:00 2024\n\x01\x02\xff not a message at all\n\n");
    file.write("From petr@example.ru Mon Apr  1 10:00:00 2024\n");
    file.write(Utf8Message().replace("\r\n", "\n").replace("Message-ID: <", "Message-ID: <i"));
    file.close();

    // Replaces the file dialog: import this mbox into mailbox 1.
    Reader().setImportChooser([mbox] { return MailReader::ImportChoice{mbox, 1}; });
    QSignalSpy finished(&Reader(), &MailReader::importFinished);
    MessageRecorder messages;
    const int before = List().rowCount();
    TeskMailerForm->ImportMailAction->Execute();
    // Import may still be running or already finished here; either state is accepted.
    QVERIFY(Reader().isImporting() || !finished.isEmpty());
    QTRY_COMPARE(finished.size(), 1);
    // importFinished carries the number imported first and the number skipped second.
    QCOMPARE(finished[0][0].toInt(), 2);
    QCOMPARE(finished[0][1].toInt(), 1);
    QCOMPARE(int(messages.Boxes().size()), 1);
    QCOMPARE(messages.Boxes()[0].text,
             QString("Импортировано писем: 2.\nПропущено повреждённых писем: 1."));
    // The inbox is the open folder, so both imported messages appear in its list.
    QCOMPARE(List().rowCount(), before + 2);
    QVERIFY(TeskMailerForm->ImportMailAction->Enabled());
    Reader().setImportChooser(nullptr);
}

void TestMailReader::indexProgressIsShownOnTheStatusBar()
{
    Mail::MailSession &session = TeskMailerForm->Session();
    // Emitting the session's signals directly drives the status bar: progress fills panel 0, and
    // indexReady empties it.
    emit session.indexProgress(1200, 100000);
    QCOMPARE(TeskMailerForm->StatusBar1->PanelText(0),
             QString("Обновление списка писем: 1200 из 100000"));
    emit session.indexReady();
    QCOMPARE(TeskMailerForm->StatusBar1->PanelText(0), QString());
}

TESK_TEST_MAIN(TestMailReader)
#include "tst_mailreader.moc"
