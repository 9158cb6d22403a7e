// The per-user settings store: the integer rule, the file format and TRegIniFile over it.
#include "mail/accounts/UserStore.h"
#include "platform/core/RegistryFormat.h"
#include "platform/core/SettingsFile.h"
#include "platform/core/StrToInt.h"
#include "platform/core/TRegIniFile.h"
#include "support/StoreFiles.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLockFile>
#include <QRandomGenerator>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <climits>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The section every plain value test here writes to and reads from.
const QString kSection = QStringLiteral("Option");
// main compares argv[1] with this option to turn the executable into the writing helper.
const char kHelperOption[] = "--write-option";

QString ConfigDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

// Builds a whole store file: the header line, a blank line, the Option section, the given lines
// and a final newline. Given one value line, the result has four lines with the value last.
QByteArray FileWithOption(const QByteArray &lines)
{
    return "Registry Settings 1\n\n[Option]\n" + lines + '\n';
}

void WriteRawFile(const QString &path, const QByteArray &bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    // Truncate lets shorter content fully replace a longer file left by an earlier row.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A missing file and an unreadable one both give empty bytes. Callers compare against the content
// they expect rather than telling the two apart.
QByteArray ReadRawFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What sits in a directory, so a test can tell that nothing was written there.
QStringList ListingOf(const QString &directory)
{
    // Hidden entries are included so that no leftover escapes the comparisons. The dot entries are
    // excluded, so an empty or missing directory gives an empty list.
    return QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Writes each UTF-16 unit low byte first and joins the bytes as hex with commas. "A" becomes
// "41,00", the form the hex value lines of the store file use.
QByteArray Utf16Hex(const QString &text)
{
    QByteArray bytes;
    for (const QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes.toHex(',');
}

// Lowers the file size limit for the current process so that a write past it fails, as on a
// full disk; root is bound by the limit too.
class FileSizeLimit
{
public:
    // SIGXFSZ is ignored first, so a write past the limit fails with an error instead of ending
    // the process. Only the soft limit is lowered; the hard one stays, so the destructor can raise
    // it back.
    explicit FileSizeLimit(rlim_t bytes) : oldHandler_(std::signal(SIGXFSZ, SIG_IGN))
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limited = old_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    // Restores the earlier limit, then the earlier signal handler.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit old_{};
    // The handler that was in place before the constructor, put back by the destructor.
    void (*oldHandler_)(int);
};

// The helper process of the two-writer test: writes Name=Value pairs to the section, then ends.
int WriteOptionsAsHelper(int argc, char **argv)
{
    // The helper runs as its own process with its own application object, so it reads the store
    // fresh from disk.
    QCoreApplication app(argc, argv);
    try {
        TRegIniFile store(QStringLiteral("Software"));
        UserStore::OpenProgramKey(store);
        // Arguments from argv[2] on are Name=Value pairs, written to the section in the order
        // given.
        for (int i = 2; i < argc; ++i) {
            const QStringList pair = QString::fromUtf8(argv[i]).split(u'=');
            store.WriteString(kSection, pair.value(0), pair.value(1));
        }
    } catch (const ERegistryException &error) {
        // The message on stderr and exit code 1 are what WriteWithHelperUnderLimit returns as the
        // helper's error.
        qWarning("%s", error.what());
        return 1;
    }
    return 0;
}

void WriteWithHelper(const QStringList &pairs)
{
    QProcess helper;
    // Forwarded channels send the helper's output to the test log; nothing is read back here.
    helper.setProcessChannelMode(QProcess::ForwardedChannels);
    helper.start(QCoreApplication::applicationFilePath(), QStringList{kHelperOption} + pairs);
    // The 60-second bound makes a hung helper fail the test instead of stalling it.
    QVERIFY(helper.waitForFinished(60000));
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QCOMPARE(helper.exitCode(), 0);
}

// Runs the helper with a file size limit and SIGXFSZ ignored (so a write past the limit fails
// rather than ending it); its error message, or "" when it wrote everything.
QString WriteWithHelperUnderLimit(const QStringList &pairs, rlim_t bytes)
{
    QProcess helper;
    // Runs in the child between fork and exec. The ignored SIGXFSZ and the lowered soft limit both
    // carry over exec, so the helper runs under them from its start.
    helper.setChildProcessModifier([bytes] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited{};
        ::getrlimit(RLIMIT_FSIZE, &limited);
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    });
    helper.start(QCoreApplication::applicationFilePath(), QStringList{kHelperOption} + pairs);
    if (!helper.waitForFinished(60000) || helper.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("<the helper did not end normally>");
    const QString message = QString::fromUtf8(helper.readAllStandardError());
    // Standard error is reported only for a non-zero exit. A helper that warns but succeeds gives
    // an empty string.
    return helper.exitCode() == 0 ? QString() : message;
}

} // namespace

class TestRegistry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void strToIntDef_data();
    void strToIntDef();

    void openingCreatesOnlyTheKeyPath();
    void openKeyRefusesNamesThatLeaveTheStore_data();
    void openKeyRefusesNamesThatLeaveTheStore();
    void openKeyWithoutCreateNeedsAnExistingKey();
    void softwareAloneHoldsNoValues();

    void writesPlainDecimalText_data();
    void writesPlainDecimalText();
    void textsRoundTripExactly_data();
    void textsRoundTripExactly();
    void formatRoundTripIsLossless_data();
    void formatRoundTripIsLossless();
    void rewritingKeepsOtherValuesAsTheyWere();
    void valuesKeepTheOrderTheyWereCreatedIn();

    void readsStoredValue_data();
    void readsStoredValue();
    void readsBoolean_data();
    void readsBoolean();
    void unreadableStoreIsDetectable_data();
    void unreadableStoreIsDetectable();
    void veryLongLinesAndValues();
    void listsSubSections_data();
    void listsSubSections();
    void listsSubSectionsThatWereWritten();

    void unwritableStoreRaisesCreateKey_data();
    void unwritableStoreRaisesCreateKey();
    void failedWriteRaisesSetData_data();
    void failedWriteRaisesSetData();
    void damagedStoreIsSetAsideAndWritingGoesOn_data();
    void damagedStoreIsSetAsideAndWritingGoesOn();
    void lastWriterWins_data();
    void lastWriterWins();

    void updateReachesTheStoreAtItsEnd();
    void failedUpdateKeepsTheOldSetWhole();
    void killedUpdateLeavesTheOldOrTheNewSet();
    void staleLeftoversOfKilledSavesAreCleared();

    void erasesASectionWithWhatLiesBelow_data();
    void erasesASectionWithWhatLiesBelow();
    void erasingTakesPartInAnUpdate();
    void failedEraseRaisesAndKeepsTheStore_data();
    void failedEraseRaisesAndKeepsTheStore();

private:
    void RemoveStore();

    // Numbers the probe files, so each row of unreadableStoreIsDetectable uses a path that no
    // earlier row has used.
    int probeCount_ = 0;
};

void TestRegistry::initTestCase()
{
    // The store must be the test's own temporary one, never the user's.
    const QString temporary = qEnvironmentVariable("TESK_TEST_TMP");
    // Stops the suite unless the configuration location lies inside the temporary directory the
    // environment names. RemoveStore can then never reach a real user's settings.
    QVERIFY2(!temporary.isEmpty(), "run through tests/isolated.sh");
    QVERIFY(ConfigDirectory().startsWith(temporary));
}

void TestRegistry::init()
{
    RemoveStore();
}

void TestRegistry::cleanup()
{
    RemoveStore();
}

void TestRegistry::RemoveStore()
{
    // Tests take permissions away; give them back so that the directory can go.
    QDir store(SettingsDir());
    // A test may leave a plain file where the key's directory belongs. It is removed first, and
    // then there is no directory to walk.
    if (QFileInfo(SettingsDir()).isFile())
        QVERIFY(QFile::remove(SettingsDir()));
    if (!store.exists())
        return;
    // Owner read, write and execute go back on the directory and each entry directly in it, so
    // removeRecursively can open and delete them.
    QFile::setPermissions(SettingsDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const QString &name : ListingOf(SettingsDir()))
        QFile::setPermissions(store.filePath(name),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(store.removeRecursively());
}

void TestRegistry::strToIntDef_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");

    // -77 is not what any text in the table parses to, so a fallback can never pass for a parse.
    const int fallback = -77;
    QTest::newRow("decimal") << "600" << 600;
    QTest::newRow("dollar hex") << "$258" << 600;
    QTest::newRow("0x hex") << "0x258" << 600;
    QTest::newRow("0X hex") << "0X258" << 600;
    QTest::newRow("x hex mixed case") << "x1F" << 31;
    QTest::newRow("X hex mixed case") << "X1f" << 31;
    // Only spaces may lead. A tab or a no-break space falls back, and nothing may follow the
    // digits.
    QTest::newRow("leading spaces") << "   600" << 600;
    QTest::newRow("trailing space") << "500 " << fallback;
    QTest::newRow("leading tab") << "\t600" << fallback;
    QTest::newRow("letters") << "abc" << fallback;
    QTest::newRow("empty") << "" << fallback;
    QTest::newRow("spaces only") << "   " << fallback;
    QTest::newRow("minus one") << "-1" << -1;
    QTest::newRow("plus sign") << "+7" << 7;
    QTest::newRow("sign alone") << "-" << fallback;
    QTest::newRow("space after sign") << "- 5" << fallback;
    QTest::newRow("two signs") << "+-5" << fallback;
    // One sign may come before the prefix: "-$10" is −16. A sign after "$" falls back.
    QTest::newRow("negative hex") << "-$10" << -16;
    QTest::newRow("sign after prefix") << "$-10" << fallback;
    QTest::newRow("max hex") << "0X7fffffff" << INT_MAX;
    // Eight hex digits fill 32 bits and are read as two's complement. "$FFFFFFFF" is −1 and
    // negated gives 1; "$80000000" is INT_MIN, and negating it wraps back to INT_MIN.
    QTest::newRow("eight F digits") << "$FFFFFFFF" << -1;
    QTest::newRow("negated eight F digits") << "-$FFFFFFFF" << 1;
    QTest::newRow("hex sign bit") << "$80000000" << INT_MIN;
    QTest::newRow("negated hex sign bit wraps") << "-$80000000" << INT_MIN;
    // A ninth significant hex digit falls back. Leading zeros do not count, so "$0FFFFFFFF" still
    // gives −1.
    QTest::newRow("nine hex digits") << "$100000000" << fallback;
    QTest::newRow("nine hex digits, one a leading zero") << "$0FFFFFFFF" << -1;
    QTest::newRow("max decimal") << "2147483647" << INT_MAX;
    QTest::newRow("min decimal") << "-2147483648" << INT_MIN;
    // Decimal text is held to the int range both ways, with no wrapping, unlike hex.
    QTest::newRow("above max decimal") << "2147483648" << fallback;
    QTest::newRow("below min decimal") << "-2147483649" << fallback;
    QTest::newRow("far above max") << "99999999999999999999999" << fallback;
    QTest::newRow("dollar alone") << "$" << fallback;
    QTest::newRow("0x alone") << "0x" << fallback;
    QTest::newRow("x alone") << "x" << fallback;
    QTest::newRow("leading zeros") << "000600" << 600;
    QTest::newRow("many leading zeros")
        << QString(40, u'0') + QStringLiteral("2147483647") << INT_MAX;
    QTest::newRow("leading zeros in hex") << "$00000000000258" << 600;
    QTest::newRow("minus zero") << "-0" << 0;
    // The 0x prefix counts only at the start, after an optional sign. "00x1" falls back.
    QTest::newRow("zero before 0x prefix") << "00x1" << fallback;
    QTest::newRow("hex digit in decimal") << "60A" << fallback;
    QTest::newRow("not a hex digit") << "$G" << fallback;
    // Only ASCII digits count. Arabic-Indic and full-width digits fall back.
    QTest::newRow("non-Latin digits") << QStringLiteral("\u0666\u0660\u0660") << fallback;
    QTest::newRow("full-width digits") << QStringLiteral("\uFF16\uFF10\uFF10") << fallback;
    QTest::newRow("no-break space before") << QStringLiteral("\u00A0600") << fallback;
    QTest::newRow("zero inside") << QStringLiteral("60") + QChar(0) + QStringLiteral("0")
                                 << fallback;
    QTest::newRow("word") << "false" << fallback;
}

void TestRegistry::strToIntDef()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    // The default passed is the table's fallback of −77.
    QCOMPARE(StrToIntDef(text, -77), expected);
}

