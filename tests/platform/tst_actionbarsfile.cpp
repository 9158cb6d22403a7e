// The byte format of the customisation file: round trips of customised arrangements, and
// damaged or hostile content that must be refused whole, without a crash and within a fixed
// amount of memory.
#include "platform/actions/TAction.h"
#include "platform/actions/TActionBarsFile.h"
#include "support/TestSupport.h"

#include <QCborStreamWriter>
#include <QTest>
#include <QtEndian>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Whether operator new notes the largest block asked for, and the largest so far.
std::atomic<bool> countingAllocations{false};
std::atomic<std::size_t> largestAllocation{0};
} // namespace

// Replaces the global allocator for the test program so that
// claimedEntryCountsReserveOnlyWhatTheFileHolds can see the largest single block a read asks for.
// While counting is off it only forwards to malloc. The default array forms of new and delete call
// these functions, so array allocations are counted too.
void *operator new(std::size_t size)
{
    if (countingAllocations) {
        std::size_t seen = largestAllocation;
        // compare_exchange_weak reloads seen with the stored value when it fails. The loop
        // therefore ends once the stored maximum is at least size, even if another thread raised
        // it meanwhile or the weak exchange failed spuriously.
        while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
        }
    }
    // malloc(0) may return null, which would throw here, so a zero-byte request asks for one byte.
    // A size-0 operator new must still return a distinct non-null pointer.
    if (void *block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

// Blocks from the operator new above come from malloc, so they go back to free.
void operator delete(void *block) noexcept
{
    std::free(block);
}

// The sized form ignores the size and frees the block like the plain form.
void operator delete(void *block, std::size_t) noexcept
{
    std::free(block);
}

namespace {

// Commands by name, as a command manager would look them up.
class Commands
{
public:
    // Owns one TAction per listed name, keyed by its object name. These are the only commands the
    // finder resolves, so a file naming anything else, such as FormatDisk, is refused.
    Commands()
    {
        for (const char *name : {"ExitAction", "HelpAction", "AboutAction", "OptionsAction",
                                 "ReceiveAction", "SendAction", "ComposeAction"}) {
            auto action = std::make_unique<TAction>();
            action->setObjectName(QString::fromLatin1(name));
            byName_[action->objectName()] = std::move(action);
        }
    }

    // Uses map::at, so a name missing from the constructor's list throws std::out_of_range. The
    // arrangements built below rely on every name they use being listed.
    TAction *operator[](const char *name) const
    {
        return byName_.at(QString::fromLatin1(name)).get();
    }
    // The returned function captures this, so it must not be called after the Commands object is
    // gone. An unknown name gives nullptr rather than throwing, which lets the reader refuse the
    // file with its own "unknown command" message.
    TActionBarsFile::FindCommand Finder() const
    {
        return [this](const QString &name) {
            const auto found = byName_.find(name);
            return found == byName_.end() ? nullptr : found->second.get();
        };
    }
    // Passed to Write as the naming callback. It gives the object name and Finder looks names up
    // by that same key, so written command names read back to the same TAction.
    static QString NameOf(const TAction *action) { return action->objectName(); }

private:
    std::map<QString, std::unique_ptr<TAction>> byName_;
};

// An entry bound to a command. Without arguments the image index is -1 and the shortcut 0, which
// are also the defaults entryWith checks as accepted edges.
TActionClientItem Entry(TAction *action, int image = -1, quint16 shortCut = 0)
{
    TActionClientItem item;
    item.action = action;
    item.imageIndex = image;
    item.shortCut = shortCut;
    return item;
}

// A separator is an entry with no command and the caption "-". The reader refuses one that has
// entries of its own.
TActionClientItem Separator()
{
    TActionClientItem item;
    item.caption = QStringLiteral("-");
    return item;
}

// A drop-down title: a caption with no command, with its entries nested below it.
TActionClientItem Title(const QString &caption, std::vector<TActionClientItem> items)
{
    TActionClientItem item;
    item.caption = caption;
    item.items = std::move(items);
    return item;
}

// The shape a design gives: a menu bar with two titles and a toolbar.
TActionBars DesignArrangement(const Commands &c)
{
    TActionBars bars;
    TActionBarItem menu;
    menu.barName = QStringLiteral("MenuBar");
    menu.caption = QStringLiteral("Menu");
    // The same command may appear in several places: HelpAction and ExitAction sit both in the
    // menu and on the toolbar, with the same image and shortcut each time.
    menu.items = {Title(QStringLiteral("Файл"), {Entry(c["ExitAction"], 0, 0x8073)}),
                  Title(QStringLiteral("Помощь"),
                        {Entry(c["HelpAction"], 1, 0x70), Entry(c["AboutAction"], 2)})};
    TActionBarItem tools;
    tools.barName = QStringLiteral("ToolBar");
    tools.caption = QStringLiteral("File");
    tools.captionOptions = coNone;
    tools.items = {Entry(c["OptionsAction"], 5), Separator(), Entry(c["HelpAction"], 1, 0x70),
                   Entry(c["ExitAction"], 0, 0x8073)};
    bars.bars = {menu, tools};
    bars.sessionCount = 1;
    return bars;
}

// What a user's customising and a few runs make of it: entries moved, removed and added, a
// category dropped as a menu, caption options, a hidden toolbar, usage data and options.
TActionBars CustomisedArrangement(const Commands &c)
{
    TActionBars bars = DesignArrangement(c);
    TActionBarItem &menu = bars.bars[0];
    // After the swap Помощь is first and Файл second. Erasing Помощь's first entry removes
    // HelpAction, so Помощь holds only AboutAction.
    std::swap(menu.items[0], menu.items[1]);
    menu.items[0].items.erase(menu.items[0].items.begin());
    // A third title holding a separator and a title nested inside a title, so the file must carry
    // entries two levels below the bar.
    menu.items.push_back(Title(QStringLiteral("Сервис"),
                               {Entry(c["OptionsAction"], 5), Separator(),
                                Title(QStringLiteral("Nested"), {Entry(c["AboutAction"], 2)})}));
    // items[0].items[0] is now AboutAction under Помощь.
    menu.items[0].items[0].usageCount = 3;
    menu.items[0].items[0].lastSession = 7;
    // menu.items[1] is the Файл title after the swap. Its ExitAction gets a caption of its own and
    // INT_MAX in both counters, to exercise the top of their range.
    menu.items[1].usageCount = UsageCountNeverHide;
    menu.items[1].items[0].caption = QStringLiteral("Выход своими словами");
    menu.items[1].items[0].usageCount = INT_MAX;
    menu.items[1].items[0].lastSession = INT_MAX;
    menu.hideUnused = false;
    menu.autoHotKeys = false;
    TActionBarItem &tools = bars.bars[1];
    tools.visible = false;
    tools.captionOptions = coSelective;
    tools.smallIcons = false;
    // Erasing index 1 drops the separator, leaving OptionsAction, HelpAction and ExitAction. The
    // next two lines change OptionsAction and HelpAction, and AboutAction is then appended fourth.
    tools.items.erase(tools.items.begin() + 1);
    tools.items[0].showCaption = false;
    tools.items[1].visible = false;
    tools.items.push_back(Entry(c["AboutAction"], 2));
    bars.sessionCount = 9;
    bars.showHints = false;
    bars.hintShortCuts = false;
    bars.menuAnimation = false;
    return bars;
}

// Writes every field of each entry, recursing into nested entries inside brackets, so any field
// the round trip loses or alters shows up as a text difference. An entry without a command prints
// null in the command slot.
QString Describe(const std::vector<TActionClientItem> &items)
{
    QStringList parts;
    for (const TActionClientItem &i : items) {
        parts << QStringLiteral("{%1|%2|%3|%4|%5|%6|%7|%8|[%9]}")
                     .arg(i.action ? i.action->objectName() : QStringLiteral("null"), i.caption)
                     .arg(i.imageIndex)
                     .arg(i.shortCut)
                     .arg(i.visible)
                     .arg(i.showCaption)
                     .arg(i.usageCount)
                     .arg(i.lastSession)
                     .arg(Describe(i.items));
    }
    return parts.join(QLatin1Char(','));
}

// Every stored field, so that two arrangements compare as text.
QString Describe(const TActionBars &bars)
{
    // The four arrangement options come first, then one line per bar with its name, caption,
    // visibility, caption options, the three switches run together, and its entries.
    QString text = QStringLiteral("session %1 hints %2 %3 animation %4\n")
                       .arg(bars.sessionCount)
                       .arg(bars.showHints)
                       .arg(bars.hintShortCuts)
                       .arg(bars.menuAnimation);
    for (const TActionBarItem &bar : bars.bars) {
        text += QStringLiteral("%1 '%2' visible %3 captions %4 switches %5%6%7: %8\n")
                    .arg(bar.barName, bar.caption)
                    .arg(bar.visible)
                    .arg(bar.captionOptions)
                    .arg(bar.hideUnused)
                    .arg(bar.autoHotKeys)
                    .arg(bar.smallIcons)
                    .arg(Describe(bar.items));
    }
    return text;
}

// Entries as "Title[A,-,B],C".
QString Outline(const std::vector<TActionClientItem> &items)
{
    QStringList parts;
    for (const TActionClientItem &item : items) {
        // Only commands and captions appear, not counts or flags, so merge results compare by
        // order and nesting alone. An entry without a command shows its caption, such as "-" for a
        // separator.
        QString part = item.action ? item.action->objectName() : item.caption;
        if (item.HasItems())
            part += QLatin1Char('[') + Outline(item.items) + QLatin1Char(']');
        parts << part;
    }
    return parts.join(QLatin1Char(','));
}

// A file around `payload` whose header is right, so that the payload's checks are reached.
// The payloads written by hand below are of format version 1 unless they say otherwise.
QByteArray WithHeader(const QByteArray &payload, quint32 version = 1)
{
    // Eight magic bytes, then three little-endian 32-bit numbers: version, payload length and
    // CRC-32 of the payload, 20 bytes in all. The version field therefore starts at offset 8 and
    // the length at offset 12.
    QByteArray bytes("\x89TKB\r\n\x1a\n", 8);
    char number[4];
    // The CRC is computed over whatever payload is given. A hand-written payload with a structural
    // fault therefore passes the checksum, and only its own check in the reader can refuse it.
    for (const quint32 value : {version, quint32(payload.size()),
                                TActionBarsFile::Crc32(payload.constData(), payload.size())}) {
        qToLittleEndian(value, number);
        bytes.append(number, 4);
    }
    return bytes + payload;
}

// Writes a payload by hand: each call appends one CBOR item.
class Payload
{
public:
    Payload() : writer_(&bytes_) {}
    // A definite-length array head announcing count. The caller appends the items after it.
    Payload &Array(quint64 count)
    {
        writer_.startArray(count);
        return *this;
    }
    // An indefinite-length array closed by End. The reader refuses one where it expects the bars
    // array.
    Payload &OpenArray()
    {
        writer_.startArray();
        return *this;
    }
    Payload &End()
    {
        writer_.endArray();
        return *this;
    }
    Payload &Int(qint64 value)
    {
        writer_.append(value);
        return *this;
    }
    Payload &Bool(bool value)
    {
        writer_.append(value);
        return *this;
    }
    // The largest unsigned 64-bit integer, beyond any qint64, so that range checks are exercised
    // on unsigned values too.
    Payload &Huge()
    {
        writer_.append(std::numeric_limits<quint64>::max());
        return *this;
    }
    // Reads text up to its first null byte and writes it as a CBOR text string. The strings used
    // here are ASCII, so their Latin-1 and UTF-8 forms agree.
    Payload &Text(const char *text)
    {
        writer_.append(QLatin1String(text));
        return *this;
    }
    // CBOR null stands in place of a command name for entries without one, such as titles and
    // separators.
    Payload &Null()
    {
        writer_.append(nullptr);
        return *this;
    }
    // Writes bytes straight to the writer's device, outside the writer's own items. This plants
    // heads that claim counts or lengths the payload never supplies, or bytes that are not valid
    // text.
    Payload &Raw(const QByteArray &raw)
    {
        writer_.device()->write(raw);
        return *this;
    }
    // The arrangement's head: session 1, three options, then the bars array follows.
    Payload &Head() { return Array(5).Int(1).Bool(true).Bool(true).Bool(true); }
    // A bar's fields up to its entries, which follow.
    Payload &BarHead(const char *name = "MenuBar")
    {
        // After the name and the caption "Menu": a true flag, caption options 1 and three true
        // flags. The eighth item, the entries array, is left to the caller.
        return Array(8).Text(name).Text("Menu").Bool(true).Int(1).Bool(true).Bool(true).Bool(true);
    }
    // An entry's fields up to its entries, which follow.
    Payload &EntryHead(const char *command = "ExitAction", const char *caption = "")
    {
        // Nine fields: command name or null, caption, image index, shortcut, two flags, usage
        // count and last session. The ninth, the entries array, is appended by the caller.
        Array(9);
        if (command)
            Text(command);
        else
            Null();
        return Text(caption).Int(0).Int(0).Bool(true).Bool(true).Int(0).Int(0);
    }
    QByteArray Bytes() const { return bytes_; }

private:
    QByteArray bytes_;
    QCborStreamWriter writer_;
};

// The CBOR head of an array that claims `count` items (major type 4, 32-bit count).
QByteArray ArrayClaiming(quint32 count)
{
    // Only the head is produced; whatever follows it in the payload is far fewer items than
    // claimed.
    QByteArray head(1, '\x9a');
    char number[4];
    qToBigEndian(count, number);
    return head + QByteArray(number, 4);
}

// The CBOR head of a text string that claims `length` bytes (major type 3, 32-bit length).
QByteArray TextClaiming(quint32 length)
{
    // Only the head is produced, so the file holds fewer bytes than the length it claims.
    QByteArray head(1, '\x7a');
    char number[4];
    qToBigEndian(length, number);
    return head + QByteArray(number, 4);
}

// The largest single block asked of operator new while one of these exists; counting
// allocations cannot be dodged the way an address space limit can (a block found in an
// arena some other thread has reserved already).
class LargestAllocation
{
public:
    // Resets the maximum and turns counting on; the destructor turns it off, so only allocations
    // made while an instance lives are seen. Copying is deleted because every instance shares the
    // one global flag, and a copy's destructor would stop the count early.
    LargestAllocation()
    {
        largestAllocation = 0;
        countingAllocations = true;
    }
    ~LargestAllocation() { countingAllocations = false; }
    LargestAllocation(const LargestAllocation &) = delete;
    LargestAllocation &operator=(const LargestAllocation &) = delete;
    std::size_t Bytes() const { return largestAllocation; }
};

// Builds a payload whose single bar holds an entry nested depth levels deep: depth - 1 titles,
// each with a one-entry array, and ExitAction innermost. Nested(1) puts ExitAction directly in the
// bar; Nested(3) puts it under two titles.
QByteArray Nested(int depth)
{
    Payload p;
    p.Head().Array(1).BarHead().Array(1);
    for (int level = 1; level < depth; ++level)
        p.EntryHead(nullptr, "Title").Array(1);
    p.EntryHead("ExitAction").Array(0);
    return p.Bytes();
}

} // namespace

class TestActionBarsFile : public QObject
{
    Q_OBJECT

private slots:
    void roundTripKeepsEveryField_data();
    void roundTripKeepsEveryField();
    void damagedContentIsRefused_data();
    void damagedContentIsRefused();
    void everyTruncationIsRefused();
    void everySingleBitFlipIsRefused();
    void hostileCountsStayWithinAFixedMemoryBound();
    void claimedEntryCountsReserveOnlyWhatTheFileHolds();
    void writingRefusesWhatReadingWouldRefuse();
    void designVersionIsKept_data();
    void designVersionIsKept();
    void newDesignEntriesTakeTheirDesignPlaces_data();
    void newDesignEntriesTakeTheirDesignPlaces();
    void aBarTheSavedArrangementLacksComesWhole();

private:
    // Reads bytes with the test's finder. Returns true only when Read throws EReadError and stores
    // its message in why if one is given. A successful read gives false, and any other exception
    // is not caught here.
    bool Refused(const QByteArray &bytes, QString *why = nullptr) const;

    // Owns the commands that Finder and NameOf work with. It lives as long as the test object, so
    // finders built from it stay valid in every test function.
    Commands commands_;
};

bool TestActionBarsFile::Refused(const QByteArray &bytes, QString *why) const
{
    try {
        TActionBarsFile::Read(bytes, commands_.Finder());
    } catch (const EReadError &error) {
        if (why)
            *why = error.Message();
        return true;
    }
    return false;
}

void TestActionBarsFile::roundTripKeepsEveryField_data()
{
    // which chooses the arrangement: 0 the design one, 1 the customised one, and 2 a
    // default-constructed TActionBars with no bars.
    QTest::addColumn<int>("which");
    QTest::newRow("design") << 0;
    QTest::newRow("customised") << 1;
    QTest::newRow("no bars") << 2;
}

void TestActionBarsFile::roundTripKeepsEveryField()
{
    QFETCH(int, which);
    TActionBars original;
    if (which == 0)
        original = DesignArrangement(commands_);
    else if (which == 1)
        original = CustomisedArrangement(commands_);
    const QByteArray bytes = TActionBarsFile::Write(original, Commands::NameOf);
    const TActionBars read = TActionBarsFile::Read(bytes, commands_.Finder());
    QCOMPARE(Describe(read), Describe(original));
    // Comparing the rewritten bytes as well shows that the writer gives the same bytes for the
    // same arrangement, and that reading drops nothing the writer stores.
    QCOMPARE(TActionBarsFile::Write(read, Commands::NameOf), bytes);
}

void TestActionBarsFile::designVersionIsKept_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("designVersion");
    // A format version 1 payload has five fields and no design version. The reader must give it
    // design version 1.
    QTest::newRow("format version 1 was written by design version 1")
        << WithHeader(Payload().Head().Array(0).Bytes(), 1) << 1;
    // A format version 2 payload has a sixth field after the bars array, here design version 7.
    QTest::newRow("format version 2 says it")
        << WithHeader(
               Payload().Array(6).Int(1).Bool(true).Bool(true).Bool(true).Array(0).Int(7).Bytes(),
               2)
        << 7;
}

