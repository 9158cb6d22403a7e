// Shortcut codes as text and from key presses, and the automatic choice of accelerators.
#include "platform/actions/AutoHotKeys.h"
#include "platform/actions/ShortCut.h"
#include "support/TestSupport.h"

#include <QKeyEvent>
#include <QTest>

// Each private slot ending in _data fills the table that the slot of the same name reads row by
// row through QFETCH, so the two members of a pair must keep matching column names and types.
class TestShortCut : public QObject
{
    Q_OBJECT

private slots:
    void shortCutText_data();
    void shortCutText();
    void shortCutFromKeyEvent_data();
    void shortCutFromKeyEvent();
    void everyNamedKeyReadsBack_data();
    void everyNamedKeyReadsBack();
    void hotKeyOf_data();
    void hotKeyOf();
    void autoHotKey_data();
    void autoHotKey();
    void autoHotKeysOfOneMenu_data();
    void autoHotKeysOfOneMenu();
    void stripHotKey_data();
    void stripHotKey();
};

void TestShortCut::shortCutText_data()
{
    // Codes are stored as int in the table and narrowed to quint16 when compared, so every code
    // here must fit in 16 bits.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0 << "";
    // 32883 is 0x8073: the Alt bit 0x8000 plus key 0x73, which the Shift+Alt row also reads as F4.
    QTest::newRow("Alt+F4 (32883)") << 32883 << "Alt+F4";
    QTest::newRow("F1 (112)") << 112 << "F1";
    // Function keys run from 0x70 (112, F1) to 0x87 (F24); the row for 0x88 shows that the next
    // code gets no name.
    QTest::newRow("F24") << 0x87 << "F24";
    QTest::newRow("F12") << 0x7B << "F12";
    QTest::newRow("letter") << 0x41 << "A";
    QTest::newRow("Ctrl+letter") << (0x4000 | 0x4E) << "Ctrl+N";
    QTest::newRow("digit") << 0x30 << "0";
    // The text lists modifiers as Shift, Ctrl, Alt in that order, whatever order the bits are
    // combined in.
    QTest::newRow("all modifiers in order")
        << (0x2000 | 0x4000 | 0x8000 | 0x5A) << "Shift+Ctrl+Alt+Z";
    QTest::newRow("Shift+Alt") << (0x2000 | 0x8000 | 0x73) << "Shift+Alt+F4";
    QTest::newRow("Ctrl+Shift reads Shift first") << (0x4000 | 0x2000 | 0x09) << "Shift+Ctrl+Tab";
    QTest::newRow("Del") << 0x2E << "Del";
    QTest::newRow("Ins") << 0x2D << "Ins";
    QTest::newRow("Enter") << 0x0D << "Enter";
    QTest::newRow("Esc") << 0x1B << "Esc";
    QTest::newRow("BkSp") << 0x08 << "BkSp";
    QTest::newRow("Space") << 0x20 << "Space";
    QTest::newRow("PgUp") << 0x21 << "PgUp";
    QTest::newRow("PgDn") << 0x22 << "PgDn";
    QTest::newRow("Home") << 0x24 << "Home";
    QTest::newRow("End") << 0x23 << "End";
    QTest::newRow("arrows") << 0x25 << "Left";
    // Numpad digits sit at 0x60 plus the digit, so 0x63 reads as "Num 3".
    QTest::newRow("numpad digit") << 0x63 << "Num 3";
    QTest::newRow("punctuation") << (0x4000 | 0xBC) << "Ctrl+,";
    // An unnamed key, or modifier bits with no key, gives empty text rather than a partial string
    // such as "Alt+".
    QTest::newRow("unknown key") << 0xFF << "";
    QTest::newRow("modifiers without key") << 0x8000 << "";
    QTest::newRow("F25 is no key here") << 0x88 << "";
}

void TestShortCut::shortCutText()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(ShortCutToText(static_cast<quint16>(code)), text);
}