void TestRegistry::openingCreatesOnlyTheKeyPath()
{
    QVERIFY(!QFileInfo::exists(SettingsDir()));
    {
        TRegIniFile store(QStringLiteral("Software"));
        UserStore::OpenProgramKey(store);
        // OpenProgramKey moves the store below Software to the program's own key. Location reports
        // the file that backs that key.
        QCOMPARE(store.CurrentPath(), QStringLiteral("Software\\Ombrelix\\Mailer"));
        QCOMPARE(store.Location(), SettingsFile());
        // A missing value gives the default. As the checks below show, this creates the key's
        // directory but no file.
        QCOMPARE(store.ReadInteger(kSection, QStringLiteral("Width"), 600), 600);
    }
    // The key path is there after a load; the section is not.
    QVERIFY(QFileInfo(SettingsDir()).isDir());
    QVERIFY(!QFileInfo::exists(SettingsFile()));

    {
        TRegIniFile store(QStringLiteral("Software"));
        UserStore::OpenProgramKey(store);
        // The first write creates the file, holding only the section that was written.
        store.WriteInteger(kSection, QStringLiteral("Width"), 640);
    }
    QSettings written(SettingsFile(), RegistryFormat::Format());
    QCOMPARE(written.childGroups(), QStringList{kSection});
    // An integer is stored as decimal text in quotes, which the reader sees as the string "640".
    QCOMPARE(written.value(QStringLiteral("Option/Width")), QVariant(QStringLiteral("640")));
}

void TestRegistry::openKeyRefusesNamesThatLeaveTheStore_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("parent") << "..";
    QTest::newRow("parent inside a path") << "Deeper\\..\\..\\..\\Escaped";
    QTest::newRow("current") << ".";
    QTest::newRow("slash") << "Ombrelix/Mailer";
    QTest::newRow("empty") << "";
    QTest::newRow("separators only") << "\\\\";
    QTest::newRow("zero character") << QStringLiteral("Omb") + QChar(0);
    QTest::newRow("outside Software") << "\\Elsewhere";
}

void TestRegistry::openKeyRefusesNamesThatLeaveTheStore()
{
    QFETCH(QString, key);
    TRegIniFile store(QStringLiteral("Software"));
    // The key is opened with create first. A refused name must then leave this current path as it
    // was.
    QVERIFY(store.OpenKey(QStringLiteral("Ombrelix\\Mailer"), true));
    // The listings of the configuration directory and of its parent are taken before the attempt.
    // A refused name, including ones with "..", must add nothing to either.
    const QString parentOfConfig = ConfigDirectory() + QStringLiteral("/..");
    const QStringList configBefore = ListingOf(ConfigDirectory());
    const QStringList parentBefore = ListingOf(parentOfConfig);

    QVERIFY(!store.OpenKey(key, true));
    QCOMPARE(store.CurrentPath(), QStringLiteral("Software\\Ombrelix\\Mailer"));
    QCOMPARE(ListingOf(ConfigDirectory()), configBefore);
    QCOMPARE(ListingOf(parentOfConfig), parentBefore);
    // The key's own directory stays empty: no refused name led to a file being written.
    QCOMPARE(ListingOf(SettingsDir()), QStringList());
}

void TestRegistry::openKeyWithoutCreateNeedsAnExistingKey()
{
    TRegIniFile store(QStringLiteral("Software"));
    // Without create, a missing key is refused, the path stays at Software and nothing appears on
    // disk.
    QVERIFY(!store.OpenKey(QStringLiteral("Ombrelix"), false));
    QCOMPARE(store.CurrentPath(), QStringLiteral("Software"));
    QVERIFY(!QFileInfo::exists(SettingsDir()));

    // Writing the file directly makes the key exist on disk, so opening without create now
    // succeeds.
    WriteRawFile(SettingsFile(), FileWithOption("\"Width\"=\"1\""));
    QVERIFY(store.OpenKey(QStringLiteral("Ombrelix\\Mailer"), false));
    QCOMPARE(store.ReadInteger(kSection, QStringLiteral("Width"), 0), 1);
    // A path from the root, starting with "\".
    QVERIFY(store.OpenKey(QStringLiteral("\\Software\\Ombrelix"), false));
    QCOMPARE(store.CurrentPath(), QStringLiteral("Software\\Ombrelix"));
}

void TestRegistry::softwareAloneHoldsNoValues()
{
    TRegIniFile store(QStringLiteral("Software"));
    // At Software alone, reads give the default and writes raise the create-key error, and the
    // configuration directory stays empty.
    QCOMPARE(store.ReadInteger(kSection, QStringLiteral("Width"), 5), 5);
    QCOMPARE(RegistryErrorOf([&] { store.WriteInteger(kSection, QStringLiteral("Width"), 1); }),
             QStringLiteral("Failed to create key Option"));
    QCOMPARE(ListingOf(ConfigDirectory()), QStringList());
}

