// The main window's customisation file through whole runs: where it is kept, reading it while
// the window is created, the question about a damaged file, the one write during the teardown
// and the ways that write can fail. Whole runs happen in a child process (this binary again),
// since a run of the loop ends the application object.
#include "mail/accounts/UserStore.h"
#include "platform/actionbars/TActionMainMenuBar.h"
#include "platform/actions/ArrangementEdit.h"
#include "platform/actions/PrioritySchedule.h"
#include "platform/actions/TAction.h"
#include "platform/actions/TActionBarsFile.h"
#include "platform/core/SettingsFile.h"
#include "platform/core/TRegIniFile.h"
#include "support/StoreFiles.h"
#include "support/TestSupport.h"
#include "ui/AboutUnit.h"
#include "ui/MainUnit.h"
#include "ui/NewMailWizardUnit.h"

#include <QCborArray>
#include <QCborValue>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A bare name, which SettingsFilePath places beside the executable.
const QString FileName = QStringLiteral("teskmail.dat");

// The child's only channel to the parent. Each line is flushed at once, so lines printed before a
// later failure still reach the parent's pipe.
void Say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Returns nothing when the file cannot be opened. Tests compare the result with file contents or
// read it as an arrangement.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only if the file opened and every byte was written.
bool WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QString DataHome()
{
    // On Linux this location follows XDG_DATA_HOME, which unwritablePlacesGiveOneMessage redirects
    // for its child.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString UserFile()
{
    // The fallback location inside the user's data folder. It uses the same two folder names as
    // the keys SettingsStored opens.
    return QDir(DataHome()).filePath(QStringLiteral("Ombrelix/Mailer/") + FileName);
}

// ---- The child: one whole run of the program with the executable placed in argv's directory.

TTeskMailerForm *mainForm = nullptr;

bool SettingsStored()
{
    // Tells whether the main window's settings have been written: WinState in the Option section
    // reads back as -1 only when it is absent.
    TRegIniFile store(QStringLiteral("Software"));
    store.OpenKey(QStringLiteral("Ombrelix"), false);
    store.OpenKey(QStringLiteral("Mailer"), false);
    return store.ReadInteger(QStringLiteral("Option"), QStringLiteral("WinState"), -1) != -1;
}

// The drop-down entries of the menu bar and whether each counts as rarely used now.
QString RarelyUsedEntries(const TActionManager &manager)
{
    // Walks the main menu bar. Each top entry is a title whose items are the drop-down entries.
    // Entries without an action, such as separators, are skipped; the rest are judged by
    // IsRarelyUsed against the run counter and the bars' priority schedule. The result is the rare
    // entries' object names joined by commas, or empty when none is rare.
    QStringList rare;
    const TActionBarItem *menu = manager.ActionBars().FindBar(QStringLiteral("ActionMainMenuBar1"));
    for (const TActionClientItem &title : menu->items) {
        for (const TActionClientItem &entry : title.items) {
            if (entry.action && IsRarelyUsed(entry, manager.SessionCount(), manager.ActionBars().prioritySchedule))
                rare << entry.action->objectName();
        }
    }
    return rare.join(QLatin1Char(','));
}

// The entries of every bar, "Bar(shown)[Title[A,B],C]", to tell one arrangement from another.
QString DescribeEntries(const std::vector<TActionClientItem> &items)
{
    // An entry without an action prints its caption, which is how titles and "-" separators
    // appear. Nested items follow in brackets, so a title with two commands prints as "Файл[A,B]".
    QStringList parts;
    for (const TActionClientItem &item : items) {
        QString part = item.action ? item.action->objectName() : item.caption;
        if (item.HasItems())
            part += QLatin1Char('[') + DescribeEntries(item.items) + QLatin1Char(']');
        parts << part;
    }
    return parts.join(QLatin1Char(','));
}

QString DescribeArrangement(const TActionBars &bars)
{
    // One part per bar, joined by spaces: the name, the visibility as 1 or 0 in parentheses, then
    // the entries. This is the exact form the tests compare against, as in "FileToolBar(1)[...]".
    QStringList parts;
    for (const TActionBarItem &bar : bars.bars)
        parts << QStringLiteral("%1(%2)[%3]")
                     .arg(bar.barName)
                     .arg(bar.visible)
                     .arg(DescribeEntries(bar.items));
    return parts.join(QLatin1Char(' '));
}

int RunProgram(const QStringList &options)
{
    // The first option is the directory RunChild passed. The rest are flags such as "answer-yes",
    // "check-once" or "disk-full".
    const QString exeDir = options.value(0);
    // The executable name is placed in that directory, so a bare file name resolves beside it and
    // not beside this test binary.
    Application->SetExeName(QDir(exeDir).filePath(QStringLiteral("teskmail")));
    Application->SetTitle(QStringLiteral("Tesk - Vadederar"));
    // Every message box is printed, not shown, as "box|caption|text|icon|buttons|windows N".
    // Newlines in the text become '/', and N is the number of forms at that moment. The answer is
    // Yes only with "answer-yes"; otherwise it is No.
    Application->SetMessagePresenter([options](const TMessageBoxRequest &box) {
        Say(QStringLiteral("box|%1|%2|%3|%4|windows %5")
                .arg(box.caption, QString(box.text).replace(QLatin1Char('\n'), QLatin1Char('/')))
                .arg(int(box.icon))
                .arg(int(box.buttons))
                .arg(Application->Forms().size()));
        return options.contains(QStringLiteral("answer-yes")) ? QMessageBox::Yes : QMessageBox::No;
    });
    const auto fileThere = [] {
        // Reads mainForm, which is set only after the forms exist. The handlers that call this run
        // only during teardown, when it is set.
        return QFileInfo::exists(mainForm->ActionManager1->StoragePath());
    };
    // Connected before the window exists, so it runs before the command manager's write.
    QObject::connect(Application, &TApplication::TooltipsRemoved, [&] {
        // Only the announcement made during teardown counts; any earlier one, made while the
        // program runs, is ignored.
        if (!Application->Terminated())
            return;
        Say(QStringLiteral("before write: settings %1 file %2")
                .arg(SettingsStored())
                .arg(fileThere()));
        if (options.contains(QStringLiteral("disk-full"))) {
            // The application itself ignores SIGXFSZ, so the write fails instead of the process.
            const rlimit limit{64, 64};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
    });
    // If creating any of the three forms throws, the error goes to ShowStartupException and the
    // run ends with exit code 1. Otherwise these three forms are the "windows 3" seen during the
    // write.
    try {
        Application->CreateForm(TeskMailerForm);
        Application->CreateForm(AboutForm);
        Application->CreateForm(NewMailBoxForm);
    } catch (const std::exception &error) {
        Application->ShowStartupException(error);
        return 1;
    }
    mainForm = TeskMailerForm;
    TActionManager *manager = mainForm->ActionManager1;
    // The tests expect "design copy 0" only on a first run with no file at all, and 1 in every
    // other run.
    Say(QStringLiteral("session %1 design copy %2")
            .arg(manager->SessionCount())
            .arg(manager->DesignCopy() != nullptr));
    // The file's size after the window has read it, or -1 if it no longer exists. That is how a
    // damaged file deleted on Yes shows.
    Say(QStringLiteral("file after reading: %1 bytes")
            .arg(QFileInfo(manager->StoragePath()).exists()
                     ? QFileInfo(manager->StoragePath()).size()
                     : -1));
    Say(QStringLiteral("rarely used: ") + RarelyUsedEntries(*manager));
    Say(QStringLiteral("arrangement: ") + DescribeArrangement(manager->ActionBars()));
    for (const char *timing : {"expandDelay", "expandButtonDelay", "menuAnimationDuration"})
        Say(QStringLiteral("menu bar %1 %2")
                .arg(QLatin1String(timing))
                .arg(mainForm->ActionMainMenuBar1->property(timing).toInt()));
    // Set before the hint is switched on and off, so any further announcement that switching
    // causes finds this handler already done.
    bool announcedAgain = false;
    QObject::connect(Application, &TApplication::TooltipsRemoved, [&, manager] {
        if (!Application->Terminated() || announcedAgain)
            return;
        // The path is kept so the file can be moved aside and put back.
        const QString path = manager->StoragePath();
        Say(QStringLiteral("after write: file %1 windows %2")
                .arg(fileThere())
                .arg(Application->Forms().size()));
        Say(QStringLiteral("customising after write %1").arg(manager->Customizing()));
        if (!options.contains(QStringLiteral("check-once")))
            return;
        announcedAgain = true;
        // A second announcement while the windows still exist must not write again.
        QFile::copy(path, path + QStringLiteral(".first"));
        QFile::remove(path);
        Application->SetShowHint(true);
        Application->SetShowHint(false);
        Say(QStringLiteral("second announcement: file %1").arg(fileThere()));
        QFile::rename(path + QStringLiteral(".first"), path);
    });
    // A zero-delay timer fires once the event loop runs inside Application->Run(), after the
    // window's own start-up. It acts on the manager as the options ask, then closes the main
    // window, which ends the run.
    QTimer::singleShot(0, [&, manager] {
        // The window has been shown and has read its own settings.
        const TActionBarItem *tools = manager->ActionBars().FindBar(QStringLiteral("FileToolBar"));
        Say(QStringLiteral("toolbar shown %1 arranged %2")
                .arg(!mainForm->FileToolBar->isHidden())
                .arg(tools && tools->visible));
        if (options.contains(QStringLiteral("pick-about"))) {
            // "О программе" in "Помощь", chosen once from its drop-down.
            manager->ItemPicked(*mainForm->ActionMainMenuBar1, {4, 2});
        }
        if (options.contains(QStringLiteral("reset-usage"))) {
            // The bars are copied, reset and handed back, so the manager takes the reset
            // arrangement through its setter. The list printed right after is expected to be
            // empty.
            TActionBars bars = manager->ActionBars();
            ResetUsageData(bars);
            manager->SetActionBars(bars);
            Say(QStringLiteral("after reset: ") + RarelyUsedEntries(*manager));
        }
        // Customising is switched on just before the close, to show that teardown leaves it before
        // writing.
        if (options.contains(QStringLiteral("customising")))
            manager->SetCustomizing(true);
        mainForm->close();
    });
    // Returns once the main window has closed and teardown has run. From here the child always
    // exits with 0, so failures show only in the printed lines.
    Application->Run();
    return 0;
}

// ---- The parent.

struct RunResult
{
    // -1 when the child did not exit normally, for example when it was killed or crashed.
    int exitCode = -1;
    QStringList lines;

    // Only the message-box lines, in the order they were printed.
    QStringList Boxes() const
    {
        return lines.filter(QRegularExpression(QStringLiteral("^box\\|")));
    }
};

RunResult
RunChild(const QString &exeDir, const QStringList &options = {},
         const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess child;
    child.setProcessEnvironment(environment);
    // The child is this test binary again, started with "--run", the executable directory and the
    // options; main() sends such a start to RunProgram.
    child.start(QCoreApplication::applicationFilePath(),
                QStringList{QStringLiteral("--run"), exeDir} + options);
    // Waits at most 60 s. The output is read only afterwards, so all the child's lines are
    // collected at once.
    child.waitForFinished(60000);
    RunResult result;
    result.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    // Empty lines are dropped, so each entry is one line the child printed.
    result.lines = QString::fromUtf8(child.readAllStandardOutput())
                       .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return result;
}

// The mail commands of the design, in menu order: "Ящик", then "Письмо".
const QStringList MailboxMenuCommands = {"MailboxPropertiesAction", "DeleteMailboxAction",
                                         "ReceiveMailAction", "SendMailAction", "StopAction",
                                         "ImportMailAction"};
// The order matters: rarelyUsedEntriesAcrossRuns joins both lists into its expected menu-order
// string, and CommandNames creates one action for each name.
const QStringList MessageMenuCommands = {"ComposeAction", "ReplyAction", "ReplyAllAction",
                                         "ForwardAction", "DeleteMailAction", "MarkUnreadAction",
                                         "SaveAttachmentsAction", "EncodingAction"};

// Reads a file the program wrote, with its commands standing by name.
class CommandNames
{
public:
    // Creates one parentless action for each known command name, owned here. Read resolves the
    // names stored in a file through Find, so the actions must outlive the bars read with them.
    CommandNames()
    {
        QStringList names = {"ExitAction",           "HelpHowUseAction", "HomePageAction",
                             "AboutAction",          "CustomizeActionBars1", "NewmailBoxAction"};
        names << MailboxMenuCommands << MessageMenuCommands;
        for (const QString &name : names) {
            actions_.push_back(std::make_unique<TAction>());
            actions_.back()->setObjectName(name);
        }
    }
    TActionBars Read(const QByteArray &bytes) const
    {
        return TActionBarsFile::Read(bytes, [this](const QString &name) { return Find(name); });
    }
    TAction *Find(const QString &name) const
    {
        // A linear search by object name; an unknown name gives nullptr.
        for (const auto &action : actions_) {
            if (action->objectName() == name)
                return action.get();
        }
        return nullptr;
    }

private:
    std::vector<std::unique_ptr<TAction>> actions_;
};

QByteArray WriteByName(const TActionBars &bars)
{
    // Stores each action under its object name, the same mapping Read resolves.
    return TActionBarsFile::Write(bars, [](const TAction *action) { return action->objectName(); });
}

// The same arrangement as the program wrote it before it had a design version: format
// version 1, whose arrangement ends with its bars.
QByteArray AsFormatVersion1(const QByteArray &written)
{
    // Decodes the CBOR array after the header and drops its last element, so the array again ends
    // with the bars. The payload is then written after the same first eight bytes and three
    // little-endian 32-bit numbers: format version 1, the payload length, and the payload's
    // CRC-32.
    QCborArray arrangement =
        QCborValue::fromCbor(written.mid(TActionBarsFile::HeaderSize)).toArray();
    arrangement.removeLast();
    const QByteArray payload = QCborValue(arrangement).toCbor();
    // The rebuilt header is 8 + 3 × 4 = 20 bytes before the payload.
    QByteArray bytes = written.left(8);
    char number[4];
    for (const quint32 value : {quint32(1), quint32(payload.size()),
                                TActionBarsFile::Crc32(payload.constData(), payload.size())}) {
        qToLittleEndian(value, number);
        bytes.append(number, 4);
    }
    return bytes + payload;
}

// An entry list from "A,-,Title[B,C]"-like parts given as commands and titles.
TActionClientItem Entry(const CommandNames &names, const QString &name)
{
    TActionClientItem item;
    // "-" becomes a separator, meaning an entry with that caption and no action. Any other name is
    // looked up, so an unknown name leaves the action null.
    if (name == QLatin1String("-"))
        item.caption = name;
    else
        item.action = names.Find(name);
    return item;
}

TActionClientItem Title(const CommandNames &names, const QString &caption,
                        const QStringList &entries)
{
    // A title entry: a caption with no action, whose items are the given entries in order.
    TActionClientItem title;
    title.caption = caption;
    for (const QString &name : entries)
        title.items.push_back(Entry(names, name));
    return title;
}

// The line the child prints for the damaged-file question: an error box with Yes and No, icon and
// buttons as their integer values, and the text's newline as '/'. It shows "windows 0" because the
// question comes before any form exists.
const QString DamagedQuestion =
    QStringLiteral("box|Error|Error loading previously saved settings file: teskmail.dat/"
                   "Would you like to delete it?|%1|%2|windows 0")
        .arg(int(QMessageBox::Critical))
        .arg(int(QMessageBox::Yes | QMessageBox::No));
// The line for a failed write. Its caption is the title RunProgram sets, with no icon and an Ok
// button. "windows 0" means it comes after every form has gone.
const QString UnableToSave =
    QStringLiteral("box|Tesk - Vadederar|Unable to save settings|%1|%2|windows 0")
        .arg(int(QMessageBox::NoIcon))
        .arg(int(QMessageBox::Ok));

} // namespace

class TestCustomizeFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void placeOfTheFile_data();
    void placeOfTheFile();
    void firstRunWritesOnceAfterTheWindowSettings();
    void laterRunsReadTheFileBesideTheExecutable();
    void startedFromAnotherDirectoryReadsTheSameFile();
    void damagedFileAsksWhetherToDelete_data();
    void damagedFileAsksWhetherToDelete();
    void damagedFilesApplyNothing_data();
    void damagedFilesApplyNothing();
    void fileNamingAnotherWindowsBarIsDamaged();
    void fileOfTheOlderDesignGetsTheNewCommandsOnce();
    void unwritableExecutableDirectoryUsesTheUserDataFolder();
    void unwritablePlacesGiveOneMessage();
    void fullDiskKeepsTheOldFileAndSaysSo();
    void killedWriteLeavesTheOldOrTheNewFileWhole();
    void runCounterSaturates();
    void customisingModeIsLeftBeforeWriting();
    void rarelyUsedEntriesAcrossRuns();
    void toolBarShownAsTheWindowSettingsSay();
    void mainMenuBarTimings_data();
    void mainMenuBarTimings();

private:
    // The "exe" folder inside the per-test directory, passed to each child as its executable
    // directory.
    QString exeDir_;
    // Replaced in each init. A QTemporaryDir removes its directory when destroyed, so replacing it
    // also clears everything the previous test left.
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestCustomizeFile::init()
{
    dir_ =
        std::make_unique<QTemporaryDir>(QDir(TestWorkDir()).filePath(QStringLiteral("run-XXXXXX")));
    exeDir_ = dir_->filePath(QStringLiteral("exe"));
    QDir().mkpath(exeDir_);
    // Removes the user-folder file and the stored window settings of earlier tests, so each test
    // starts with neither.
    QFile::remove(UserFile());
    // No window settings yet, so that the run's own write of them shows.
    QDir(SettingsDir()).removeRecursively();
}

void TestCustomizeFile::placeOfTheFile_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("exeDir");
    QTest::addColumn<QString>("expected");
    // "writable" is a real directory; "a-file" is a plain file, used where a directory is
    // expected.
    const QString tmp = TestWorkDir();
    QDir().mkpath(tmp + "/writable");
    WriteAll(tmp + "/a-file", "x");
    // A bare name resolves to the executable's directory, not to the current one.
    QTest::newRow("bare name: beside the executable, not in the current directory")
        << FileName << tmp + "/writable" << tmp + "/writable/teskmail.dat";
    // A full path is kept as given, even when the executable directory does not exist.
    QTest::newRow("full path kept")
        << tmp + "/writable/other.dat" << tmp + "/nowhere" << tmp + "/writable/other.dat";
    // With no usable executable directory, a bare name goes to the user folder under the same
    // name.
    QTest::newRow("directory missing: user folder")
        << FileName << tmp + "/missing" << tmp + "/user/teskmail.dat";
    QTest::newRow("directory is a file: user folder")
        << FileName << tmp + "/a-file" << tmp + "/user/teskmail.dat";
    // A full path whose directory is a plain file falls back to the user folder, keeping only the
    // file name.
    QTest::newRow("full path in no directory: user folder with its name")
        << tmp + "/a-file/x.dat" << tmp + "/writable" << tmp + "/user/x.dat";
    QTest::newRow("no name") << QString() << tmp + "/writable" << QString();
}

