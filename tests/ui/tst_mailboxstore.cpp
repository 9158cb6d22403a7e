// Mailboxes in the per-user store: what a store writes and where, the order they come back in,
// damaged entries, and the folder tree of the main window that shows them.
#include "mail/accounts/MailboxStore.h"
#include "mail/accounts/UserStore.h"
#include "platform/core/TRegIniFile.h"
#include "support/StoreFiles.h"
#include "support/TestSupport.h"
#include "ui/MainUnit.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <memory>

// Registers Mailbox with Qt's meta-type system, which QTest::addColumn and QFETCH need to carry
// whole mailboxes as data rows.
Q_DECLARE_METATYPE(Mailbox)

namespace {

// Replaces the store file with the given body behind the header line, so a test can start from a
// hand-written store. QVERIFY only returns from this helper, so a failure here is recorded but the
// calling test keeps running.
void WriteStoreFile(const QByteArray &body)
{
    QVERIFY(QDir().mkpath(SettingsDir()));
    QFile file(SettingsFile());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("Registry Settings 1\n" + body);
}

// Gives an empty array when the file cannot be opened, so before/after comparisons of the raw file
// still run on a missing store.
QByteArray StoreFile()
{
    QFile file(SettingsFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads through the same program key the application opens. The "<absent>" default tells a missing
// value apart from one stored as an empty string.
QString StoredValue(const QString &section, const QString &name)
{
    TRegIniFile store(UserStore::RootKey);
    UserStore::OpenProgramKey(store);
    return store.ReadString(section, name, QStringLiteral("<absent>"));
}

// Only the name varies, so tests that care about order or numbering can tell mailboxes apart by
// name alone.
Mailbox Box(const QString &name)
{
    return {name, QStringLiteral("nick"), QStringLiteral("ivan@mail.ru"),
            QStringLiteral("smtp.mail.ru"), QStringLiteral("pop.mail.ru")};
}

QStringList NamesOf(const std::vector<Mailbox> &mailboxes)
{
    QStringList names;
    for (const Mailbox &mailbox : mailboxes)
        names << mailbox.postBoxName;
    return names;
}

QStringList TreeItems(const TTeskMailerForm &form)
{
    QStringList items;
    const QAbstractItemModel *tree = form.twFolders->model();
    for (int row = 0; row < tree->rowCount(); ++row) {
        const QModelIndex mailbox = tree->index(row, 0);
        QStringList folders;
        for (int child = 0; child < tree->rowCount(mailbox); ++child)
            folders << tree->index(child, 0, mailbox).data().toString();
        // Every mailbox carries the five standard folders, in this order.
        const QStringList standard = {"Входящие", "Исходящие", "Отправленные", "Черновики",
                                      "Корзина"};
        // A mailbox whose folders differ from the standard list gets " ?" appended, so the
        // mismatch shows in the QCOMPARE output instead of passing unseen.
        items << mailbox.data().toString() + (folders == standard ? QString() : " ?");
    }
    return items;
}

} // namespace

class TestMailboxStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void valuesComeBackExactly_data();
    void valuesComeBackExactly();
    void storedBesideTheWindowSettings();
    void orderOfCreationPastNine();
    void damagedEntriesArePassedOverAndKept();
    void numbersRunningOutLoseNoMailbox();
    void unwritableStoreRaisesItsError();
    void treeShowsStoredMailboxesOnFirstShowing();
    void damagedWindowSettingsDoNotHideMailboxes();

private:
    // Created anew for each test in init, so message boxes shown by one test never count in
    // another.
    std::unique_ptr<MessageRecorder> boxes_;
};

void TestMailboxStore::init()
{
    // Every test starts with no store on disk, so mailbox numbering always begins at 1.
    QDir(SettingsDir()).removeRecursively();
    boxes_ = std::make_unique<MessageRecorder>();
}

void TestMailboxStore::cleanup()
{
    // The recorder is released before the directory is removed, mirroring init in reverse.
    boxes_.reset();
    QDir(SettingsDir()).removeRecursively();
}

void TestMailboxStore::valuesComeBackExactly_data()
{
    QTest::addColumn<Mailbox>("mailbox");
    QTest::newRow("plain") << Mailbox{"Работа", "Иван", "ivan@mail.ru", "smtp.mail.ru:465",
                                      "pop.mail.ru"};
    // Leading and trailing blanks must survive the round trip, so the store may not trim anything
    // it writes or reads.
    QTest::newRow("blanks kept as typed")
        << Mailbox{"  Дом  ", " ", "ivan@почта.рф", "smtp.почта.рф", "[::1]:110"};
    // Quotes, backslashes and square brackets are the characters the file syntax itself uses, so
    // each must be escaped on write and restored on read.
    QTest::newRow("quotes, backslashes, brackets")
        << Mailbox{"\"a\\b\" [x]", "n=1;2", "\"a\\\"b\"@mail.ru", "10.0.0.1", "localhost."};
    QTest::newRow("empty nick") << Mailbox{"Ящик", "", "a@b.ru", "smtp.b.ru", "pop.b.ru"};
}

void TestMailboxStore::valuesComeBackExactly()
{
    QFETCH(Mailbox, mailbox);
    StoreMailbox(mailbox);
    const std::vector<Mailbox> read = ReadMailboxes();
    QCOMPARE(read.size(), std::size_t(1));
    // Whole-record equality checks that every field, not only the name, comes back unchanged.
    QVERIFY(read.front() == mailbox);
}

void TestMailboxStore::storedBesideTheWindowSettings()
{
    // The file spells sections with '/' while key paths use '\\'; the window setting written here
    // must still read back after a mailbox is added.
    WriteStoreFile("[Option]\n\"Width\"=\"640\"\n");
    StoreMailbox({"Работа", "Иван", "ivan@mail.ru", "smtp.mail.ru", "pop.mail.ru"});
    const QString section = QStringLiteral("Mailboxes\\1");
    QCOMPARE(StoredValue(section, "PostBoxName"), QString("Работа"));
    QCOMPARE(StoredValue(section, "NickName"), QString("Иван"));
    QCOMPARE(StoredValue(section, "EMailName"), QString("ivan@mail.ru"));
    QCOMPARE(StoredValue(section, "SMTPServer"), QString("smtp.mail.ru"));
    QCOMPARE(StoredValue(section, "POPServer"), QString("pop.mail.ru"));
    QCOMPARE(StoredValue("Option", "Width"), QString("640"));
}

void TestMailboxStore::orderOfCreationPastNine()
{
    QStringList names;
    for (int i = 1; i <= 12; ++i) {
        // Names count down from "Ящик 12" to "Ящик 1" while entries are numbered 1 to 12, so
        // ordering by name fails the comparison. Sorting the section numbers as strings would put
        // 10, 11 and 12 right after 1 and fail it too.
        names << QStringLiteral("Ящик %1").arg(13 - i);
        StoreMailbox(Box(names.back()));
    }
    QCOMPARE(NamesOf(ReadMailboxes()), names);
    QCOMPARE(StoredValue("Mailboxes\\12", "PostBoxName"), QString("Ящик 1"));
}

void TestMailboxStore::damagedEntriesArePassedOverAndKept()
{
    // Each entry is unreadable in its own way: 2 has no name, 3 stores it as a dword, 4 has a hex
    // nickname, 5 has a blank name, "07" has a leading zero, "x" is not a number and 8 has an
    // unterminated string. Only 1 and 6 are expected back.
    const QByteArray damaged = "[Mailboxes/2]\n\"EMailName\"=\"a@b.ru\"\n"
                               "[Mailboxes/3]\n\"PostBoxName\"=dword:00000001\n"
                               "[Mailboxes/4]\n\"PostBoxName\"=\"Кривой\"\n\"NickName\"=hex:01\n"
                               "[Mailboxes/5]\n\"PostBoxName\"=\"   \"\n"
                               "[Mailboxes/6]\n\"PostBoxName\"=\"Второй\"\n"
                               "[Mailboxes/07]\n\"PostBoxName\"=\"Нули\"\n"
                               "[Mailboxes/x]\n\"PostBoxName\"=\"Буква\"\n"
                               "[Mailboxes/8]\n\"PostBoxName\"=\"Не дописан\n";
    WriteStoreFile("[Mailboxes/1]\n\"PostBoxName\"=\"Первый\"\n" + damaged);
    QCOMPARE(NamesOf(ReadMailboxes()), QStringList({"Первый", "Второй"}));

    // A new mailbox takes a number after every entry, so no damaged one is overwritten.
    StoreMailbox(Box("Третий"));
    QCOMPARE(NamesOf(ReadMailboxes()), QStringList({"Первый", "Второй", "Третий"}));
    // The largest section number in the file is 8, so the new entry takes 9.
    QCOMPARE(StoredValue("Mailboxes\\9", "PostBoxName"), QString("Третий"));
    const QByteArray file = StoreFile();
    // Every damaged line is still in the file, byte for byte, after the write.
    for (const QByteArray &line : damaged.split('\n'))
        QVERIFY2(file.contains(line), line.constData());
}

void TestMailboxStore::numbersRunningOutLoseNoMailbox()
{
    // A hand-edited store whose last entry has the number before the largest one.
    WriteStoreFile("[Mailboxes/9223372036854775806]\n\"PostBoxName\"=\"Предпоследний\"\n");
    StoreMailbox(Box("Последний"));
    QCOMPARE(NamesOf(ReadMailboxes()), QStringList({"Предпоследний", "Последний"}));
    QCOMPARE(StoredValue("Mailboxes\\9223372036854775807", "PostBoxName"), QString("Последний"));

    // No number is left: the store refuses instead of writing over the last mailbox.
    const QByteArray before = StoreFile();
    QCOMPARE(RegistryErrorOf([] { StoreMailbox(Box("Лишний")); }),
             QString("Нет свободного номера для нового ящика в разделе Mailboxes"));
    // The refused write leaves the file byte-identical to the copy taken before it.
    QCOMPARE(StoreFile(), before);
    QCOMPARE(NamesOf(ReadMailboxes()), QStringList({"Предпоследний", "Последний"}));
}

void TestMailboxStore::unwritableStoreRaisesItsError()
{
    StoreMailbox(Box("Первый"));
    // A directory in the file's place stops every writer, root included.
    QVERIFY(QFile::remove(SettingsFile()));
    // With the store file gone, no entries are found and the next number is 1, which is the key
    // named in the expected error.
    QVERIFY(QDir().mkpath(SettingsFile()));
    QCOMPARE(RegistryErrorOf([] { StoreMailbox(Box("Второй")); }),
             QString("Failed to create key Mailboxes\\1"));
    QCOMPARE(ReadMailboxes().size(), std::size_t(0));
}

void TestMailboxStore::treeShowsStoredMailboxesOnFirstShowing()
{
    {
        TTeskMailerForm empty;
        empty.Show();
        // The scoped form is destroyed before any mailbox is stored, so it checks an empty store
        // on its own.
        QCOMPARE(TreeItems(empty), QStringList());
    }
    for (const char *name : {"Работа", "Дом", "Архив"})
        StoreMailbox(Box(name));
    TTeskMailerForm form;
    // Before Show the tree is still empty, so it is filled on showing, not on construction.
    QCOMPARE(TreeItems(form), QStringList());
    form.Show();
    QCOMPARE(TreeItems(form), QStringList({"Работа", "Дом", "Архив"}));
    // The other panes stay empty.
    QCOMPARE(form.lwMails->model()->rowCount(), 0);
    QVERIFY(form.mmMail->toPlainText().isEmpty());
    QVERIFY(boxes_->Boxes().empty());
}

void TestMailboxStore::damagedWindowSettingsDoNotHideMailboxes()
{
    // The dword-typed "Left" produces exactly one message box, and the mailbox read after it still
    // reaches the tree.
    WriteStoreFile("[Option]\n\"Left\"=dword:00000064\n"
                   "[Mailboxes/1]\n\"PostBoxName\"=\"Работа\"\n");
    TTeskMailerForm form;
    form.Show();
    QCOMPARE(boxes_->Boxes().size(), std::size_t(1));
    QCOMPARE(boxes_->Boxes()[0].text, QString("Invalid data type for 'Left'"));
    QCOMPARE(TreeItems(form), QStringList({"Работа"}));
}

TESK_TEST_MAIN(TestMailboxStore)
#include "tst_mailboxstore.moc"