void TestRegistry::writesPlainDecimalText_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("expectedLine");

    QTest::newRow("integer") << QVariant(600) << QByteArray("\"Value\"=\"600\"");
    QTest::newRow("zero") << QVariant(0) << QByteArray("\"Value\"=\"0\"");
    QTest::newRow("negative") << QVariant(-35) << QByteArray("\"Value\"=\"-35\"");
    QTest::newRow("largest") << QVariant(INT_MAX) << QByteArray("\"Value\"=\"2147483647\"");
    QTest::newRow("smallest") << QVariant(INT_MIN) << QByteArray("\"Value\"=\"-2147483648\"");
    QTest::newRow("true") << QVariant(true) << QByteArray("\"Value\"=\"1\"");
    QTest::newRow("false") << QVariant(false) << QByteArray("\"Value\"=\"0\"");
}

void TestRegistry::writesPlainDecimalText()
{
    QFETCH(QVariant, value);
    QFETCH(QByteArray, expectedLine);
    const QString ident = QStringLiteral("Value");
    {
        TRegIniFile store(QStringLiteral("Software"));
        UserStore::OpenProgramKey(store);
        // Booleans go through WriteBool, which the table expects to store "1" or "0" as text.
        if (value.typeId() == QMetaType::Bool)
            store.WriteBool(kSection, ident, value.toBool());
        else
            store.WriteInteger(kSection, ident, value.toInt());
    }
    const QList<QByteArray> lines = ReadRawFile(SettingsFile()).split('\n');
    QVERIFY2(lines.contains(expectedLine), ReadRawFile(SettingsFile()).constData());

    TRegIniFile reader(QStringLiteral("Software"));
    UserStore::OpenProgramKey(reader);
    // Each default differs from the written value (the negated bool, or the int with its lowest
    // bit flipped). A fallback therefore cannot pass as the stored value.
    if (value.typeId() == QMetaType::Bool)
        QCOMPARE(reader.ReadBool(kSection, ident, !value.toBool()), value.toBool());
    else
        QCOMPARE(reader.ReadInteger(kSection, ident, value.toInt() ^ 1), value.toInt());
}

void TestRegistry::textsRoundTripExactly_data()
{
    QTest::addColumn<QString>("ident");
    QTest::addColumn<QString>("text");

    // Every text must come back unchanged, including ones that look like the file's own syntax,
    // escapes, quotes or line breaks.
    QTest::newRow("trailing space") << "Heigth"
                                    << "500 ";
    QTest::newRow("leading and trailing spaces") << "Width"
                                                 << "  600  ";
    QTest::newRow("semicolon") << "Width"
                               << "12;34";
    QTest::newRow("comma") << "Width"
                           << "1,2";
    QTest::newRow("variant") << "Width"
                             << "@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x1)";
    QTest::newRow("byte array") << "Width"
                                << "@ByteArray(600)";
    QTest::newRow("quotes") << "Width"
                            << "\"600\"";
    QTest::newRow("backslashes") << "Width"
                                 << "C:\\Users\\\\";
    QTest::newRow("equals and brackets") << "Width"
                                         << "[Option]\n\"Width\"=dword:00000064";
    QTest::newRow("line breaks") << "Width"
                                 << "one\ntwo\r\nthree\r";
    QTest::newRow("tab and escape") << "Width"
                                    << "\t\x1b\x7f";
    QTest::newRow("Cyrillic") << "Width" << QStringLiteral("Ширина окна");
    QTest::newRow("outside the BMP") << "Width" << QStringLiteral("\U0001F600 mail");
    QTest::newRow("byte order mark") << "Width" << QStringLiteral("\uFEFF600");
    QTest::newRow("empty") << "Width"
                           << "";
    QTest::newRow("escape-like text") << "Width"
                                      << "\\u0041\\n\\\"";
    QTest::newRow("name with spaces and quotes") << " Width \"x\"="
                                                 << "600";
    QTest::newRow("Cyrillic name") << QStringLiteral("Ширина") << "600";
}

void TestRegistry::textsRoundTripExactly()
{
    QFETCH(QString, ident);
    QFETCH(QString, text);
    {
        TRegIniFile store(QStringLiteral("Software"));
        UserStore::OpenProgramKey(store);
        // "Before" and "ZAfter" bracket the tested value in creation order, so the file holds it
        // between two known lines.
        store.WriteString(kSection, QStringLiteral("Before"), QStringLiteral("b"));
        store.WriteString(kSection, ident, text);
        store.WriteString(kSection, QStringLiteral("ZAfter"), QStringLiteral("a"));
    }
    TRegIniFile reader(QStringLiteral("Software"));
    UserStore::OpenProgramKey(reader);
    QCOMPARE(reader.ReadString(kSection, ident, QStringLiteral("<absent>")), text);
    // The neighbours are not swallowed by a text that looks like the format itself.
    QCOMPARE(reader.ReadString(kSection, QStringLiteral("Before"), QString()), QStringLiteral("b"));
    QCOMPARE(reader.ReadString(kSection, QStringLiteral("ZAfter"), QString()), QStringLiteral("a"));
    // Exactly one section must exist. A text such as one holding "[Option]" must not start a
    // section of its own.
    QCOMPARE(QSettings(SettingsFile(), RegistryFormat::Format()).childGroups(),
             QStringList{kSection});
}

void TestRegistry::formatRoundTripIsLossless_data()
{
    using TypedValue = RegistryFormat::TypedValue;
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");

    // The two halves of one surrogate pair, used alone or in reverse order, must survive as they
    // are.
    const QChar high(u'\xD83D');
    const QChar low(u'\xDE00');
    QTest::newRow("zero character") << "Option/Width" << QVariant(QString("6") + QChar(0) + "0");
    QTest::newRow("lone high surrogate") << "Option/Width" << QVariant(QString("a") + high);
    QTest::newRow("lone low surrogate") << "Option/Width" << QVariant(QString(low) + "a");
    QTest::newRow("reversed pair") << "Option/Width" << QVariant(QString(low) + high);
    QTest::newRow("noncharacters") << "Option/Width" << QVariant(QStringLiteral("\uFFFE\uFFFF"));
    // One text holding all 32 control characters, from 0 up to 31.
    QTest::newRow("every control character") << "Option/Width" << QVariant([] {
        QString text;
        for (char16_t c = 0; c < 0x20; ++c)
            text += QChar(c);
        return text;
    }());
    QTest::newRow("dword") << "Option/Left" << QVariant::fromValue(TypedValue::Dword(100));
    QTest::newRow("dword high bit")
        << "Option/Left" << QVariant::fromValue(TypedValue::Dword(0x80000001u));
    // A dword whose data is shorter than four bytes must come back with the same short data.
    QTest::newRow("short dword data")
        << "Option/Left" << QVariant::fromValue(TypedValue{RegistryFormat::RegDword, "\1", true});
    QTest::newRow("binary") << "Option/Data"
                            << QVariant::fromValue(TypedValue{RegistryFormat::RegBinary,
                                                              QByteArray("\0\xff\n", 3), true});
    QTest::newRow("empty binary") << "Option/Data"
                                  << QVariant::fromValue(
                                         TypedValue{RegistryFormat::RegBinary, {}, true});
    QTest::newRow("expandable text")
        << "Option/Path"
        << QVariant::fromValue(TypedValue{RegistryFormat::RegExpandSz, "6\0\0\0"_qba, true});
    QTest::newRow("large type number")
        << "Option/Odd" << QVariant::fromValue(TypedValue{0xFFFFFFFFu, "\x01", true});
    // A value kept as Unreadable holds the raw text of a line the parser could not read. It must
    // be written back byte for byte.
    QTest::newRow("unreadable data")
        << "Option/Bad" << QVariant::fromValue(TypedValue::Unreadable("dword:xyz \"\\q\r\xff"));
    // Edge cases of keys: brackets in a section name, a nested section, a leading slash, no
    // section at all and an empty value name.
    QTest::newRow("section with bracket") << "Op]tion[/Width" << QVariant("1");
    QTest::newRow("nested section") << "Option/Sub/Width" << QVariant("1");
    QTest::newRow("name with slash first") << "/Width" << QVariant("1");
    QTest::newRow("no section") << "Width" << QVariant("1");
    QTest::newRow("empty name") << "Option/" << QVariant("1");
}

void TestRegistry::formatRoundTripIsLossless()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    // "Option/Other" gives every map a second entry beside the one under test.
    QSettings::SettingsMap map{{key, value}, {QStringLiteral("Option/Other"), QVariant("x")}};

    QByteArray bytes;
    QVERIFY(RegistryFormat::Serialize(map, bytes));
    QSettings::SettingsMap parsed;
    QVERIFY(RegistryFormat::Parse(bytes, parsed));
    // Parsing must give back the same map, and serialising that again the same bytes. The output
    // depends only on the map.
    QCOMPARE(parsed, map);
    QByteArray again;
    QVERIFY(RegistryFormat::Serialize(parsed, again));
    QCOMPARE(again, bytes);
}

