/*
 * Tests PasswordVault, whose read, write and remove calls answer through signals, in two setups
 * that main picks by an environment variable. The default run points the D-Bus session at a socket
 * that is never created, so the vault must fall back to memory. In that setup the tests check
 * memory-only storage, a single unavailability notice, removal, that no plain copy reaches disk,
 * and that a silent bus is cut off by the vault's own timeout. One case runs this same binary
 * again under dbus-run-session with a keyring script, where KeyringSessionTest checks that
 * passwords persist across vault instances. Each helper attaches a QSignalSpy before calling the
 * vault and waits for exactly one answer.
 */
#include "mail/secrets/PasswordVault.h"

#include <QDirIterator>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using Mail::PasswordVault;

namespace {

// Upper bound each helper waits for a vault signal; a missing answer turns into answered false or
// -1, not a hang.
constexpr int AnswerTimeoutMs = 15000;

// found and password are only filled when answered is true, which means exactly one passwordRead
// arrived within the wait.
struct ReadAnswer
{
    bool answered = false;
    bool found = false;
    QString password;
};

ReadAnswer readFrom(PasswordVault &vault, int mailbox, const QString &login)
{
    // The spy is attached before read is called, so the answer is recorded whenever it is emitted.
    QSignalSpy spy(&vault, &PasswordVault::passwordRead);
    vault.read(mailbox, login);
    ReadAnswer answer;
    // More than one emission also counts as not answered, so a duplicate answer fails the caller's
    // checks.
    answer.answered = spy.wait(AnswerTimeoutMs) && spy.size() == 1;
    if (answer.answered) {
        // Signal argument 2 carries the password and argument 3 the found flag.
        answer.password = spy.first().at(2).toString();
        answer.found = spy.first().at(3).toBool();
    }
    return answer;
}

// The storage the vault reports, or -1 when it did not answer in time.
int writeTo(PasswordVault &vault, int mailbox, const QString &login, const QString &password,
            bool remember)
{
    QSignalSpy spy(&vault, &PasswordVault::passwordWritten);
    vault.write(mailbox, login, password, remember);
    if (!spy.wait(AnswerTimeoutMs) || spy.size() != 1)
        return -1;
    // Converted to int so callers can QCOMPARE it against the StorageMemoryOnly and
    // StorageKeychain constants below.
    return int(spy.first().at(2).value<PasswordVault::Storage>());
}

bool removeFrom(PasswordVault &vault, int mailbox, const QString &login)
{
    QSignalSpy spy(&vault, &PasswordVault::passwordRemoved);
    vault.remove(mailbox, login);
    return spy.wait(AnswerTimeoutMs) && spy.size() == 1;
}

// Files under the test's private home that contain the secret in any plain form.
QStringList filesHolding(const QString &secret)
{
    // TESK_TEST_TMP, when set, replaces the home directory as the root that is scanned.
    const QString root = qEnvironmentVariable("TESK_TEST_TMP", QDir::homePath());
    // Three encodings are searched: UTF-8, base64 of UTF-8, and the raw UTF-16 units in host byte
    // order; size() counts UTF-16 units, so "ab" gives 4 bytes.
    const QList<QByteArray> forms = {secret.toUtf8(), secret.toUtf8().toBase64(),
                                     QByteArray(reinterpret_cast<const char *>(secret.utf16()),
                                                secret.size() * 2)};
    QStringList holding;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        // A file that matches several forms is listed once per form; callers only compare against
        // an empty list.
        for (const QByteArray &form : forms) {
            if (bytes.contains(form))
                holding << file.fileName();
        }
    }
    return holding;
}

const int StorageMemoryOnly = int(PasswordVault::Storage::MemoryOnly);
const int StorageKeychain = int(PasswordVault::Storage::Keychain);

} // namespace

// Runs with no Secret Service: the session bus points at a socket that does not exist.
class PasswordVaultTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void keepsPasswordInMemoryWithoutKeychain_data();
    void keepsPasswordInMemoryWithoutKeychain();
    void reportsUnavailableKeychainOnce();
    void removeForgetsTheMemoryCopy();
    void roundTripThroughRealKeyring();
    void hungKeychainIsCutOffByTimeout(); // last: the hung call stays queued in QtKeychain

private:
    // Both the missing socket path and the silent socket path live inside this directory, which
    // exists for the whole test object.
    QTemporaryDir m_busDir;
};