void TestActionBarsFile::designVersionIsKept()
{
    QFETCH(QByteArray, bytes);
    const TActionBars read = TActionBarsFile::Read(bytes, commands_.Finder());
    QTEST(read.designVersion, "designVersion");
    // Written again, it is format version 2 and keeps the design version.
    const QByteArray written = TActionBarsFile::Write(read, Commands::NameOf);
    // Bytes 8 to 11 are the version field, right after the eight-byte magic.
    QCOMPARE(qFromLittleEndian<quint32>(written.constData() + 8), TActionBarsFile::FormatVersion);
    QTEST(TActionBarsFile::Read(written, commands_.Finder()).designVersion, "designVersion");
}

void TestActionBarsFile::newDesignEntriesTakeTheirDesignPlaces_data()
{
    QTest::addColumn<QStringList>("design");
    QTest::addColumn<QStringList>("saved");
    QTest::addColumn<QString>("merged");
    // ReceiveAction, the separator and SendAction go after OptionsAction in Ящик, and the new
    // Письмо title goes after Ящик. The user's own order in Помощь, AboutAction before HelpAction,
    // stays.
    QTest::newRow("new commands and a new drop-down after their predecessors")
        << QStringList{"Файл: ExitAction", "Ящик: OptionsAction, ReceiveAction, -, SendAction",
                       "Письмо: ComposeAction", "Помощь: HelpAction, AboutAction"}
        << QStringList{"Файл: ExitAction", "Ящик: OptionsAction", "Помощь: AboutAction, HelpAction"}
        << "Файл[ExitAction],Ящик[OptionsAction,ReceiveAction,-,SendAction],"
           "Письмо[ComposeAction],Помощь[AboutAction,HelpAction]";
    // The separator after ExitAction counts as the saved one, so only SendAction is added, after
    // it.
    QTest::newRow("the saved separator is the design's")
        << QStringList{"Файл: ExitAction, -, SendAction, HelpAction"}
        << QStringList{"Файл: ExitAction, -, HelpAction"}
        << "Файл[ExitAction,-,SendAction,HelpAction]";
    // The separator comes in together with SendAction, which it precedes in the design.
    QTest::newRow("a separator comes only with a new entry after it")
        << QStringList{"Файл: ExitAction, HelpAction, -, SendAction"}
        << QStringList{"Файл: ExitAction, HelpAction"}
        << "Файл[ExitAction,HelpAction,-,SendAction]";
    // OptionsAction is already under Помощь, so it is not added to Файл again.
    QTest::newRow("a command the user moved stays where it is")
        << QStringList{"Файл: ExitAction, OptionsAction", "Помощь: HelpAction"}
        << QStringList{"Файл: ExitAction", "Помощь: HelpAction, OptionsAction"}
        << "Файл[ExitAction],Помощь[HelpAction,OptionsAction]";
    // Сервис would hold only OptionsAction, which the user already has under Файл, so no Сервис
    // title appears.
    QTest::newRow("a drop-down of moved commands is not made again")
        << QStringList{"Файл: ExitAction", "Сервис: OptionsAction"}
        << QStringList{"Файл: ExitAction, OptionsAction"} << "Файл[ExitAction,OptionsAction]";
    // SendAction's predecessor HelpAction now lives in Помощь, so SendAction goes after
    // ExitAction, the entry before HelpAction in the design. The user's AboutAction follows it.
    QTest::newRow("a predecessor the user moved: after the one before it")
        << QStringList{"Файл: ExitAction, HelpAction, SendAction"}
        << QStringList{"Файл: ExitAction, AboutAction", "Помощь: HelpAction"}
        << "Файл[ExitAction,SendAction,AboutAction],Помощь[HelpAction]";
}