void TestRegistry::rewritingKeepsOtherValuesAsTheyWere()
{
    const QByteArray dword = "\"Left\"=dword:00000064";
    const QByteArray damaged = "\"Top\"=dword:12345678 \xff\\";
    const QByteArray expandable = "\"Path\"=hex(2):36,00,00,00";
    // Lines the program does not write itself (a dword, a damaged line, expandable text) and a
    // second section. Writing Width must keep each of them byte for byte.
    WriteRawFile(SettingsFile(), FileWithOption(dword + '\n' + damaged + '\n' + expandable) +
                                     "\n[Other]\n\"Name\"=\"  kept  \"\n");
    {
        TRegIniFile store(QStringLiteral("Software"));
        UserStore::OpenProgramKey(store);
        store.WriteInteger(kSection, QStringLiteral("Width"), 5);
    }
    const QList<QByteArray> lines = ReadRawFile(SettingsFile()).split('\n');
    QVERIFY(lines.contains(dword));
    QVERIFY(lines.contains(damaged));
    QVERIFY(lines.contains(expandable));
    QVERIFY(lines.contains("\"Width\"=\"5\""));
    QVERIFY(lines.contains("\"Name\"=\"  kept  \""));
}

void TestRegistry::valuesKeepTheOrderTheyWereCreatedIn()
{
    // The names in the order the main window writes them. The file keeps creation order, not
    // sorted order, so Heigth follows Width.
    const QStringList programOrder{
        "Width",    "Heigth",          "Left",           "Top",
        "WinState", "FileToolBarLeft", "FileToolBarTop", "FileToolBarVisible"};
    TRegIniFile store(QStringLiteral("Software"));
    UserStore::OpenProgramKey(store);
    for (const QString &name : programOrder)
        store.WriteInteger(kSection, name, 1);
    // Rewriting an existing value keeps its place.
    store.WriteInteger(kSection, QStringLiteral("Width"), 2);
    QCOMPARE(ReadRawFile(SettingsFile()),
             FileWithOption("\"Width\"=\"2\"\n\"Heigth\"=\"1\"\n\"Left\"=\"1\"\n\"Top\"=\"1\"\n"
                            "\"WinState\"=\"1\"\n\"FileToolBarLeft\"=\"1\"\n"
                            "\"FileToolBarTop\"=\"1\"\n\"FileToolBarVisible\"=\"1\""));

    // A file written elsewhere keeps its order of sections and values; new ones go at the end.
    WriteRawFile(SettingsFile(), "Registry Settings 1\n\n[Zeta]\n\"b\"=\"1\"\n\"a\"=\"1\"\n\n"
                                 "[Option]\n\"Top\"=\"1\"\n\"Left\"=\"1\"\n");
    // Left is rewritten in place, after Top. Beta and Alpha are added to the end of Option, and
    // the new Alpha section goes at the end of the file after a blank line.
    store.WriteInteger(kSection, QStringLiteral("Left"), 2);
    store.WriteInteger(kSection, QStringLiteral("Beta"), 3);
    store.WriteInteger(kSection, QStringLiteral("Alpha"), 4);
    store.WriteInteger(QStringLiteral("Alpha"), QStringLiteral("x"), 5);
    QCOMPARE(ReadRawFile(SettingsFile()),
             "Registry Settings 1\n\n[Zeta]\n\"b\"=\"1\"\n\"a\"=\"1\"\n\n"
             "[Option]\n\"Top\"=\"1\"\n\"Left\"=\"2\"\n\"Beta\"=\"3\"\n\"Alpha\"=\"4\"\n\n"
             "[Alpha]\n\"x\"=\"5\"\n"_qba);
}

void TestRegistry::readsStoredValue_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("error");

    // −7 is the default passed to every read in readsStoredValue.
    const int fallback = -7;
    const QString invalidType = QStringLiteral("Invalid data type for 'Width'");
    const QString unreadable = QStringLiteral("Failed to get data for 'Width'");
    const auto option = [](const QByteArray &lines) { return FileWithOption(lines); };
    // The length is given because the bytes hold zeros, which would otherwise end the array early.
    const QByteArray garbage("\x00\xff\xfe[\x01\"\x7f\n\n\"=\x80\x00]]", 16);

    QTest::newRow("text") << option("\"Width\"=\"640\"") << 640 << QString();
    QTest::newRow("hex text") << option("\"Width\"=\"$258\"") << 600 << QString();
    QTest::newRow("leading space") << option("\"Width\"=\" 600\"") << 600 << QString();
    // Stored text follows the StrToIntDef rules, so a trailing space gives the default.
    QTest::newRow("trailing space") << option("\"Width\"=\"500 \"") << fallback << QString();
    QTest::newRow("not a number") << option("\"Width\"=\"abc\"") << fallback << QString();
    QTest::newRow("text cut at zero") << option("\"Width\"=\"60\\u00000\"") << 60 << QString();
    // A REG_SZ value in hex form: the text in UTF-16 units, then a terminating zero unit.
    QTest::newRow("REG_SZ as hex")
        << option("\"Width\"=hex(1):" + Utf16Hex("640") + ",00,00") << 640 << QString();
    QTest::newRow("REG_EXPAND_SZ")
        << option("\"Width\"=hex(2):" + Utf16Hex("$258") + ",00,00") << 600 << QString();
    QTest::newRow("REG_SZ cut at zero")
        << option("\"Width\"=hex(1):" + Utf16Hex(QString("64") + QChar(0) + "9")) << 64
        << QString();
    QTest::newRow("REG_SZ odd size") << option("\"Width\"=hex(1):36,00,34") << 6 << QString();
    QTest::newRow("REG_SZ of size zero") << option("\"Width\"=hex(1):") << fallback << QString();
    // Any type other than text raises "Invalid data type", whatever its data.
    QTest::newRow("dword") << option("\"Width\"=dword:00000064") << 0 << invalidType;
    QTest::newRow("binary") << option("\"Width\"=hex:36,30,30") << 0 << invalidType;
    QTest::newRow("REG_NONE") << option("\"Width\"=hex(0):36") << 0 << invalidType;
    QTest::newRow("REG_MULTI_SZ") << option("\"Width\"=hex(7):36,00,00,00,00,00") << 0
                                  << invalidType;
    QTest::newRow("REG_QWORD") << option("\"Width\"=hex(b):01,00,00,00,00,00,00,00") << 0
                               << invalidType;
    QTest::newRow("dword as hex(4)") << option("\"Width\"=hex(4):64,00,00,00") << 0 << invalidType;
    // A line that cannot be parsed raises "Failed to get data" instead of giving the default.
    QTest::newRow("damaged dword") << option("\"Width\"=dword:00x00064") << 0 << unreadable;
    QTest::newRow("dword of nine digits") << option("\"Width\"=dword:000000064") << 0 << unreadable;
    QTest::newRow("damaged hex") << option("\"Width\"=hex:3,60") << 0 << unreadable;
    QTest::newRow("damaged type") << option("\"Width\"=hex(zz):36") << 0 << unreadable;
    QTest::newRow("unterminated text") << option("\"Width\"=\"600") << 0 << unreadable;
    QTest::newRow("unknown escape") << option("\"Width\"=\"6\\q0\"") << 0 << unreadable;
    QTest::newRow("short unicode escape") << option("\"Width\"=\"\\u36\"") << 0 << unreadable;
    QTest::newRow("junk after text") << option("\"Width\"=\"600\" ;") << 0 << unreadable;
    QTest::newRow("unquoted value") << option("\"Width\"=600") << 0 << unreadable;
    // The value exists only in another section, so the read of Option falls back.
    QTest::newRow("other section")
        << "Registry Settings 1\n[Other]\n\"Width\"=\"1\"\n"_qba << fallback << QString();
    // A header missing its closing bracket opens no section, so the value below it belongs to
    // none.
    QTest::newRow("missing bracket")
        << "Registry Settings 1\n[Option\n\"Width\"=\"1\"\n"_qba << fallback << QString();
    // The broken header is skipped, and the good section after it supplies 2.
    QTest::newRow("missing bracket, then a good section")
        << "Registry Settings 1\n[Option\n\"Width\"=\"1\"\n[Option]\n\"Width\"=\"2\"\n"_qba << 2
        << QString();
    QTest::newRow("junk after bracket")
        << "Registry Settings 1\n[Option] x\n\"Width\"=\"1\"\n"_qba << fallback << QString();
    QTest::newRow("name without equals") << option("\"Width\" \"1\"") << fallback << QString();
    QTest::newRow("unterminated name") << option("\"Width=\"1\"") << fallback << QString();
    // Of two lines with the same name, the later one is read.
    QTest::newRow("last of two wins")
        << option("\"Width\"=\"1\"\n\"Width\"=\"2\"") << 2 << QString();
    QTest::newRow("line breaks CRLF")
        << "Registry Settings 1\r\n\r\n[Option]\r\n\"Width\"=\"640\"\r\n"_qba << 640 << QString();
    // A UTF-8 byte order mark before the header is skipped.
    QTest::newRow("byte order mark")
        << "\xEF\xBB\xBF" + option("\"Width\"=\"640\"") << 640 << QString();
    QTest::newRow("empty file") << QByteArray() << fallback << QString();
    QTest::newRow("header only") << "Registry Settings 1"_qba << fallback << QString();
    // Without its header line the file is not read as a store at all.
    QTest::newRow("no header") << "[Option]\n\"Width\"=\"640\"\n"_qba << fallback << QString();
    QTest::newRow("binary garbage") << garbage << fallback << QString();
    QTest::newRow("garbage after the header")
        << "Registry Settings 1\n" + garbage << fallback << QString();
    QTest::newRow("garbage section name") << option(garbage) << fallback << QString();
}