void TestCustomizeFile::placeOfTheFile()
{
    QFETCH(QString, fileName);
    QFETCH(QString, exeDir);
    QFETCH(QString, expected);
    // The third argument is the user folder, here a fixed folder under the work directory.
    QCOMPARE(SettingsFilePath(fileName, exeDir, TestWorkDir() + "/user"), expected);
}

void TestCustomizeFile::firstRunWritesOnceAfterTheWindowSettings()
{
    // "check-once" makes the child move the first write aside and watch for a second write.
    const RunResult run = RunChild(exeDir_, {QStringLiteral("check-once")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.Boxes(), QStringList());
    // A first run has no file and no design copy. At the start of teardown, the window settings
    // are already stored while the file is not yet there. Right after the write, the file exists
    // while all three forms still exist, and a second announcement does not write again.
    QVERIFY(run.lines.contains("session 1 design copy 0"));
    QVERIFY(run.lines.contains("before write: settings 1 file 0"));
    QVERIFY(run.lines.contains("after write: file 1 windows 3"));
    QVERIFY(run.lines.contains("second announcement: file 0"));
    // The saved file holds session 1, three bars and design version 2. It lies beside the
    // executable, and nothing is written to the user folder.
    const TActionBars saved = CommandNames().Read(ReadAll(QDir(exeDir_).filePath(FileName)));
    QCOMPARE(saved.sessionCount, 1);
    QCOMPARE(int(saved.bars.size()), 3);
    QCOMPARE(saved.designVersion, 2);
    QVERIFY(!QFileInfo::exists(UserFile()));
}

void TestCustomizeFile::laterRunsReadTheFileBesideTheExecutable()
{
    // Each run adds one to the counter stored in the file. From the second run on, the manager
    // also holds the design copy.
    for (int run = 1; run <= 3; ++run) {
        const RunResult result = RunChild(exeDir_);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.Boxes(), QStringList());
        QVERIFY(result.lines.contains(
            QStringLiteral("session %1 design copy %2").arg(run).arg(run > 1)));
        QCOMPARE(CommandNames().Read(ReadAll(QDir(exeDir_).filePath(FileName))).sessionCount, run);
    }
}