void TestShortCut::shortCutFromKeyEvent_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("code");
    QTest::newRow("Alt+F4") << int(Qt::Key_F4) << int(Qt::AltModifier) << 32883;
    QTest::newRow("F1") << int(Qt::Key_F1) << 0 << 112;
    QTest::newRow("F24") << int(Qt::Key_F24) << 0 << 0x87;
    QTest::newRow("Ctrl+N") << int(Qt::Key_N) << int(Qt::ControlModifier) << (0x4000 | 0x4E);
    // 0xE000 is the union of the Shift, Ctrl and Alt bits 0x2000, 0x4000 and 0x8000.
    QTest::newRow("Shift+Ctrl+Alt+Z")
        << int(Qt::Key_Z) << int(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)
        << (0xE000 | 0x5A);
    QTest::newRow("digit") << int(Qt::Key_7) << 0 << 0x37;
    // The keypad modifier moves a digit into the numpad range: 0x37 becomes 0x60 + 7 = 0x67.
    QTest::newRow("keypad digit") << int(Qt::Key_7) << int(Qt::KeypadModifier) << 0x67;
    // The event carries the shifted symbol, but the code records the digit key with the Shift bit
    // kept.
    QTest::newRow("Shift+1 gives the digit key")
        << int(Qt::Key_Exclam) << int(Qt::ShiftModifier) << (0x2000 | 0x31);
    QTest::newRow("Shift+0 gives the digit key")
        << int(Qt::Key_ParenRight) << int(Qt::ShiftModifier) << (0x2000 | 0x30);
    // Backtab is stored as Tab, 0x09, with Shift.
    QTest::newRow("Backtab is Shift+Tab")
        << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << (0x2000 | 0x09);
    QTest::newRow("Return") << int(Qt::Key_Return) << 0 << 0x0D;
    // Return and keypad Enter both give 0x0D; the keypad modifier does not change this key, unlike
    // digits and plus (0x6B).
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 0x0D;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << 0 << 0x2E;
    QTest::newRow("Ctrl+Insert") << int(Qt::Key_Insert) << int(Qt::ControlModifier)
                                 << (0x4000 | 0x2D);
    QTest::newRow("Escape") << int(Qt::Key_Escape) << 0 << 0x1B;
    QTest::newRow("Down") << int(Qt::Key_Down) << 0 << 0x28;
    QTest::newRow("comma") << int(Qt::Key_Comma) << 0 << 0xBC;
    QTest::newRow("keypad plus") << int(Qt::Key_Plus) << int(Qt::KeypadModifier) << 0x6B;
    // A press of a modifier on its own gives 0, which is no shortcut.
    QTest::newRow("lone Alt") << int(Qt::Key_Alt) << int(Qt::AltModifier) << 0;
    QTest::newRow("lone Shift") << int(Qt::Key_Shift) << int(Qt::ShiftModifier) << 0;
    QTest::newRow("lone Control") << int(Qt::Key_Control) << int(Qt::ControlModifier) << 0;
    // A letter outside the Latin range has no code and gives 0.
    QTest::newRow("a Cyrillic letter") << 0x0424 /* Ф */ << 0 << 0;
}

void TestShortCut::shortCutFromKeyEvent()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, code);
    // The event is built directly and passed to the function, with no widget and no event
    // delivery.
    const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(int(ShortCutFromKeyEvent(event)), code);
}

void TestShortCut::everyNamedKeyReadsBack_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("name");
    // This produces 60 rows: 26 letters, 10 digits and 24 function keys. It relies on Qt's Key_A
    // to Key_Z, Key_0 to Key_9 and Key_F1 to Key_F24 each being consecutive.
    for (int i = 0; i < 26; ++i)
        QTest::addRow("letter %d", i) << int(Qt::Key_A + i) << QString(QChar(u'A' + i));
    for (int i = 0; i < 10; ++i)
        QTest::addRow("digit %d", i) << int(Qt::Key_0 + i) << QString::number(i);
    for (int i = 0; i < 24; ++i)
        QTest::addRow("F%d", i + 1) << int(Qt::Key_F1 + i) << QStringLiteral("F%1").arg(i + 1);
}

void TestShortCut::everyNamedKeyReadsBack()
{
    // The code made from a key press reads as that key, with Ctrl in front.
    QFETCH(int, key);
    QFETCH(QString, name);
    const QKeyEvent event(QEvent::KeyPress, key, Qt::ControlModifier);
    // This is a round trip through both functions, so a change to either the mapping from key
    // events or the names breaks it.
    QCOMPARE(ShortCutToText(ShortCutFromKeyEvent(event)), QStringLiteral("Ctrl+") + name);
}

void TestShortCut::hotKeyOf_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("key");
    // HotKeyOf returns the character after a single &, lower-cased; && is a literal ampersand, and
    // a trailing & marks nothing.
    QTest::newRow("none") << "Exit"
                          << "";
    QTest::newRow("marked") << "E&xit"
                            << "x";
    QTest::newRow("lower case") << "&File"
                                << "f";
    QTest::newRow("literal ampersand") << "Save && Exit"
                                       << "";
    // The && is skipped as a literal, and the scan goes on to &G, which gives "g".
    QTest::newRow("literal then marked") << "A&&B &Go"
                                         << "g";
    QTest::newRow("trailing marker") << "End&"
                                     << "";
    // The lower-casing also applies to Cyrillic letters.
    QTest::newRow("Cyrillic marked") << "&Файл"
                                     << "ф";
}