void TestRegistry::readsStoredValue()
{
    QFETCH(QByteArray, file);
    QFETCH(int, expected);
    QFETCH(QString, error);
    WriteRawFile(SettingsFile(), file);

    TRegIniFile store(QStringLiteral("Software"));
    UserStore::OpenProgramKey(store);
    int read = 0;
    // The error column expects an empty string when the read raised nothing. read is compared only
    // in that case.
    QCOMPARE(
        RegistryErrorOf([&] { read = store.ReadInteger(kSection, QStringLiteral("Width"), -7); }),
        error);
    if (error.isEmpty())
        QCOMPARE(read, expected);
    // Reading never changes the file.
    QCOMPARE(ReadRawFile(SettingsFile()), file);
}

void TestRegistry::readsBoolean_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("withDefaultTrue");
    QTest::addColumn<bool>("withDefaultFalse");

    // Each stored text goes through the integer rule. Any non-zero number is true and zero is
    // false, "$0" included; text that is not a number gives the default.
    QTest::newRow("one") << "\"1\""_qba << true << true;
    QTest::newRow("zero") << "\"0\""_qba << false << false;
    QTest::newRow("two") << "\"2\""_qba << true << true;
    QTest::newRow("minus one") << "\"-1\""_qba << true << true;
    QTest::newRow("hex zero") << "\"$0\""_qba << false << false;
    QTest::newRow("word false") << "\"false\""_qba << true << false;
    QTest::newRow("empty") << "\"\""_qba << true << false;
}

void TestRegistry::readsBoolean()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, withDefaultTrue);
    QFETCH(bool, withDefaultFalse);
    WriteRawFile(SettingsFile(), FileWithOption("\"Visible\"=" + stored));

    TRegIniFile store(QStringLiteral("Software"));
    UserStore::OpenProgramKey(store);
    QCOMPARE(store.ReadBool(kSection, QStringLiteral("Visible"), true), withDefaultTrue);
    QCOMPARE(store.ReadBool(kSection, QStringLiteral("Visible"), false), withDefaultFalse);
}

void TestRegistry::unreadableStoreIsDetectable_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("width");

    // Permissions do not stop root, who runs the tests here; these obstacles stop everyone.
    QTest::newRow("sound file") << "none" << int(QSettings::NoError) << 640;
    QTest::newRow("settings path is a directory")
        << "directory" << int(QSettings::AccessError) << -7;
    // QSettings takes a link it cannot follow for a file not yet written.
    QTest::newRow("a link that leads to itself") << "link loop" << int(QSettings::NoError) << -7;
    QTest::newRow("not this format") << "garbage" << int(QSettings::FormatError) << -7;
}

void TestRegistry::unreadableStoreIsDetectable()
{
    QFETCH(QString, damage);
    QFETCH(int, status);
    QFETCH(int, width);

    // QSettings keeps what it read of a path for the whole process, so its status is asked of a
    // path that no earlier row has used.
    const QString probe = SettingsDir() + QStringLiteral("/Probe%1.reg").arg(++probeCount_);
    // The same obstacle is built on the store's real file and on the probe.
    for (const QString &path : {SettingsFile(), probe}) {
        if (damage == u"directory") {
            QVERIFY(QDir().mkpath(path));
        } else if (damage == u"link loop") {
            QVERIFY(QDir().mkpath(SettingsDir()));
            // A relative link whose target is its own file name, so following it loops.
            QVERIFY(QFile::link(QFileInfo(path).fileName(), path));
        } else {
            WriteRawFile(path, damage == u"garbage" ? QByteArray("\xff\x00\x01garbage", 10)
                                                    : FileWithOption("\"Width\"=\"640\""));
        }
    }

    // The probe's status shows how QSettings itself sees the obstacle.
    QCOMPARE(int(QSettings(probe, RegistryFormat::Format()).status()), status);
    TRegIniFile store(QStringLiteral("Software"));
    UserStore::OpenProgramKey(store);
    // Only a sound file yields its value; each obstacle makes the store fall back to −7.
    QCOMPARE(store.ReadInteger(kSection, QStringLiteral("Width"), -7), width);
}

void TestRegistry::veryLongLinesAndValues()
{
    // Four Mi '7' characters, followed by a space, a quote, a backslash and a newline that the
    // writer must escape.
    const QString longText = QString(4 * 1024 * 1024, u'7') + QStringLiteral(" \"\\\n");
    // An 8 MiB line of '[' between the header and the section, which reading must skip.
    const QByteArray longGarbage(8 * 1024 * 1024, '[');
    WriteRawFile(SettingsFile(),
                 "Registry Settings 1\n" + longGarbage + "\n[Option]\n\"Width\"=\"640\"\n");
    TRegIniFile store(QStringLiteral("Software"));
    UserStore::OpenProgramKey(store);
    QCOMPARE(store.ReadInteger(kSection, QStringLiteral("Width"), -7), 640);

    store.WriteString(kSection, QStringLiteral("Long"), longText);
    QCOMPARE(store.ReadString(kSection, QStringLiteral("Long"), QString()), longText);
    // The long text is not a number, so reading it as an integer falls back.
    QCOMPARE(store.ReadInteger(kSection, QStringLiteral("Long"), -7), -7);
    QCOMPARE(store.ReadInteger(kSection, QStringLiteral("Width"), -7), 640);
}

void TestRegistry::listsSubSections_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QStringList>("expected");

    const QByteArray header = "Registry Settings 1\n";
    // Nested sections appear as slash paths in the file and are asked for with backslashes.
    const QByteArray nested = header + "[Option]\n\"Width\"=\"600\"\n"
                                       "[Boxes/2]\n\"Name\"=\"b\"\n"
                                       "[Boxes/10]\n\"Name\"=\"c\"\n"
                                       "[Boxes/1]\n\"Name\"=\"a\"\n"
                                       "[Boxes/2/Inner]\n\"Name\"=\"d\"\n"
                                       "[BoxesOld/7]\n\"Name\"=\"e\"\n";
    QTest::newRow("the key's own sections")
        << nested << "" << QStringList{"Boxes", "BoxesOld", "Option"};
    // "2" occurs twice, in Boxes/2 and in Boxes/2/Inner, but is listed once. Text order puts "10"
    // before "2".
    QTest::newRow("children, each once, sorted as text")
        << nested << "Boxes" << QStringList{"1", "10", "2"};
    QTest::newRow("a path below the key") << nested << "Boxes\\2" << QStringList{"Inner"};
    QTest::newRow("a section without subsections") << nested << "Option" << QStringList();
    QTest::newRow("a missing section") << nested << "Missing" << QStringList();
    // "Box" is only the start of "Boxes", not a section, so nothing is listed.
    QTest::newRow("a name sharing only the start") << nested << "Box" << QStringList();
    QTest::newRow("a name that leaves the store") << nested << ".." << QStringList();
    // Value names that look like subsections are not listed as subsections.
    QTest::newRow("values only, no groups") << header + "[Boxes]\n\"1\"=\"a\"\n"
                                            << "Boxes" << QStringList();
    QTest::newRow("no header: unreadable")
        << QByteArray("[Boxes/1]\n\"Name\"=\"a\"\n") << "Boxes" << QStringList();
}

void TestRegistry::listsSubSections()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QStringList, expected);
    WriteRawFile(SettingsFile(), file);
    TRegIniFile store(QStringLiteral("Software"));
    UserStore::OpenProgramKey(store);
    QCOMPARE(store.ReadSubSections(section), expected);
}