void PasswordVaultTest::initTestCase()
{
    QVERIFY(m_busDir.isValid());
    // Set before any vault is built; "no-bus" is never created in the fresh directory, so every
    // connection attempt fails.
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            QByteArray("unix:path=") + QFile::encodeName(m_busDir.filePath("no-bus")));
}

void PasswordVaultTest::keepsPasswordInMemoryWithoutKeychain_data()
{
    // Whatever the remember flag is, a write with no keychain must still end up in memory only.
    QTest::addColumn<bool>("remember");
    QTest::newRow("remember asked") << true;
    QTest::newRow("for this run only") << false;
}

void PasswordVaultTest::keepsPasswordInMemoryWithoutKeychain()
{
    QFETCH(bool, remember);
    const QString password = QStringLiteral("Секрет-пароль 42");
    PasswordVault vault;
    // A Cyrillic password with a space exercises non-ASCII text in both the memory copy and the
    // file scan.
    QCOMPARE(writeTo(vault, 1, QStringLiteral("ivan"), password, remember), StorageMemoryOnly);

    const ReadAnswer again = readFrom(vault, 1, QStringLiteral("ivan"));
    QVERIFY(again.answered);
    QVERIFY(again.found);
    QCOMPARE(again.password, password);
    // The same mailbox with another login is not found, so entries are told apart by mailbox and
    // login together.
    const ReadAnswer otherLogin = readFrom(vault, 1, QStringLiteral("petr"));
    QVERIFY(otherLogin.answered);
    QVERIFY(!otherLogin.found);

    // A second vault instance does not see the first one's memory copy.
    PasswordVault nextRun;
    const ReadAnswer fresh = readFrom(nextRun, 1, QStringLiteral("ivan"));
    QVERIFY(fresh.answered);
    QVERIFY(!fresh.found);
    // No file under the scanned root holds the password in any of the three forms.
    QCOMPARE(filesHolding(password), QStringList());
}

void PasswordVaultTest::reportsUnavailableKeychainOnce()
{
    PasswordVault vault;
    QSignalSpy unavailable(&vault, &PasswordVault::keychainUnavailable);

    // Not asking to remember is not news for the user.
    QCOMPARE(writeTo(vault, 1, QStringLiteral("a"), QStringLiteral("x"), false), StorageMemoryOnly);
    // A write that does not ask to remember raises no notice.
    QCOMPARE(unavailable.size(), 0);

    QCOMPARE(writeTo(vault, 2, QStringLiteral("b"), QStringLiteral("y"), true), StorageMemoryOnly);
    QCOMPARE(writeTo(vault, 3, QStringLiteral("c"), QStringLiteral("z"), true), StorageMemoryOnly);
    QVERIFY(readFrom(vault, 4, QStringLiteral("d")).answered);
    // Two remembering writes and a read together raise exactly one notice.
    QCOMPARE(unavailable.size(), 1);
    QVERIFY(unavailable.first().first().toString().startsWith(QStringLiteral("Связка ключей")));
    QVERIFY(!vault.isKeychainAvailable());
}

void PasswordVaultTest::removeForgetsTheMemoryCopy()
{
    PasswordVault vault;
    QCOMPARE(writeTo(vault, 5, QStringLiteral("olga"), QStringLiteral("p"), true), StorageMemoryOnly);
    // hasPassword answers at once, with no signal round trip.
    QVERIFY(vault.hasPassword(5, QStringLiteral("olga")));
    QVERIFY(removeFrom(vault, 5, QStringLiteral("olga")));
    QVERIFY(!vault.hasPassword(5, QStringLiteral("olga")));
    const ReadAnswer after = readFrom(vault, 5, QStringLiteral("olga"));
    QVERIFY(after.answered);
    QVERIFY(!after.found);
}

void PasswordVaultTest::roundTripThroughRealKeyring()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    const QString session = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    if (daemon.isEmpty() || session.isEmpty())
        QSKIP("gnome-keyring-daemon or dbus-run-session is not installed");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Drops the no-bus address set in initTestCase so the child does not inherit it.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // This variable makes main in the child run KeyringSessionTest instead of this class.
    env.insert(QStringLiteral("TESK_IN_KEYRING_SESSION"), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // TESK_KEYRING_SESSION_SCRIPT comes from the build; the script receives this executable's path
    // as its argument.
    child.start(session, {QStringLiteral("--"), QStringLiteral(TESK_KEYRING_SESSION_SCRIPT),
                          QCoreApplication::applicationFilePath()});
    QVERIFY2(child.waitForFinished(120000), "the keyring session did not end in 2 minutes");
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    // The PASS line of the last keyring case shows that the keyring suite actually ran, not only
    // that the child exited with 0.
    QVERIFY2(output.contains("PASS   : KeyringSessionTest::notRememberingForgetsAnEarlierCopy()"),
             output.constData());
}