void TestActionBarsFile::newDesignEntriesTakeTheirDesignPlaces()
{
    QFETCH(QStringList, design);
    QFETCH(QStringList, saved);
    const auto find = [this](const QString &name) { return commands_.Finder()(name); };
    TActionBars designBars;
    designBars.bars.resize(1);
    designBars.bars[0].barName = QStringLiteral("MenuBar");
    // Each string is a title line "Caption: a, b" or, as in the next test, a single entry; "-" is
    // a separator.
    designBars.bars[0].items = ParseDesignItems(design, find);
    // The saved bar starts as a copy of the design bar, so every bar field except the entries
    // agrees. Only savedBars is changed by the merge.
    TActionBars savedBars = designBars;
    savedBars.bars[0].items = ParseDesignItems(saved, find);
    AddNewDesignEntries(savedBars, designBars);
    QTEST(Outline(savedBars.bars[0].items), "merged");
    // Merging again changes nothing: every command is somewhere now.
    TActionBars again = savedBars;
    AddNewDesignEntries(again, designBars);
    QCOMPARE(Outline(again.bars[0].items), Outline(savedBars.bars[0].items));
}

void TestActionBarsFile::aBarTheSavedArrangementLacksComesWhole()
{
    const auto find = [this](const QString &name) { return commands_.Finder()(name); };
    TActionBars design;
    design.bars.resize(3);
    const char *names[] = {"MenuBar", "MailBar", "FileBar"};
    for (int i = 0; i < 3; ++i)
        design.bars[std::size_t(i)].barName = QLatin1String(names[i]);
    design.bars[0].items = ParseDesignItems({"Файл: ExitAction, ReceiveAction"}, find);
    design.bars[1].items = ParseDesignItems({"ReceiveAction", "-", "SendAction"}, find);
    design.bars[2].items = ParseDesignItems({"HelpAction"}, find);
    TActionBars saved;
    // The saved arrangement has MenuBar and FileBar but not MailBar, and its Файл lacks
    // ReceiveAction.
    saved.bars = {design.bars[0], design.bars[2]};
    saved.bars[0].items = ParseDesignItems({"Файл: ExitAction"}, find);
    AddNewDesignEntries(saved, design);
    // MailBar is added whole, between the bars it lies between in the design. ReceiveAction is
    // still added to Файл although the added MailBar holds it too.
    QCOMPARE(int(saved.bars.size()), 3);
    QCOMPARE(saved.bars[1].barName, QString("MailBar"));
    QCOMPARE(Outline(saved.bars[1].items), QString("ReceiveAction,-,SendAction"));
    QCOMPARE(Outline(saved.bars[0].items), QString("Файл[ExitAction,ReceiveAction]"));
}