void TestRegistry::listsSubSectionsThatWereWritten()
{
    TRegIniFile store(QStringLiteral("Software"));
    // "Software" alone holds no values, so nothing lies below it either.
    QCOMPARE(store.ReadSubSections(QString()), QStringList());
    UserStore::OpenProgramKey(store);
    QCOMPARE(store.ReadSubSections(QStringLiteral("Boxes")), QStringList());
    store.WriteString(QStringLiteral("Boxes\\Second"), QStringLiteral("Name"), QStringLiteral("b"));
    store.WriteString(QStringLiteral("Boxes\\First"), QStringLiteral("Name"), QStringLiteral("a"));
    // Listed in sorted order, not in the order they were written.
    QCOMPARE(store.ReadSubSections(QStringLiteral("Boxes")), QStringList({"First", "Second"}));
    QCOMPARE(store.ReadString(QStringLiteral("Boxes\\First"), QStringLiteral("Name"), QString()),
             QStringLiteral("a"));
}

void TestRegistry::unwritableStoreRaisesCreateKey_data()
{
    QTest::addColumn<QString>("obstacle");
    // Permissions do not stop root, who runs the tests here; these obstacles stop everyone.
    QTest::newRow("settings path is a directory") << "directory";
    QTest::newRow("settings directory is a file, no settings file") << "file as directory";
    QTest::newRow("settings directory is a file, after a write") << "file as directory, written";
}

void TestRegistry::unwritableStoreRaisesCreateKey()
{
    QFETCH(QString, obstacle);

    TRegIniFile store(QStringLiteral("Software"));
    UserStore::OpenProgramKey(store);
    // The settings file's path becomes a directory, or the key's directory is replaced by a plain
    // file, after the key was opened.
    if (obstacle == u"directory") {
        QVERIFY(QDir().mkpath(SettingsFile()));
    } else {
        if (obstacle.endsWith(u"written"))
            store.WriteInteger(kSection, QStringLiteral("Width"), 1);
        // The key was opened; then its directory gives way to a plain file.
        QVERIFY(QDir(SettingsDir()).removeRecursively());
        WriteRawFile(SettingsDir(), "not a directory");
    }
    const QStringList listingBefore = ListingOf(SettingsDir());
    const QByteArray contentBefore = ReadRawFile(SettingsFile());
    const QStringList configBefore = ListingOf(ConfigDirectory());

    // Two attempts show that the failure repeats the same way and leaves nothing behind from the
    // first.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QCOMPARE(RegistryErrorOf([&] {
                     // WriteInteger throws first, so WriteBool is never reached and the message is
                     // WriteInteger's.
                     store.WriteInteger(kSection, QStringLiteral("Width"), 2);
                     store.WriteBool(kSection, QStringLiteral("Visible"), true);
                 }),
                 QStringLiteral("Failed to create key Option"));
    }
    // The listings and contents taken before must be unchanged: no partial or temporary file was
    // created anywhere.
    QCOMPARE(ListingOf(SettingsDir()), listingBefore);
    QCOMPARE(ReadRawFile(SettingsFile()), contentBefore);
    QCOMPARE(ListingOf(ConfigDirectory()), configBefore);
    if (obstacle == u"directory")
        QCOMPARE(ListingOf(SettingsFile()), QStringList());
    else
        QCOMPARE(ReadRawFile(SettingsDir()), QByteArray("not a directory"));
}

void TestRegistry::failedWriteRaisesSetData_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("sizeLimit");

    // An empty file stands for a sound one that the store itself writes first.
    QTest::newRow("full disk") << QByteArray() << "size of the file";
    // A damaged file is set aside first (a rename needs no room); the write then fails.
    QTest::newRow("file without header, full disk")
        << QByteArray("[Option]\n\"Width\"=\"640\"\n") << "zero";
}

void TestRegistry::failedWriteRaisesSetData()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, sizeLimit);
    TRegIniFile store(QStringLiteral("Software"));
    UserStore::OpenProgramKey(store);
    if (file.isEmpty())
        store.WriteInteger(kSection, QStringLiteral("Width"), 640);
    else
        WriteRawFile(SettingsFile(), file);
    const QByteArray contentBefore = ReadRawFile(SettingsFile());
    const QStringList listingBefore = ListingOf(SettingsDir());
    // The sound case limits files to the size of the existing file, so the new value cannot fit.
    // The damaged case uses zero, since setting the file aside is only a rename.
    const rlim_t limit = sizeLimit == u"none"   ? RLIM_INFINITY
                         : sizeLimit == u"zero" ? 0
                                                : rlim_t(contentBefore.size());
    // 4096 characters make sure the rewritten file outgrows the limit.
    const QString value(4096, u'4');

    QString error;
    {
        // The limit lasts only for this scope, so the later writes have room again.
        const FileSizeLimit limited(limit);
        error =
            RegistryErrorOf([&] { store.WriteString(kSection, QStringLiteral("Heigth"), value); });
    }
    QCOMPARE(error, QStringLiteral("Failed to set data for 'Heigth'"));
    // A fresh process, which has read nothing of the file before, fails the same way.
    const QString helperError = WriteWithHelperUnderLimit({"Heigth=" + value}, limit);
    QVERIFY2(helperError.contains(u"Failed to set data for 'Heigth'"), qPrintable(helperError));
    // The old file is whole: the write went to a temporary file that was thrown away; a damaged
    // one waits under its other name.
    if (file.isEmpty()) {
        // The sound file is unchanged, and the listing shows no temporary file left over.
        QCOMPARE(ReadRawFile(SettingsFile()), contentBefore);
        QCOMPARE(ListingOf(SettingsDir()), listingBefore);
    } else {
        // In the damaged case the original bytes now sit under the set-aside name, and no store
        // file exists.
        QCOMPARE(ReadRawFile(RegistryFormat::SetAsideName(SettingsFile())), contentBefore);
        QVERIFY(!QFile::exists(SettingsFile()));
    }
    // Width reads 640 only in the sound case; in the damaged case its line went aside with the
    // file.
    QCOMPARE(store.ReadInteger(kSection, QStringLiteral("Width"), -7), file.isEmpty() ? 640 : -7);
    QCOMPARE(store.ReadInteger(kSection, QStringLiteral("Heigth"), -7), -7);

    // Once there is room again, the same write goes through.
    store.WriteInteger(kSection, QStringLiteral("Heigth"), 480);
    QCOMPARE(store.ReadInteger(kSection, QStringLiteral("Heigth"), -7), 480);
}

void TestRegistry::damagedStoreIsSetAsideAndWritingGoesOn_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("file without header") << QByteArray("[Option]\n\"Width\"=\"640\"\n");
    QTest::newRow("binary garbage") << QByteArray("\x00\xff[Option]\n\"Width\"=\"640\"", 20);
}

// A file that is not a store of ours would otherwise fail every write, and the main window
// could never be closed; it is kept byte for byte under another name.
void TestRegistry::damagedStoreIsSetAsideAndWritingGoesOn()
{
    QFETCH(QByteArray, file);
    TRegIniFile store(QStringLiteral("Software"));
    UserStore::OpenProgramKey(store);
    WriteRawFile(SettingsFile(), file);
    // The damaged file gives the default, as readsStoredValue shows for a file without a header.
    QCOMPARE(store.ReadInteger(kSection, QStringLiteral("Width"), -7), -7);

    store.WriteInteger(kSection, QStringLiteral("Heigth"), 480);
    // The first write sets the damaged file aside byte for byte and starts a new store.
    QCOMPARE(ReadRawFile(RegistryFormat::SetAsideName(SettingsFile())), file);
    QCOMPARE(store.ReadInteger(kSection, QStringLiteral("Heigth"), -7), 480);
    QCOMPARE(store.ReadInteger(kSection, QStringLiteral("Width"), -7), -7);
    // A fresh process reads the new store and writes on without a word.
    const QString helperError = WriteWithHelperUnderLimit({"Width=600"}, RLIM_INFINITY);
    QVERIFY2(helperError.isEmpty(), qPrintable(helperError));
    // The same store object sees the helper's write, so its reads go to the file each time.
    QCOMPARE(store.ReadInteger(kSection, QStringLiteral("Width"), -7), 600);

    // A second damaged file takes the place of the first one set aside.
    WriteRawFile(SettingsFile(), "garbage");
    store.WriteInteger(kSection, QStringLiteral("Top"), 5);
    // The earlier set-aside copy is replaced by the new damaged content.
    QCOMPARE(ReadRawFile(RegistryFormat::SetAsideName(SettingsFile())), QByteArray("garbage"));
    QCOMPARE(store.ReadInteger(kSection, QStringLiteral("Top"), -7), 5);
}

void TestRegistry::lastWriterWins_data()
{
    QTest::addColumn<bool>("otherProgramClosesLast");
    QTest::newRow("this program closes last") << false;
    QTest::newRow("the other program closes last") << true;
}