void TestCustomizeFile::startedFromAnotherDirectoryReadsTheSameFile()
{
    QVERIFY(RunChild(exeDir_).exitCode == 0);
    // The child starts in this test's directory, and a damaged file waits there.
    QVERIFY(WriteAll(QDir(TestWorkDir()).filePath(FileName), "not an arrangement"));
    // The damaged file in the working directory must be neither asked about nor read. The counter
    // continues from the first run's file.
    const RunResult second = RunChild(exeDir_);
    QFile::remove(QDir(TestWorkDir()).filePath(FileName));
    QCOMPARE(second.Boxes(), QStringList());
    QVERIFY(second.lines.contains("session 2 design copy 1"));
    QCOMPARE(CommandNames().Read(ReadAll(QDir(exeDir_).filePath(FileName))).sessionCount, 2);
}

void TestCustomizeFile::damagedFileAsksWhetherToDelete_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("kept");
    QTest::newRow("Yes deletes") << "answer-yes" << false;
    QTest::newRow("No keeps") << "answer-no" << true;
}

void TestCustomizeFile::damagedFileAsksWhetherToDelete()
{
    QFETCH(QString, answer);
    QFETCH(bool, kept);
    const QString path = QDir(exeDir_).filePath(FileName);
    // An eight-byte prefix followed by 40 'x' bytes, 48 bytes in all, which the child must find
    // damaged.
    const QByteArray damaged = QByteArray("\x89TKB\r\n\x1a\n") + QByteArray(40, 'x');
    QVERIFY(WriteAll(path, damaged));
    const RunResult run = RunChild(exeDir_, {answer});
    QCOMPARE(run.exitCode, 0);
    // Asked once, before any window is shown; the run then writes its own arrangement.
    QCOMPARE(run.Boxes(), QStringList{DamagedQuestion});
    // Design arrangement, with the copy that backs the reset of a bar.
    QVERIFY(run.lines.contains("session 1 design copy 1"));
    // After No, all 48 damaged bytes are still there once the window has read its settings; after
    // Yes, the file is gone. Either way, teardown writes a fresh file whose counter starts at 1.
    const QString left = kept ? QStringLiteral("file after reading: %1 bytes").arg(damaged.size())
                              : QStringLiteral("file after reading: -1 bytes");
    QVERIFY2(run.lines.contains(left), qPrintable(run.lines.join(" / ")));
    QCOMPARE(CommandNames().Read(ReadAll(path)).sessionCount, 1);
}