void TestActionBarsFile::damagedContentIsRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    // A well-formed file with no bars. Rows below damage it, or build variants with WithHeader so
    // that each check is reached with a valid header and CRC. It must itself be accepted, or every
    // row could pass for the wrong reason.
    const QByteArray good = WithHeader(Payload().Head().Array(0).Bytes());
    QVERIFY(!Refused(good));

    QTest::newRow("empty") << QByteArray() << QString("not an arrangement file");
    // 4096 zero bytes are refused with the same message as a wrong magic.
    QTest::newRow("zero-filled") << QByteArray(4096, '\0') << QString("not an arrangement file");
    // Exactly HeaderSize bytes: the header announces a payload that is not there.
    QTest::newRow("header only") << good.left(TActionBarsFile::HeaderSize)
                                 << QString("payload length");
    // Changes the fourth magic byte and keeps the rest of the good file.
    QTest::newRow("wrong magic") << QByteArray("\x89TKC").append(good.mid(4))
                                 << QString("not an arrangement file");
    // replace turns every \r\n into \n, at least the one inside the magic, as a text-mode copy
    // would. The file then no longer starts with the magic.
    QTest::newRow("text-mode line ends")
        << QByteArray(good).replace("\r\n", "\n") << QString("not an arrangement file");
    QTest::newRow("future version")
        << WithHeader(Payload().Head().Array(0).Bytes(), 3) << QString("format version 3");
    // A version 2 payload needs six fields, so five are refused with the count in the message.
    QTest::newRow("version 2 without its design version")
        << WithHeader(Payload().Head().Array(0).Bytes(), 2) << QString("array of 5 items");
    // Design version 0 is refused, while the 7 in designVersionIsKept is accepted.
    QTest::newRow("design version 0")
        << WithHeader(
               Payload().Array(6).Int(1).Bool(true).Bool(true).Bool(true).Array(0).Int(0).Bytes(),
               2)
        << QString("out of range");
    QTest::newRow("version 0") << WithHeader(Payload().Head().Array(0).Bytes(), 0)
                               << QString("format version 0");
    // One byte past the declared payload length.
    QTest::newRow("trailing bytes") << good + QByteArray("x") << QString("payload length");
    // Bytes 12 to 15 hold the payload length. Setting them to all ones claims 4294967295 bytes
    // with none present, and the message quotes that number.
    QTest::newRow("length beyond the cap")
        << WithHeader(QByteArray()).replace(12, 4, QByteArray("\xff\xff\xff\xff", 4))
        << QString("payload length 4294967295");
    // The extra Int(0) lies inside the declared length and the CRC covers it. Only the check that
    // the top-level array ends the payload can refuse it.
    QTest::newRow("trailing item in the payload")
        << WithHeader(Payload().Head().Array(0).Int(0).Bytes()) << QString("does not end");
    // Six fields in a version 1 file, which has five.
    QTest::newRow("surplus field")
        << WithHeader(
               Payload().Array(6).Int(1).Bool(true).Bool(true).Bool(true).Array(0).Int(0).Bytes())
        << QString("array of 6 items");
    QTest::newRow("missing field")
        << WithHeader(Payload().Array(4).Int(1).Bool(true).Bool(true).Array(0).Bytes())
        << QString("array of 4 items");
    QTest::newRow("payload is a map")
        << WithHeader(QByteArray("\xa0", 1)) << QString("array expected");
    QTest::newRow("session count as text")
        << WithHeader(
               Payload().Array(5).Text("1").Bool(true).Bool(true).Bool(true).Array(0).Bytes())
        << QString("integer expected");
    QTest::newRow("negative session count")
        << WithHeader(Payload().Array(5).Int(-1).Bool(true).Bool(true).Bool(true).Array(0).Bytes())
        << QString("out of range");
    // One past INT_MAX is refused, while INT_MAX itself is accepted as a last session below.
    QTest::newRow("session count above int") << WithHeader(Payload()
                                                               .Array(5)
                                                               .Int(qint64(INT_MAX) + 1)
                                                               .Bool(true)
                                                               .Bool(true)
                                                               .Bool(true)
                                                               .Array(0)
                                                               .Bytes())
                                             << QString("out of range");
    QTest::newRow("option as number")
        << WithHeader(Payload().Array(5).Int(1).Int(1).Bool(true).Bool(true).Array(0).Bytes())
        << QString("true or false expected");
    // Here the reader takes only a definite-length array.
    QTest::newRow("indefinite-length bars")
        << WithHeader(Payload().Head().OpenArray().End().Bytes()) << QString("array expected");
    // A bars head claiming 4294967295 items with none after it. The message quotes the claim.
    QTest::newRow("0xFFFFFFFF bars")
        << WithHeader(Payload().Head().Raw(ArrayClaiming(0xFFFFFFFF)).Bytes())
        << QString("array of 4294967295");
    QTest::newRow("0xFFFFFFFF entries")
        << WithHeader(Payload().Head().Array(1).BarHead().Raw(ArrayClaiming(0xFFFFFFFF)).Bytes())
        << QString("array of 4294967295");
    // A text head claiming 4294967295 bytes where the caption goes, with nothing after it.
    QTest::newRow("0xFFFFFFFF-byte caption") << WithHeader(Payload()
                                                               .Head()
                                                               .Array(1)
                                                               .Array(8)
                                                               .Text("MenuBar")
                                                               .Raw(TextClaiming(0xFFFFFFFF))
                                                               .Bytes())
                                             << QString("text expected");
    // Unlike the row above, the text is really there, one byte over MaxTextBytes, so the refusal
    // comes from the cap and not from a short file.
    QTest::newRow("caption over the cap")
        << WithHeader(Payload()
                          .Head()
                          .Array(1)
                          .Array(8)
                          .Text("MenuBar")
                          .Text(QByteArray(TActionBarsFile::MaxTextBytes + 1, 'a').constData())
                          .Bool(true)
                          .Int(1)
                          .Bool(true)
                          .Bool(true)
                          .Bool(true)
                          .Array(0)
                          .Bytes())
        << QString("text expected");
    // Raw bytes stand where the bar name goes, and the message shows the text is refused as
    // undecodable.
    QTest::newRow("invalid UTF-8")
        << WithHeader(Payload().Head().Array(1).Array(8).Raw("\x62\xc3\x28").Bytes())
        << QString("unreadable text");
    QTest::newRow("bar without a name")
        << WithHeader(Payload().Head().Array(1).BarHead("").Array(0).Bytes())
        << QString("bar without a name");
    QTest::newRow("the same bar twice")
        << WithHeader(Payload().Head().Array(2).BarHead().Array(0).BarHead().Array(0).Bytes())
        << QString("bar MenuBar twice");
    QTest::newRow("caption option 3") << WithHeader(Payload()
                                                        .Head()
                                                        .Array(1)
                                                        .Array(8)
                                                        .Text("MenuBar")
                                                        .Text("Menu")
                                                        .Bool(true)
                                                        .Int(3)
                                                        .Bool(true)
                                                        .Bool(true)
                                                        .Bool(true)
                                                        .Array(0)
                                                        .Bytes())
                                      << QString("out of range");
    // The finder gives nullptr for a name Commands does not hold, and the reader refuses the file,
    // quoting that name.
    QTest::newRow("a command that does not exist") << WithHeader(Payload()
                                                                     .Head()
                                                                     .Array(1)
                                                                     .BarHead()
                                                                     .Array(1)
                                                                     .EntryHead("FormatDisk")
                                                                     .Array(0)
                                                                     .Bytes())
                                                   << QString("unknown command \"FormatDisk\"");
    // An empty string is not read as no command; the test only treats CBOR null that way.
    QTest::newRow("empty command name")
        << WithHeader(Payload().Head().Array(1).BarHead().Array(1).EntryHead("").Array(0).Bytes())
        << QString("unknown command");
    // Null command and empty caption: the entry has nothing to show or run.
    QTest::newRow("entry with neither command nor caption")
        << WithHeader(
               Payload().Head().Array(1).BarHead().Array(1).EntryHead(nullptr).Array(0).Bytes())
        << QString("neither command nor caption");
    // A separator entry, with null command and caption "-", given one nested entry.
    QTest::newRow("separator with entries") << WithHeader(Payload()
                                                              .Head()
                                                              .Array(1)
                                                              .BarHead()
                                                              .Array(1)
                                                              .Array(9)
                                                              .Null()
                                                              .Text("-")
                                                              .Int(0)
                                                              .Int(0)
                                                              .Bool(true)
                                                              .Bool(true)
                                                              .Int(0)
                                                              .Int(0)
                                                              .Array(1)
                                                              .EntryHead()
                                                              .Array(0)
                                                              .Bytes())
                                            << QString("separator with entries");
    // Builds a one-entry file whose four numbers vary. Counting from the payload's first byte, the
    // image index sits at 39: five bytes for the head, one for the bars array, nineteen for the
    // bar fields, one for its entries array, one for the entry's array head, eleven for
    // "ExitAction" and one for the empty caption.
    const auto entryWith = [](qint64 image, qint64 shortCut, qint64 usage, qint64 last) {
        return WithHeader(Payload()
                              .Head()
                              .Array(1)
                              .BarHead()
                              .Array(1)
                              .Array(9)
                              .Text("ExitAction")
                              .Text("")
                              .Int(image)
                              .Int(shortCut)
                              .Bool(true)
                              .Bool(true)
                              .Int(usage)
                              .Int(last)
                              .Array(0)
                              .Bytes());
    };
    QString why;
    // These values sit at the edges that must be accepted: -1, 0xFFFF, -1 and INT_MAX. Each row
    // below steps one past one of them.
    QVERIFY2(!Refused(entryWith(-1, 0xFFFF, -1, INT_MAX), &why), qPrintable(why));
    QTest::newRow("image index -2")
        << entryWith(-2, 0, 0, 0) << QString("out of range at offset 39");
    // With image, shortcut and the two flags one byte each when small, the shortcut is at offset
    // 40, the usage count at 43 and the last session at 44.
    QTest::newRow("shortcut above 16 bits")
        << entryWith(0, 0x10000, 0, 0) << QString("out of range at offset 40");
    QTest::newRow("usage count -2")
        << entryWith(0, 0, -2, 0) << QString("out of range at offset 43");
    // The usage field holds a value beyond any qint64, and the refusal still names its offset, 43.
    QTest::newRow("usage count 2^64-1") << WithHeader(Payload()
                                                          .Head()
                                                          .Array(1)
                                                          .BarHead()
                                                          .Array(1)
                                                          .Array(9)
                                                          .Text("ExitAction")
                                                          .Text("")
                                                          .Int(0)
                                                          .Int(0)
                                                          .Bool(true)
                                                          .Bool(true)
                                                          .Huge()
                                                          .Int(0)
                                                          .Array(0)
                                                          .Bytes())
                                        << QString("out of range at offset 43");
    QTest::newRow("negative last session")
        << entryWith(0, 0, 0, -1) << QString("out of range at offset 44");
    // Nested(MaxDepth + 1) is one level too deep, while the line below shows that Nested(MaxDepth)
    // is read.
    QTest::newRow("drop-downs nested one too deep")
        << WithHeader(Nested(TActionBarsFile::MaxDepth + 1)) << QString("nested too deep");
    QVERIFY(!Refused(WithHeader(Nested(TActionBarsFile::MaxDepth))));
}