void TestRegistry::lastWriterWins()
{
    QFETCH(bool, otherProgramClosesLast);
    // Each copy reads the store first, as a starting program does.
    TRegIniFile store(QStringLiteral("Software"));
    UserStore::OpenProgramKey(store);
    // This object reads first, before the helper writes, as a program that started earlier would.
    QCOMPARE(store.ReadInteger(kSection, QStringLiteral("Width"), 600), 600);
    const auto writeHere = [&] {
        store.WriteInteger(kSection, QStringLiteral("Width"), 111);
        store.WriteInteger(kSection, QStringLiteral("Left"), 11);
    };
    const QStringList otherValues{"Width=22222", "Left=2222", "Top=222"};

    // The two branches swap which program writes last.
    if (otherProgramClosesLast) {
        writeHere();
        WriteWithHelper(otherValues);
    } else {
        WriteWithHelper(otherValues);
        writeHere();
    }

    TRegIniFile reader(QStringLiteral("Software"));
    UserStore::OpenProgramKey(reader);
    QCOMPARE(reader.ReadInteger(kSection, QStringLiteral("Width"), -7),
             otherProgramClosesLast ? 22222 : 111);
    QCOMPARE(reader.ReadInteger(kSection, QStringLiteral("Left"), -7),
             otherProgramClosesLast ? 2222 : 11);
    // A value only the other program wrote survives this program's later writes.
    QCOMPARE(reader.ReadInteger(kSection, QStringLiteral("Top"), -7), 222);
}

namespace {

// The window settings as the main window writes them on closing: eight values, one set.
const QStringList kEightNames{"Width",   "Heigth",          "Left",           "Top",
                              "WinState", "FileToolBarLeft", "FileToolBarTop", "FileToolBarVisible"};

// All eight writes fall within one update, so they reach the store together at EndUpdate, with
// values base to base + 7.
void WriteEight(TRegIniFile &store, int base)
{
    store.BeginUpdate();
    for (int i = 0; i < kEightNames.size(); ++i)
        store.WriteInteger(kSection, kEightNames[i], base + i);
    store.EndUpdate();
}

// The eight values as one text, "-" for a missing one; a mixed set shows as such.
QString EightRead()
{
    // A fresh store reads the file on every call, and a missing value shows as −1.
    TRegIniFile store(QStringLiteral("Software"));
    UserStore::OpenProgramKey(store);
    QStringList values;
    for (const QString &name : kEightNames)
        values << QString::number(store.ReadInteger(kSection, name, -1));
    return values.join(u' ');
}

// The values expected from WriteEight: EightOf(100) is "100 101 102 103 104 105 106 107".
QString EightOf(int base)
{
    QStringList values;
    for (int i = 0; i < kEightNames.size(); ++i)
        values << QString::number(base + i);
    return values.join(u' ');
}

} // namespace

void TestRegistry::updateReachesTheStoreAtItsEnd()
{
    TRegIniFile store(QStringLiteral("Software"));
    UserStore::OpenProgramKey(store);
    // Another section, with non-Latin text, exists before the update and must survive it.
    store.WriteString(QStringLiteral("Mailboxes\\1"), QStringLiteral("PostBoxName"), "Дом");
    const QByteArray before = ReadRawFile(SettingsFile());

    store.BeginUpdate();
    for (int i = 0; i < kEightNames.size(); ++i)
        store.WriteInteger(kSection, kEightNames[i], 100 + i);
    // Nothing reaches the store before the end of the update.
    QCOMPARE(ReadRawFile(SettingsFile()), before);
    // Reads inside the update do not see its pending writes.
    QCOMPARE(store.ReadInteger(kSection, QStringLiteral("Width"), -7), -7);
    store.EndUpdate();

    QCOMPARE(EightRead(), EightOf(100));
    // Other sections stay, and the values stand in the order they were written.
    QCOMPARE(store.ReadString(QStringLiteral("Mailboxes\\1"), QStringLiteral("PostBoxName"), ""),
             QStringLiteral("Дом"));
    const QByteArray file = ReadRawFile(SettingsFile());
    // Each name's quoted form must appear before the next one's, in the order they were written.
    for (int i = 1; i < kEightNames.size(); ++i)
        QVERIFY(file.indexOf('"' + kEightNames[i - 1].toUtf8() + '"') <
                file.indexOf('"' + kEightNames[i].toUtf8() + '"'));

    // Released without its end (an error on the way), an update writes nothing.
    {
        TRegIniFile dropped(QStringLiteral("Software"));
        UserStore::OpenProgramKey(dropped);
        // The store is destroyed without EndUpdate, so the pending write to Width is dropped.
        dropped.BeginUpdate();
        dropped.WriteInteger(kSection, QStringLiteral("Width"), 1);
    }
    QCOMPARE(EightRead(), EightOf(100));
}

void TestRegistry::failedUpdateKeepsTheOldSetWhole()
{
    TRegIniFile store(QStringLiteral("Software"));
    UserStore::OpenProgramKey(store);
    WriteEight(store, 100);
    const QByteArray before = ReadRawFile(SettingsFile());
    const QStringList listingBefore = ListingOf(SettingsDir());

    QString error;
    {
        // A full disk: not one byte more than the old file.
        const FileSizeLimit limited(rlim_t(before.size()));
        error = RegistryErrorOf([&] { WriteEight(store, 20000); });
    }
    // The message of the first value of the set; the old set whole, no leftovers.
    QCOMPARE(error, QStringLiteral("Failed to set data for 'Width'"));
    QCOMPARE(ReadRawFile(SettingsFile()), before);
    QCOMPARE(ListingOf(SettingsDir()), listingBefore);
    QCOMPARE(EightRead(), EightOf(100));

    // A store that cannot be written to fails before anything is written, as a single write does.
    QVERIFY(QFile::remove(SettingsFile()));
    QVERIFY(QDir().mkpath(SettingsFile()));
    QCOMPARE(RegistryErrorOf([&] { WriteEight(store, 300); }),
             QStringLiteral("Failed to create key Option"));
}

// A program killed at any moment of its close leaves either the previous set of values or the
// new one, never new widths with old positions.
void TestRegistry::killedUpdateLeavesTheOldOrTheNewSet()
{
    {
        TRegIniFile store(QStringLiteral("Software"));
        UserStore::OpenProgramKey(store);
        WriteEight(store, 100);
    }
    const auto writeInChild = [](int base) {
        // The child writes its set and ends with _exit, so the parent's exit handlers it inherited
        // never run.
        const pid_t child = fork();
        if (child == 0) {
            TRegIniFile store(QStringLiteral("Software"));
            UserStore::OpenProgramKey(store);
            WriteEight(store, base);
            _exit(0);
        }
        return child;
    };
    // How long a whole update takes here, so that the kills below spread over it.
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    // One uninterrupted update is timed with the same code the children run.
    waitpid(writeInChild(100), &status, 0);
    // The time is in microseconds, with at least 200 so the random waits below have a range.
    const qint64 updateMicroseconds = std::max<qint64>(clock.nsecsElapsed() / 1000, 200);

    int kept = 0;
    int replaced = 0;
    constexpr int Runs = 120;
    for (int run = 0; run < Runs; ++run) {
        const pid_t child = writeInChild(200);
        QVERIFY(child > 0);
        // The kill comes at a random time up to twice an update, so some kills land during the
        // update and some after it.
        usleep(useconds_t(QRandomGenerator::global()->bounded(2 * updateMicroseconds)));
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        const QString now = EightRead();
        // Each result must be the whole old set or the whole new set, never a mix.
        QVERIFY2(now == EightOf(100) || now == EightOf(200), qPrintable(now));
        if (now == EightOf(100)) {
            ++kept;
        } else {
            ++replaced;
            TRegIniFile store(QStringLiteral("Software"));
            UserStore::OpenProgramKey(store);
            // The old set is written back so every run starts from it.
            WriteEight(store, 100);
        }
        // An age of zero clears the killed child's leftovers at once, so they do not pile up
        // across runs.
        RemoveStaleSaveLeftovers(SettingsFile(), std::chrono::seconds(0));
    }
    qInfo("an update takes %lld us; old set kept %d times, new set whole %d times",
          updateMicroseconds, kept, replaced);
    // Both outcomes must occur, or the kills did not span the update.
    QVERIFY(kept > 0);
    QVERIFY(replaced > 0);
}