void TestCustomizeFile::damagedFilesApplyNothing_data()
{
    QTest::addColumn<QString>("damage");
    // "none" is the control row: the same altered file, written intact.
    QTest::newRow("none: the file is applied") << "none";
    QTest::newRow("truncated") << "truncated";
    QTest::newRow("a bit flipped") << "bit flip";
    QTest::newRow("wrong magic") << "magic";
    QTest::newRow("a future version") << "version";
    QTest::newRow("a command that does not exist") << "command";
}

void TestCustomizeFile::damagedFilesApplyNothing()
{
    QFETCH(QString, damage);
    const QString path = QDir(exeDir_).filePath(FileName);
    // A first run writes the design arrangement and prints it. That line is the reference for
    // "nothing was applied".
    const RunResult first = RunChild(exeDir_);
    const QString design = first.lines.filter(QRegularExpression("^arrangement: ")).value(0);
    QVERIFY(!design.isEmpty());
    // A customised arrangement of a later run, which shows whenever it is applied.
    const CommandNames names;
    // The file is read back, its counter set to 7 and the first bar's first entry removed.
    // Applying it therefore shows both as "session 8" and as an arrangement that differs from the
    // design.
    TActionBars bars = names.Read(ReadAll(path));
    bars.sessionCount = 7;
    bars.bars[0].items.erase(bars.bars[0].items.begin());
    // Only in the "command" row is AboutAction stored under a name that no action has.
    QByteArray bytes = TActionBarsFile::Write(bars, [&damage](const TAction *action) {
        const QString name = action->objectName();
        return damage == "command" && name == "AboutAction" ? QStringLiteral("NoSuchAction") : name;
    });
    // The middle of the payload. With a header of H bytes and a file of N bytes it is H + (N − H)
    // / 2; for H = 20 and N = 420 that is 20 + 200 = 220.
    const qsizetype payloadMiddle =
        TActionBarsFile::HeaderSize + (bytes.size() - TActionBarsFile::HeaderSize) / 2;
    // Truncation cuts the payload in half, and the flip toggles one bit in its middle. Byte 1 lies
    // inside the leading eight bytes. Byte 8 is the first byte of the format version, which
    // AsFormatVersion1 writes little-endian right after those eight.
    if (damage == "truncated")
        bytes.truncate(payloadMiddle);
    else if (damage == "bit flip")
        bytes[payloadMiddle] = char(bytes[payloadMiddle] ^ 0x10);
    else if (damage == "magic")
        bytes[1] = 'X';
    else if (damage == "version")
        bytes[8] = char(TActionBarsFile::FormatVersion + 1);
    QVERIFY(WriteAll(path, bytes));

    // "answer-no" keeps the damaged file, so only what the run applies is compared.
    const RunResult run = RunChild(exeDir_, {QStringLiteral("answer-no")});
    QCOMPARE(run.exitCode, 0);
    const QString shown = run.lines.filter(QRegularExpression("^arrangement: ")).value(0);
    // The intact file is applied: the counter becomes 7 + 1 = 8, and the arrangement differs from
    // the design.
    if (damage == "none") {
        QCOMPARE(run.Boxes(), QStringList());
        QVERIFY(run.lines.contains("session 8 design copy 1"));
        QVERIFY(shown != design);
        return;
    }
    // Every damaged row asks once, starts the counter over at 1 and shows exactly the design
    // arrangement, so no part of the file was applied.
    QCOMPARE(run.Boxes(), QStringList{DamagedQuestion});
    QVERIFY(run.lines.contains("session 1 design copy 1"));
    QCOMPARE(shown, design);
}