void PasswordVaultTest::hungKeychainIsCutOffByTimeout()
{
    // A bus that accepts the connection and never answers.
    QLocalServer silentBus;
    // The listening socket accepts connections but never writes, so every bus call stays pending.
    QVERIFY(silentBus.listen(m_busDir.filePath("silent-bus")));
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            QByteArray("unix:path=") + QFile::encodeName(silentBus.fullServerName()));

    PasswordVault vault;
    // 300 ms is far below the helpers' 15 s wait, so the vault's own timeout is what produces the
    // answer.
    vault.setTimeout(300);
    QSignalSpy unavailable(&vault, &PasswordVault::keychainUnavailable);
    QCOMPARE(writeTo(vault, 7, QStringLiteral("hung"), QStringLiteral("s"), true), StorageMemoryOnly);
    QCOMPARE(unavailable.size(), 1);
    // The notice wording differs from the one for a missing bus, which is checked in
    // reportsUnavailableKeychainOnce.
    QVERIFY(unavailable.first().first().toString().contains(QStringLiteral("не ответила")));
    const ReadAnswer after = readFrom(vault, 7, QStringLiteral("hung"));
    // Even after the keychain timed out, the written password is still served from memory.
    QVERIFY(after.found);
}

// Runs inside the private D-Bus session, beside an unlocked gnome-keyring.
class KeyringSessionTest : public QObject
{
    Q_OBJECT

private slots:
    void passwordSurvivesIntoANewVault_data();
    void passwordSurvivesIntoANewVault();
    void notRememberingForgetsAnEarlierCopy();
};

void KeyringSessionTest::passwordSurvivesIntoANewVault_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::newRow("latin") << QStringLiteral("ivan@example.org") << QStringLiteral("p@ss:w0rd/#;");
    QTest::newRow("cyrillic, blanks") << QStringLiteral("Иван") << QStringLiteral("пароль с ёЁ ");
}

void KeyringSessionTest::passwordSurvivesIntoANewVault()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    {
        PasswordVault vault;
        QSignalSpy unavailable(&vault, &PasswordVault::keychainUnavailable);
        // No notice here shows that the keychain was reached.
        QCOMPARE(writeTo(vault, 3, login, password, true), StorageKeychain);
        QCOMPARE(unavailable.size(), 0);
    }
    {
        // A fresh instance finds the password, so it came from the keyring and not from the
        // destroyed vault's memory.
        PasswordVault nextRun;
        const ReadAnswer answer = readFrom(nextRun, 3, login);
        QVERIFY(answer.answered);
        QVERIFY(answer.found);
        QCOMPARE(answer.password, password);
        QVERIFY(removeFrom(nextRun, 3, login));
    }
    PasswordVault afterRemoval;
    const ReadAnswer gone = readFrom(afterRemoval, 3, login);
    QVERIFY(gone.answered);
    QVERIFY(!gone.found);
    // After remove, a new vault still reports the keychain as available, so "not found" is not a
    // connection failure.
    QVERIFY(afterRemoval.isKeychainAvailable());
}

void KeyringSessionTest::notRememberingForgetsAnEarlierCopy()
{
    {
        PasswordVault vault;
        QCOMPARE(writeTo(vault, 4, QStringLiteral("u"), QStringLiteral("old"), true), StorageKeychain);
        // A second write with remember false reports memory only, even though an earlier copy sat
        // in the keychain.
        QCOMPARE(writeTo(vault, 4, QStringLiteral("u"), QStringLiteral("new"), false),
                 StorageMemoryOnly);
        const ReadAnswer sameRun = readFrom(vault, 4, QStringLiteral("u"));
        QCOMPARE(sameRun.password, QStringLiteral("new"));
    }
    PasswordVault nextRun;
    const ReadAnswer answer = readFrom(nextRun, 4, QStringLiteral("u"));
    QVERIFY(answer.answered);
    // The next run finds nothing, so the non-remembering write removed the earlier keychain copy.
    QVERIFY(!answer.found);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The keyring session script starts this binary with TESK_IN_KEYRING_SESSION set.
    if (qEnvironmentVariableIsSet("TESK_IN_KEYRING_SESSION")) {
        KeyringSessionTest test;
        return QTest::qExec(&test, argc, argv);
    }
    PasswordVaultTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_passwordvault.moc"