void TestRegistry::staleLeftoversOfKilledSavesAreCleared()
{
    QVERIFY(QDir().mkpath(SettingsDir()));
    const QDir dir(SettingsDir());
    const QByteArray store = FileWithOption("\"Width\"=\"640\"");
    WriteRawFile(SettingsFile(), store);
    // Creates the file with "partial" content and backdates its modification time by the given
    // number of seconds.
    const auto touch = [&](const QString &name, qint64 secondsAgo) {
        WriteRawFile(dir.filePath(name), "partial");
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo),
                                 QFileDevice::FileModificationTime));
    };
    touch("Mailer.reg.Ab12Cd", 120);   // left by a killed save
    touch("Mailer.reg.Zz99yY", 0);     // a save running right now elsewhere
    touch("Mailer.reg.damaged", 120);  // a damaged store kept aside: not a leftover
    touch("Mailer.reg.backup1", 120);  // not the temporary files' pattern
    // A lock whose holder was killed.
    const pid_t holder = fork();
    if (holder == 0) {
        QLockFile lock(SettingsFile() + QStringLiteral(".lock"));
        lock.lock();
        raise(SIGKILL);
    }
    int status = 0;
    waitpid(holder, &status, 0);
    QVERIFY(QFile::exists(SettingsFile() + QStringLiteral(".lock")));

    // With the default age, the 120-second-old temporary file counts as stale and the fresh one
    // does not.
    const QStringList removed = RemoveStaleSaveLeftovers(SettingsFile());
    QCOMPARE(QSet<QString>(removed.begin(), removed.end()),
             QSet<QString>({"Mailer.reg.Ab12Cd", "Mailer.reg.lock"}));
    const QStringList left = ListingOf(SettingsDir());
    QCOMPARE(QSet<QString>(left.begin(), left.end()),
             QSet<QString>({"Mailer.reg", "Mailer.reg.Zz99yY", "Mailer.reg.damaged",
                            "Mailer.reg.backup1"}));
    // The store file itself is untouched.
    QCOMPARE(ReadRawFile(SettingsFile()), store);
}


void TestRegistry::erasesASectionWithWhatLiesBelow_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QByteArray>("expected");   // the file after the erase; empty: unchanged

    const QByteArray header = "Registry Settings 1\n\n";
    // Option holds a dword and a padded text, so an erase elsewhere must keep those lines byte for
    // byte.
    const QByteArray option = "[Option]\n\"Width\"=dword:00000064\n\"Name\"=\"  kept  \"\n\n";
    const QByteArray first = "[Boxes/1]\n\"Name\"=\"a\"\n\n";
    const QByteArray inner = "[Boxes/1/Inner]\n\"Name\"=\"d\"\n\n";
    const QByteArray second = "[Boxes/2]\n\"Name\"=\"b\"\n\n";
    const QByteArray older = "[Boxes/10]\n\"Name\"=\"c\"\n";
    // Erasing Boxes\1 takes Boxes/1/Inner with it.
    QTest::newRow("one of several, with its subsection")
        << "Boxes\\1" << header + option + second + older;
    QTest::newRow("a subsection alone") << "Boxes\\1\\Inner" << header + option + first + second + older;
    // Erasing Boxes\10 keeps Boxes/1, which shares its start. Boxes/10 was last, so the file now
    // ends after Boxes/2 with a single newline.
    QTest::newRow("a name sharing only the start is kept")
        << "Boxes\\10" << header + option + first + inner + second.chopped(1);
    // Erasing Boxes removes every Boxes section, and the file ends after Option with a single
    // newline.
    QTest::newRow("a section and everything below") << "Boxes" << header + option.chopped(1);
    // Nothing to erase: the file is not rewritten at all.
    QTest::newRow("a missing section") << "Boxes\\3" << QByteArray();
    // Option\Width names a value, not a section, so nothing is erased.
    QTest::newRow("a value's name is no section") << "Option\\Width" << QByteArray();
}

void TestRegistry::erasesASectionWithWhatLiesBelow()
{
    QFETCH(QString, section);
    QFETCH(QByteArray, expected);
    const QByteArray file = "Registry Settings 1\n\n"
                            "[Option]\n\"Width\"=dword:00000064\n\"Name\"=\"  kept  \"\n\n"
                            "[Boxes/1]\n\"Name\"=\"a\"\n\n[Boxes/1/Inner]\n\"Name\"=\"d\"\n\n"
                            "[Boxes/2]\n\"Name\"=\"b\"\n\n[Boxes/10]\n\"Name\"=\"c\"\n";
    WriteRawFile(SettingsFile(), file);
    // A rewrite replaces the file: a new one would have another inode.
    const auto inodeOf = [] {
        struct stat info{};
        // Gives inode 0 when stat fails, for example when the file is missing.
        return ::stat(QFile::encodeName(SettingsFile()).constData(), &info) == 0 ? info.st_ino : 0;
    };
    const ino_t writtenAs = inodeOf();
    TRegIniFile store(QStringLiteral("Software"));
    UserStore::OpenProgramKey(store);
    store.EraseSection(section);
    if (expected.isEmpty()) {
        QCOMPARE(ReadRawFile(SettingsFile()), file);
        // The same inode shows the file was not even rewritten.
        QCOMPARE(inodeOf(), writtenAs);
    } else {
        QCOMPARE(ReadRawFile(SettingsFile()), expected);
        // A read from the erased section gives the default.
        QCOMPARE(store.ReadString(section, QStringLiteral("Name"), QStringLiteral("-")),
                 QStringLiteral("-"));
    }
    // No lock or temporary file stays behind.
    QCOMPARE(ListingOf(SettingsDir()), QStringList({QFileInfo(SettingsFile()).fileName()}));
}

void TestRegistry::erasingTakesPartInAnUpdate()
{
    TRegIniFile store(QStringLiteral("Software"));
    UserStore::OpenProgramKey(store);
    store.WriteString(QStringLiteral("Boxes\\1"), QStringLiteral("Name"), QStringLiteral("a"));
    store.WriteString(QStringLiteral("Boxes\\2"), QStringLiteral("Name"), QStringLiteral("b"));
    const QByteArray before = ReadRawFile(SettingsFile());

    // In the order given: a value written after the erase of its section stays, one before goes.
    store.BeginUpdate();
    // The operations take effect at EndUpdate in the order given here.
    store.WriteString(QStringLiteral("Boxes"), QStringLiteral("Last"), QStringLiteral("2"));
    store.WriteString(QStringLiteral("Boxes\\2"), QStringLiteral("Gone"), QStringLiteral("x"));
    store.EraseSection(QStringLiteral("Boxes\\2"));
    store.EraseSection(QStringLiteral("Boxes\\1"));
    store.WriteString(QStringLiteral("Boxes\\1"), QStringLiteral("Name"), QStringLiteral("again"));
    QCOMPARE(ReadRawFile(SettingsFile()), before);   // nothing before the end
    store.EndUpdate();
    // Boxes/2 is gone together with Gone, written before its erase. Boxes/1 holds only the value
    // written after its erase.
    QCOMPARE(ReadRawFile(SettingsFile()),
             "Registry Settings 1\n\n[Boxes]\n\"Last\"=\"2\"\n\n[Boxes/1]\n\"Name\"=\"again\"\n"_qba);
    QCOMPARE(store.ReadSubSections(QStringLiteral("Boxes")), QStringList{"1"});
}

void TestRegistry::failedEraseRaisesAndKeepsTheStore_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::newRow("full disk") << "full disk";
    QTest::newRow("settings path is a directory") << "directory";
    QTest::newRow("a name that leaves the store") << "name";
}

void TestRegistry::failedEraseRaisesAndKeepsTheStore()
{
    QFETCH(QString, obstacle);
    TRegIniFile store(QStringLiteral("Software"));
    UserStore::OpenProgramKey(store);
    // The section erased in every row, unless the name row changes it.
    QString section = QStringLiteral("Boxes\\1");
    if (obstacle == u"directory") {
        QVERIFY(QDir().mkpath(SettingsFile()));
    } else {
        // A 40-character value in the section to be erased. The 50 values added to Option below
        // make the erased part small.
        store.WriteString(section, QStringLiteral("Value0"), QString(40, u'v'));
        // What stays after the erase is most of the file.
        for (int i = 0; i < 50; ++i)
            store.WriteString(kSection, QStringLiteral("Value%1").arg(i), QString(40, u'k'));
        if (obstacle == u"name")
            section = QStringLiteral("Boxes\\..");
    }
    const QByteArray before = ReadRawFile(SettingsFile());
    QString error;
    {
        // Erasing writes a smaller file: only a limit well below its size stops it.
        const FileSizeLimit limited(obstacle == u"full disk" ? rlim_t(before.size() / 2) : RLIM_INFINITY);
        // The erase happens under the limit, or with no limit in the other rows.
        error = RegistryErrorOf([&] { store.EraseSection(section); });
    }
    // The message names the section exactly as it was passed.
    QCOMPARE(error, QStringLiteral("Failed to delete key %1").arg(section));
    QCOMPARE(ReadRawFile(SettingsFile()), before);
    if (obstacle != u"directory")
        QCOMPARE(store.ReadString(QStringLiteral("Boxes\\1"), QStringLiteral("Value0"), QString()),
                 QString(40, u'v'));
}

int main(int argc, char **argv)
{
    // The helper check comes before QCoreApplication because the helper builds an application
    // object of its own.
    if (argc >= 2 && qstrcmp(argv[1], kHelperOption) == 0)
        return WriteOptionsAsHelper(argc, argv);
    QCoreApplication app(argc, argv);
    TestRegistry test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_registry.moc"