void TestCustomizeFile::fileNamingAnotherWindowsBarIsDamaged()
{
    // An arrangement whose only bar is named for a bar the main window does not have, with a
    // counter of 4. The child must ask about it as damaged and start at 1, not at 5.
    TActionBars bars;
    bars.bars.resize(1);
    bars.bars[0].barName = QStringLiteral("SomeOtherToolBar");
    bars.sessionCount = 4;
    QVERIFY(
        WriteAll(QDir(exeDir_).filePath(FileName),
                 TActionBarsFile::Write(bars, [](const TAction *a) { return a->objectName(); })));
    const RunResult run = RunChild(exeDir_, {QStringLiteral("answer-no")});
    QCOMPARE(run.Boxes().value(0), DamagedQuestion);
    QVERIFY(run.lines.contains("session 1 design copy 1"));
}

void TestCustomizeFile::fileOfTheOlderDesignGetsTheNewCommandsOnce()
{
    const QString path = QDir(exeDir_).filePath(FileName);
    // The arrangement of the six commands as a user left it before the mail commands existed:
    // "О программе" moved to the top of "Помощь", "Домашняя страничка" off the toolbar.
    const CommandNames names;
    TActionBars bars;
    bars.sessionCount = 5;
    bars.bars.resize(2);
    bars.bars[0].barName = QStringLiteral("ActionMainMenuBar1");
    bars.bars[0].caption = QStringLiteral("Menu");
    bars.bars[0].items = {
        Title(names, "Файл", {"ExitAction"}), Title(names, "Ящик", {"NewmailBoxAction"}),
        Title(names, "Сервис", {"CustomizeActionBars1"}),
        Title(names, "Помощь", {"AboutAction", "HelpHowUseAction", "HomePageAction"})};
    bars.bars[1].barName = QStringLiteral("FileToolBar");
    bars.bars[1].caption = QStringLiteral("File");
    bars.bars[1].captionOptions = coNone;
    for (const char *name : {"CustomizeActionBars1", "-", "HelpHowUseAction", "-", "ExitAction"})
        bars.bars[1].items.push_back(Entry(names, name));
    // The arrangement is written by name and then rewritten as format version 1, so the child sees
    // a file that has no design version.
    QVERIFY(WriteAll(path, AsFormatVersion1(WriteByName(bars))));

    const RunResult run = RunChild(exeDir_);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.Boxes(), QStringList());
    // No question is asked and the counter goes from 5 to 6, so the old file is accepted.
    QVERIFY(run.lines.contains("session 6 design copy 1"));
    // Expected after the upgrade: "Ящик" keeps the user's entry, with the mailbox commands and
    // separators after it. The new "Письмо" title sits between "Ящик" and "Сервис", and "Помощь"
    // keeps the user's order. The user's toolbar stays as it was left, and the new MailToolBar is
    // appended.
    const QString menu =
        "ActionMainMenuBar1(1)[Файл[ExitAction],"
        "Ящик[NewmailBoxAction,MailboxPropertiesAction,DeleteMailboxAction,-,ReceiveMailAction,"
        "SendMailAction,StopAction,-,ImportMailAction],"
        "Письмо[ComposeAction,ReplyAction,ReplyAllAction,ForwardAction,-,DeleteMailAction,"
        "MarkUnreadAction,SaveAttachmentsAction,EncodingAction],"
        "Сервис[CustomizeActionBars1],Помощь[AboutAction,HelpHowUseAction,HomePageAction]]";
    const QString tools = "FileToolBar(1)[CustomizeActionBars1,-,HelpHowUseAction,-,ExitAction]";
    const QString mailTools = "MailToolBar(1)[ReceiveMailAction,SendMailAction,-,ComposeAction,"
                              "ReplyAction,ReplyAllAction,ForwardAction,-,DeleteMailAction]";
    QVERIFY2(run.lines.contains("arrangement: " + menu + " " + tools + " " + mailTools),
             qPrintable(run.lines.join(" / ")));
    TActionBars saved = names.Read(ReadAll(path));
    // The file written at the end of that run carries design version 2.
    QCOMPARE(saved.designVersion, 2);

    // Saved with the new design, a command the user takes away stays away.
    auto &messageMenu = saved.FindBar("ActionMainMenuBar1")->items[2].items;
    // In the upgraded menu, items[2] is "Письмо", and entry 6 is MarkUnreadAction, after four
    // commands and a separator.
    QCOMPARE(messageMenu[6].action->objectName(), QString("MarkUnreadAction"));
    messageMenu.erase(messageMenu.begin() + 6);
    QVERIFY(WriteAll(path, WriteByName(saved)));
    // The file now carries the current design version, so the removed command is not added back,
    // while the other commands stay.
    const RunResult again = RunChild(exeDir_);
    QCOMPARE(again.Boxes(), QStringList());
    const QString shown = again.lines.filter(QRegularExpression("^arrangement: ")).value(0);
    QVERIFY2(!shown.contains("MarkUnreadAction") && shown.contains("SaveAttachmentsAction"),
             qPrintable(shown));
}