void TestShortCut::hotKeyOf()
{
    QFETCH(QString, caption);
    QFETCH(QString, key);
    const QChar found = HotKeyOf(caption);
    // A null QChar means no hotkey; it is mapped to an empty QString to match the empty column.
    QCOMPARE(found.isNull() ? QString() : QString(found), key);
}

void TestShortCut::autoHotKey_data()
{
    // "usedBefore" and "usedAfter" hold the lower-case keys already taken in the menu before and
    // after the call.
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("usedBefore");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("usedAfter");
    // The rows show that only ASCII letters and digits are picked: Cyrillic and accented letters
    // are passed over.
    QTest::newRow("Cyrillic gets none") << "Файл"
                                        << ""
                                        << "Файл"
                                        << "";
    QTest::newRow("Cyrillic with spaces") << "Домашняя страничка"
                                          << ""
                                          << "Домашняя страничка"
                                          << "";
    QTest::newRow("first Latin letter") << "Exit"
                                        << ""
                                        << "&Exit"
                                        << "e";
    // A key that is already taken is skipped; the first free one is marked and appended,
    // lower-cased, to the used keys.
    QTest::newRow("taken letter skipped") << "Exit"
                                          << "e"
                                          << "E&xit"
                                          << "ex";
    QTest::newRow("case does not matter") << "exit"
                                          << "e"
                                          << "e&xit"
                                          << "ex";
    QTest::newRow("digit") << "Файл 2"
                           << ""
                           << "Файл &2"
                           << "2";
    QTest::newRow("non-Latin letters skipped") << "Über"
                                               << ""
                                               << "Ü&ber"
                                               << "b";
    // A caption that already has a marker is returned unchanged, but its key is still recorded as
    // used.
    QTest::newRow("marked caption kept") << "E&xit"
                                         << ""
                                         << "E&xit"
                                         << "x";
    // The literal && is kept, and the new marker goes before G, giving three ampersands in a row.
    QTest::newRow("literal ampersand skipped") << "&&Go"
                                               << ""
                                               << "&&&Go"
                                               << "g";
    // When every candidate is taken, both the caption and the used keys come back unchanged.
    QTest::newRow("all taken") << "ab"
                               << "ab"
                               << "ab"
                               << "ab";
    QTest::newRow("empty") << ""
                           << ""
                           << ""
                           << "";
    QTest::newRow("separator") << "-"
                               << ""
                               << "-"
                               << "";
}

void TestShortCut::autoHotKey()
{
    QFETCH(QString, caption);
    QFETCH(QString, usedBefore);
    QFETCH(QString, result);
    QFETCH(QString, usedAfter);
    // The call updates "used" in place, so a copy is passed and then compared with usedAfter.
    QString used = usedBefore;
    QCOMPARE(WithAutoHotKey(caption, used), result);
    QCOMPARE(used, usedAfter);
}

void TestShortCut::autoHotKeysOfOneMenu_data()
{
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QStringList>("results");
    // Captions with no usable key come back unchanged.
    QTest::newRow("the program's titles") << QStringList{"Файл", "Ящик", "Сервис", "Помощь"}
                                          << QStringList{"Файл", "Ящик", "Сервис", "Помощь"};
    // "Find" cannot take f, which "File" already holds, so it gets i.
    QTest::newRow("distinct letters")
        << QStringList{"File", "Edit", "Find"} << QStringList{"&File", "&Edit", "F&ind"};
    // "&Format" holds f before "File" is handled, even though it comes later in the list, so
    // "File" falls back to i.
    QTest::newRow("a marked caption claims its key first")
        << QStringList{"File", "&Format"} << QStringList{"F&ile", "&Format"};
}

void TestShortCut::autoHotKeysOfOneMenu()
{
    QFETCH(QStringList, captions);
    QFETCH(QStringList, results);
    QCOMPARE(WithAutoHotKeys(captions), results);
}

void TestShortCut::stripHotKey_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("shown");
    // StripHotKey removes single markers, turns && into &, and drops a trailing &.
    QTest::newRow("plain") << "Выход"
                           << "Выход";
    QTest::newRow("marked") << "E&xit"
                            << "Exit";
    QTest::newRow("literal") << "A && B"
                             << "A & B";
    QTest::newRow("trailing") << "End&"
                              << "End";
}

void TestShortCut::stripHotKey()
{
    QFETCH(QString, caption);
    QFETCH(QString, shown);
    QCOMPARE(StripHotKey(caption), shown);
}

QTEST_GUILESS_MAIN(TestShortCut)
#include "tst_shortcut.moc"