void TestActionBarsFile::damagedContentIsRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QString why;
    QVERIFY2(Refused(bytes, &why), "read as an arrangement");
    // The reason need only be contained in the message, so rows can match part of it, such as an
    // offset or a number.
    QVERIFY2(why.contains(reason), qPrintable(why));
}

void TestActionBarsFile::everyTruncationIsRefused()
{
    const QByteArray bytes =
        TActionBarsFile::Write(CustomisedArrangement(commands_), Commands::NameOf);
    // Every prefix, from empty up to one byte short of the whole file, is refused. This covers
    // cuts inside the header, inside any CBOR item and between items.
    for (qsizetype length = 0; length < bytes.size(); ++length)
        QVERIFY2(Refused(bytes.left(length)), qPrintable(QString::number(length)));
}

void TestActionBarsFile::everySingleBitFlipIsRefused()
{
    const QByteArray bytes =
        TActionBarsFile::Write(CustomisedArrangement(commands_), Commands::NameOf);
    // Each byte has each of its eight bits flipped in turn, giving eight reads per byte. A flip in
    // the payload changes it under a CRC-32, which catches every single-bit error. A flip in the
    // header alters the magic, the version, the length or the stored checksum.
    for (qsizetype at = 0; at < bytes.size(); ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            QByteArray flipped = bytes;
            flipped[at] = char(flipped[at] ^ (1 << bit));
            QVERIFY2(Refused(flipped),
                     qPrintable(QStringLiteral("byte %1 bit %2").arg(at).arg(bit)));
        }
    }
}