void TestCustomizeFile::unwritableExecutableDirectoryUsesTheUserDataFolder()
{
    // A directory nobody can write to even as root: one below a plain file.
    QVERIFY(WriteAll(dir_->filePath("installed"), "x"));
    // This path lies below a plain file, so it can never be created.
    const QString installed = dir_->filePath("installed/bin");
    // Two runs from that directory. Neither asks anything, and the second reads what the first
    // wrote in the user folder, so the counter there ends at 2.
    for (int run = 1; run <= 2; ++run) {
        const RunResult result = RunChild(installed);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.Boxes(), QStringList());
        QVERIFY(result.lines.contains(
            QStringLiteral("session %1 design copy %2").arg(run).arg(run > 1)));
    }
    QCOMPARE(CommandNames().Read(ReadAll(UserFile())).sessionCount, 2);
}

void TestCustomizeFile::unwritablePlacesGiveOneMessage()
{
    QVERIFY(WriteAll(dir_->filePath("installed"), "x"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The data home is also placed below the plain file, so the user-folder fallback cannot be
    // created either.
    environment.insert("XDG_DATA_HOME", dir_->filePath("installed/data"));
    const RunResult run = RunChild(dir_->filePath("installed/bin"), {}, environment);
    QCOMPARE(run.exitCode, 0);
    // After the windows have gone, once.
    QCOMPARE(run.Boxes(), QStringList{UnableToSave});
}

void TestCustomizeFile::fullDiskKeepsTheOldFileAndSaysSo()
{
    const QString path = QDir(exeDir_).filePath(FileName);
    QVERIFY(RunChild(exeDir_).exitCode == 0);
    const QByteArray old = ReadAll(path);
    // Larger than 64 bytes, so the child's 64-byte cap keeps the new write from completing.
    QVERIFY(old.size() > 64);
    const RunResult run = RunChild(exeDir_, {QStringLiteral("disk-full")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.Boxes(), QStringList{UnableToSave});
    // The previous file is still there, unchanged byte for byte.
    QCOMPARE(ReadAll(path), old);
    // Hidden files are listed too, so a leftover temporary file would show. Only the settings file
    // may remain.
    const QStringList left = QDir(exeDir_).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left, QStringList{FileName});
}

void TestCustomizeFile::killedWriteLeavesTheOldOrTheNewFileWhole()
{
    const QString path = QDir(exeDir_).filePath(FileName);
    // Two large arrangements that differ, so each outcome is recognisable.
    const auto arrangement = [&](int session) {
        TActionBars bars;
        bars.sessionCount = session;
        bars.bars.resize(1);
        bars.bars[0].barName = QStringLiteral("Menu");
        TActionClientItem title;
        title.caption = QStringLiteral("Title %1").arg(session);
        bars.bars[0].items.assign(50000, title);
        return TActionBarsFile::Write(bars, [](const TAction *) { return QString(); });
    };
    const QByteArray oldBytes = arrangement(1);
    const QByteArray newBytes = arrangement(2);
    QVERIFY(SaveSettingsFile(path, oldBytes));
    // A whole write in a forked writer, as the kills below meet it: the moments of the kills
    // then spread from the start to well past its end, so both outcomes come up.
    qint64 writeMicroseconds = 0;
    // Three timed writes, each in a forked child that ends with _exit, which skips the parent's
    // exit handlers. The contents alternate so each write changes the file. The longest time, fork
    // and wait included, is kept in microseconds.
    for (int measure = 0; measure < 3; ++measure) {
        QElapsedTimer clock;
        clock.start();
        const pid_t writer = fork();
        QVERIFY(writer >= 0);
        if (writer == 0)
            _exit(SaveSettingsFile(path, measure % 2 ? oldBytes : newBytes) ? 0 : 1);
        int status = 0;
        waitpid(writer, &status, 0);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        writeMicroseconds = std::max(writeMicroseconds, clock.nsecsElapsed() / 1000);
    }
    QVERIFY(SaveSettingsFile(path, oldBytes));
    constexpr int Runs = 300;
    std::vector<qint64> moments;
    moments.reserve(Runs);
    // Kill delays spread evenly over twice the measured time. With 3000 µs measured, run 150 waits
    // 3000 µs and run 299 waits 2 × 3000 × 299 / 300 = 5980 µs. Shuffling keeps the delays from
    // rising steadily.
    for (int run = 0; run < Runs; ++run)
        moments.push_back(2 * writeMicroseconds * run / Runs);
    std::shuffle(moments.begin(), moments.end(), *QRandomGenerator::global());
    int kept = 0;
    int replaced = 0;
    for (int run = 0; run < Runs; ++run) {
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            SaveSettingsFile(path, newBytes);
            _exit(0);
        }
        usleep(static_cast<useconds_t>(moments[static_cast<std::size_t>(run)]));
        // The writer is killed after its delay and then reaped, so the file is read only once it
        // can no longer change.
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        const QByteArray now = ReadAll(path);
        // Whatever the moment of the kill, the file must be one of the two whole arrangements,
        // never a mix or a cut.
        QVERIFY2(now == oldBytes || now == newBytes,
                 qPrintable(QStringLiteral("run %1: %2 bytes").arg(run).arg(now.size())));
        if (now == oldBytes) {
            ++kept;
        } else {
            ++replaced;
            // A replaced file is set back to the old contents, so every run starts from the same
            // file.
            QVERIFY(SaveSettingsFile(path, oldBytes));
        }
        // A killed writer leaves its temporary file behind; only those may be there.
        for (const QString &name : QDir(exeDir_).entryList(QDir::Files | QDir::Hidden)) {
            // Any other name must be the settings file's name followed by a dot. Such files are
            // removed so they do not build up over the runs.
            QVERIFY(name == FileName || name.startsWith(FileName + QLatin1Char('.')));
            if (name != FileName)
                QFile::remove(QDir(exeDir_).filePath(name));
        }
    }
    qInfo("a write takes %lld us; old file kept %d times, replaced whole %d times",
          writeMicroseconds, kept, replaced);
    // Both outcomes must have come up at least once, or the kill moments did not cover the write.
    QVERIFY(kept > 0);
    QVERIFY(replaced > 0);
}

void TestCustomizeFile::runCounterSaturates()
{
    const QString path = QDir(exeDir_).filePath(FileName);
    QVERIFY(RunChild(exeDir_).exitCode == 0);
    const CommandNames names;
    TActionBars bars = names.Read(ReadAll(path));
    // The counter is already at its highest value.
    bars.sessionCount = INT_MAX;
    QVERIFY(WriteAll(path, TActionBarsFile::Write(
                               bars, [](const TAction *action) { return action->objectName(); })));
    const RunResult run = RunChild(exeDir_);
    QCOMPARE(run.Boxes(), QStringList());
    // Another run leaves it at INT_MAX, both in the printed line and in the file, instead of
    // wrapping around.
    QVERIFY(run.lines.contains(QStringLiteral("session %1 design copy 1").arg(INT_MAX)));
    QCOMPARE(names.Read(ReadAll(path)).sessionCount, INT_MAX);
}

void TestCustomizeFile::customisingModeIsLeftBeforeWriting()
{
    const RunResult run = RunChild(exeDir_, {QStringLiteral("customising")});
    QCOMPARE(run.exitCode, 0);
    // Customising is off again by the time of the write, and the file is still written.
    QVERIFY(run.lines.contains("customising after write 0"));
    QVERIFY(QFileInfo::exists(QDir(exeDir_).filePath(FileName)));
}

void TestCustomizeFile::rarelyUsedEntriesAcrossRuns()
{
    // The drop-downs' entries in menu order; the mail commands sit between the six.
    const QString mail = (MailboxMenuCommands + MessageMenuCommands).join(QLatin1Char(','));
    // Every drop-down entry in menu order; allButAbout is the same without AboutAction, which run
    // 3 picks.
    const QString never = QStringLiteral("ExitAction,NewmailBoxAction,%1,CustomizeActionBars1,"
                                         "HelpHowUseAction,HomePageAction,AboutAction")
                              .arg(mail);
    const QString allButAbout = QStringLiteral("ExitAction,NewmailBoxAction,%1,"
                                               "CustomizeActionBars1,HelpHowUseAction,"
                                               "HomePageAction")
                                    .arg(mail);
    // Run: options, then the entries rarely used while it runs.
    const QList<QPair<QStringList, QString>> runs = {
        {{}, QString()},                          // 1: first run, nothing left out
        {{}, QString()},                          // 2: never picked, 2 - 0 < 3
        {{QStringLiteral("pick-about")}, never},  // 3: left out; "О программе" picked
        {{}, allButAbout},                        // 4 = n + 1
        {{}, allButAbout},                        // 5 = n + 2
        {{QStringLiteral("reset-usage")}, never}, // 6 = n + 3: left out again
        {{}, QString()},                          // 7: reset in run 6 shows all
        {{}, QString()},                          // 8
        {{}, never},                              // 9 = 6 + 3
    };
    // Each run gets its options, and its "rarely used" line must match the expected list exactly.
    for (int i = 0; i < runs.size(); ++i) {
        const RunResult run = RunChild(exeDir_, runs[i].first);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.lines.contains(QStringLiteral("rarely used: ") + runs[i].second),
                 qPrintable(QStringLiteral("run %1: %2").arg(i + 1).arg(run.lines.join(" / "))));
        // The reset run also prints the list right after the reset, and that list must be empty.
        if (runs[i].first.contains(QStringLiteral("reset-usage")))
            QVERIFY(run.lines.contains(QStringLiteral("after reset: ")));
    }
}

void TestCustomizeFile::toolBarShownAsTheWindowSettingsSay()
{
    const QString path = QDir(exeDir_).filePath(FileName);
    // Writes the toolbar's visibility among the program's stored options, where the window's own
    // settings keep it.
    const auto storeToolBarVisible = [](bool visible) {
        TRegIniFile store(UserStore::RootKey);
        UserStore::OpenProgramKey(store);
        store.WriteBool(QStringLiteral("Option"), QStringLiteral("FileToolBarVisible"), visible);
    };
    // With nothing stored, the toolbar is shown and the arrangement calls it visible.
    QVERIFY(RunChild(exeDir_).lines.contains("toolbar shown 1 arranged 1"));
    // The window's settings are read after the arrangement; what they say stays, and is
    // what the next file keeps.
    for (const bool visible : {false, true}) {
        // Each stored value wins over the arrangement read before it. The window and the
        // arrangement both follow it, and the file written at the end keeps it.
        storeToolBarVisible(visible);
        const RunResult run = RunChild(exeDir_);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(
            run.lines.contains(QStringLiteral("toolbar shown %1 arranged %1").arg(int(visible))),
            qPrintable(run.lines.join(" / ")));
        const TActionBars saved = CommandNames().Read(ReadAll(path));
        QCOMPARE(saved.FindBar(QStringLiteral("FileToolBar"))->visible, visible);
    }
}