void TestActionBarsFile::hostileCountsStayWithinAFixedMemoryBound()
{
    // Counts and lengths come from the file; were any of them trusted for an allocation, the
    // child would run out of its address space and die instead of refusing the file.
    const QList<QByteArray> hostile = {
        WithHeader(Payload().Head().Raw(ArrayClaiming(0xFFFFFFFF)).Bytes()),
        WithHeader(Payload().Head().Array(1).BarHead().Raw(ArrayClaiming(0xFFFFFFFF)).Bytes()),
        WithHeader(Payload()
                       .Head()
                       .Array(1)
                       .BarHead()
                       .Raw(ArrayClaiming(TActionBarsFile::MaxEntries))
                       .Bytes()),
        WithHeader(Payload().Head().Array(1).Array(8).Raw(TextClaiming(0xFFFFFFFF)).Bytes()),
        WithHeader(Payload()
                       .Head()
                       .Array(1)
                       .Array(8)
                       .Raw(TextClaiming(TActionBarsFile::MaxTextBytes))
                       .Bytes()),
    };
    // fork gives a child whose lowered address-space limit cannot affect the test process. The
    // parent only waits for its exit status.
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        // What the process has mapped already plus a fixed allowance.
        QFile status(QStringLiteral("/proc/self/statm"));
        status.open(QIODevice::ReadOnly);
        // The first field of /proc/self/statm is the process's total program size in pages.
        const qint64 pages = status.readAll().split(' ').value(0).toLongLong();
        limit.rlim_cur = rlim_t(pages * sysconf(_SC_PAGESIZE) + 64 * 1024 * 1024);
        // rlim_max stays as getrlimit gave it, so only the soft limit is lowered.
        setrlimit(RLIMIT_AS, &limit);
        int refused = 0;
        for (const QByteArray &bytes : hostile)
            refused += Refused(bytes) ? 1 : 0;
        // _exit leaves at once, without running exit handlers or flushing buffers inherited from
        // the parent. Status 1 means some file was read as an arrangement.
        _exit(refused == hostile.size() ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    // A bad_alloc that Refused does not catch ends the child through terminate, so it does not
    // exit normally and fails here.
    QVERIFY2(WIFEXITED(status), "the reader died");
    QCOMPARE(WEXITSTATUS(status), 0);
}

void TestActionBarsFile::claimedEntryCountsReserveOnlyWhatTheFileHolds()
{
    // A few bytes claiming the most entries allowed, the first of them there: room for them
    // all would be megabytes, while the rest of such a file holds one.
    const QList<QByteArray> small = {
        WithHeader(Payload()
                       .Head()
                       .Array(1)
                       .BarHead()
                       .Raw(ArrayClaiming(TActionBarsFile::MaxEntries))
                       .EntryHead(nullptr, "-")
                       .Array(0)
                       .Bytes()),
        WithHeader(Payload()
                       .Head()
                       .Array(1)
                       .BarHead()
                       .Array(1)
                       .EntryHead(nullptr, "Title")
                       .Raw(ArrayClaiming(TActionBarsFile::MaxEntries - 1))
                       .EntryHead(nullptr, "-")
                       .Array(0)
                       .Bytes()),
    };
    for (const QByteArray &bytes : small) {
        // Each file is under 100 bytes, so a reader that reserves by what the rest of the file can
        // hold asks for little. 64 KiB is the bound for the largest block during the read.
        QVERIFY(bytes.size() < 100);
        // Declared inside the loop, so each file's maximum starts from zero and counting stops
        // when its iteration ends.
        const LargestAllocation largest;
        QVERIFY(Refused(bytes));
        QVERIFY2(largest.Bytes() < std::size_t{64} * 1024,
                 qPrintable(QString::number(largest.Bytes())));
    }
}

void TestActionBarsFile::writingRefusesWhatReadingWouldRefuse()
{
    TActionBars tooDeep;
    tooDeep.bars.resize(1);
    tooDeep.bars[0].barName = QStringLiteral("MenuBar");
    std::vector<TActionClientItem> *level = &tooDeep.bars[0].items;
    // The loop adds MaxDepth + 1 nested titles, and the command goes inside the last one. The
    // entry therefore lies deeper than in Nested(MaxDepth + 1), which the reader refuses.
    for (int depth = 0; depth <= TActionBarsFile::MaxDepth; ++depth) {
        level->push_back(Title(QStringLiteral("T"), {}));
        // level moves to the newest title's entries, and its parent vector is never pushed to
        // again. No reallocation can therefore move the element it points into.
        level = &level->back().items;
    }
    level->push_back(Entry(commands_["ExitAction"]));
    // Write throws rather than produce a file that Read would refuse.
    QVERIFY_THROWS_EXCEPTION(Exception, TActionBarsFile::Write(tooDeep, Commands::NameOf));

    TActionBars longCaption = DesignArrangement(commands_);
    // bars[0].items[0] is the Файл title. ASCII 'a' takes one byte in UTF-8, so this caption is
    // MaxTextBytes + 1 bytes, one over the cap the reader enforces.
    longCaption.bars[0].items[0].caption = QString(TActionBarsFile::MaxTextBytes + 1, 'a');
    QVERIFY_THROWS_EXCEPTION(Exception, TActionBarsFile::Write(longCaption, Commands::NameOf));
}

TESK_TEST_MAIN(TestActionBarsFile)
#include "tst_actionbarsfile.moc"