void TestCustomizeFile::mainMenuBarTimings_data()
{
    QTest::addColumn<QString>("timing");
    QTest::addColumn<int>("milliseconds");
    QTest::newRow("a drop-down expands by itself") << "expandDelay" << 4000;
    QTest::newRow("resting on the expand button") << "expandButtonDelay" << 750;
    QTest::newRow("a drop-down unfolds") << "menuAnimationDuration" << 150;
}

void TestCustomizeFile::mainMenuBarTimings()
{
    QFETCH(QString, timing);
    QFETCH(int, milliseconds);
    // The main window's design leaves them as a menu bar has them.
    const TActionMainMenuBar fresh;
    QCOMPARE(fresh.property(timing.toLatin1().constData()).toInt(), milliseconds);
    const RunResult run = RunChild(exeDir_);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.lines.contains(QStringLiteral("menu bar %1 %2").arg(timing).arg(milliseconds)),
             qPrintable(run.lines.join(" / ")));
}

int main(int argc, char **argv)
{
    Q_INIT_RESOURCE(resources);
    TApplication application(argc, argv);
    // A start with "--run" and at least a directory is a child run. The remaining arguments become
    // RunProgram's options, and the test class never runs.
    if (argc >= 3 && QByteArray(argv[1]) == "--run") {
        QStringList options;
        for (int i = 2; i < argc; ++i)
            options << QString::fromLocal8Bit(argv[i]);
        return RunProgram(options);
    }
    PlaceExecutableInTestDir();
    // Otherwise this is the parent, and QTest runs the test class with the command-line arguments.
    TestCustomizeFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_customizefile.moc"
