/*
 * Converts key presses into 16-bit shortcut codes and codes into display text. A code is a
 * one-byte virtual key in the bits of scKeyMask plus the scShift, scCtrl and scAlt flags.
 * ShortCutFromKeyEvent maps the Qt key through keypad, letter, digit, function, shifted-digit and
 * table lookups; ShortCutToText names the key and prefixes the modifiers. Zero stands for no key,
 * both in codes and in lookups.
 */
#include "platform/actions/ShortCut.h"

#include <QKeyEvent>
#include <array>
#include <utility>

namespace {

constexpr quint8 vkF1 = 0x70;
constexpr quint8 vkF24 = 0x87;
constexpr quint8 vkNumpad0 = 0x60;

// Keys whose name is not the character they carry.
constexpr std::array<std::pair<quint8, const char *>, 31> NamedKeys = {{
    {0x08, "BkSp"},  {0x09, "Tab"},   {0x0D, "Enter"}, {0x1B, "Esc"},     {0x20, "Space"},
    {0x21, "PgUp"},  {0x22, "PgDn"},  {0x23, "End"},   {0x24, "Home"},    {0x25, "Left"},
    {0x26, "Up"},    {0x27, "Right"}, {0x28, "Down"},  {0x2D, "Ins"},     {0x2E, "Del"},
    {0x6A, "Num *"}, {0x6B, "Num +"}, {0x6D, "Num -"}, {0x6E, "Num Del"}, {0x6F, "Num /"},
    {0xBA, ";"},     {0xBB, "="},     {0xBC, ","},     {0xBD, "-"},       {0xBE, "."},
    {0xBF, "/"},     {0xC0, "`"},     {0xDB, "["},     {0xDC, "\\"},      {0xDD, "]"},
    {0xDE, "'"},
}};

// Qt keys that map to one virtual key whatever the modifiers.
constexpr std::array<std::pair<int, quint8>, 17> PlainKeys = {{
    {Qt::Key_Backspace, 0x08},
    {Qt::Key_Tab, 0x09},
    {Qt::Key_Backtab, 0x09},
    {Qt::Key_Return, 0x0D},
    {Qt::Key_Enter, 0x0D},
    {Qt::Key_Escape, 0x1B},
    {Qt::Key_Space, 0x20},
    {Qt::Key_PageUp, 0x21},
    {Qt::Key_PageDown, 0x22},
    {Qt::Key_End, 0x23},
    {Qt::Key_Home, 0x24},
    {Qt::Key_Left, 0x25},
    {Qt::Key_Up, 0x26},
    {Qt::Key_Right, 0x27},
    {Qt::Key_Down, 0x28},
    {Qt::Key_Insert, 0x2D},
    {Qt::Key_Delete, 0x2E},
}};

// Punctuation keys of the main block; the shifted character of a key reports the same key.
constexpr std::array<std::pair<int, quint8>, 22> PunctuationKeys = {{
    {Qt::Key_Semicolon, 0xBA},    {Qt::Key_Colon, 0xBA},      {Qt::Key_Equal, 0xBB},
    {Qt::Key_Plus, 0xBB},         {Qt::Key_Comma, 0xBC},      {Qt::Key_Less, 0xBC},
    {Qt::Key_Minus, 0xBD},        {Qt::Key_Underscore, 0xBD}, {Qt::Key_Period, 0xBE},
    {Qt::Key_Greater, 0xBE},      {Qt::Key_Slash, 0xBF},      {Qt::Key_Question, 0xBF},
    {Qt::Key_QuoteLeft, 0xC0},    {Qt::Key_AsciiTilde, 0xC0}, {Qt::Key_BracketLeft, 0xDB},
    {Qt::Key_BraceLeft, 0xDB},    {Qt::Key_Backslash, 0xDC},  {Qt::Key_Bar, 0xDC},
    {Qt::Key_BracketRight, 0xDD}, {Qt::Key_BraceRight, 0xDD}, {Qt::Key_Apostrophe, 0xDE},
    {Qt::Key_QuoteDbl, 0xDE},
}};

// The characters of the shifted digit keys on the common layout, digit 1 first.
constexpr std::array<int, 10> ShiftedDigits = {
    Qt::Key_Exclam,    Qt::Key_At,          Qt::Key_NumberSign, Qt::Key_Dollar,
    Qt::Key_Percent,   Qt::Key_AsciiCircum, Qt::Key_Ampersand,  Qt::Key_Asterisk,
    Qt::Key_ParenLeft, Qt::Key_ParenRight,
};

quint8 KeypadKey(int key)
{
    // Keypad digits map to their own keys from vkNumpad0, so keypad 5 is named "Num 5", not "5".
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return static_cast<quint8>(vkNumpad0 + (key - Qt::Key_0));
    switch (key) {
    case Qt::Key_Asterisk:
        return 0x6A;
    case Qt::Key_Plus:
        return 0x6B;
    case Qt::Key_Minus:
        return 0x6D;
    case Qt::Key_Period:
    // Both decimal signs a keypad may report map to the same key.
    case Qt::Key_Comma:
        return 0x6E;
    case Qt::Key_Slash:
        return 0x6F;
    default:
        // 0 lets VirtualKeyFromQtKey fall back to the main-block mapping, as happens for keypad
        // Enter.
        return 0;
    }
}

template <std::size_t N> quint8 Lookup(const std::array<std::pair<int, quint8>, N> &table, int key)
{
    // Linear scan; 0 means not found, a value no table entry uses.
    for (const auto &[qtKey, virtualKey] : table) {
        if (qtKey == key)
            return virtualKey;
    }
    return 0;
}

} // namespace

QString VirtualKeyName(quint8 virtualKey)
{
    // Digits and letters are named by the character of their own code.
    if ((virtualKey >= '0' && virtualKey <= '9') || (virtualKey >= 'A' && virtualKey <= 'Z'))
        return QString(QLatin1Char(static_cast<char>(virtualKey)));
    if (virtualKey >= vkF1 && virtualKey <= vkF24)
        return QStringLiteral("F%1").arg(virtualKey - vkF1 + 1);
    if (virtualKey >= vkNumpad0 && virtualKey <= vkNumpad0 + 9)
        return QStringLiteral("Num %1").arg(virtualKey - vkNumpad0);
    for (const auto &[key, name] : NamedKeys) {
        if (key == virtualKey)
            return QString::fromLatin1(name);
    }
    // An unknown key gives an empty name, which ShortCutToText turns into empty text for the whole
    // code.
    return QString();
}

QString ShortCutToText(quint16 code)
{
    const QString key = VirtualKeyName(static_cast<quint8>(code & scKeyMask));
    if (key.isEmpty())
        return QString();
    QString text;
    // Modifiers always come in the order Shift, Ctrl, Alt: Ctrl and Shift with S reads
    // "Shift+Ctrl+S".
    if (code & scShift)
        text += QStringLiteral("Shift+");
    if (code & scCtrl)
        text += QStringLiteral("Ctrl+");
    if (code & scAlt)
        text += QStringLiteral("Alt+");
    return text + key;
}

quint8 VirtualKeyFromQtKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Tried first so keypad digits and operators get their keypad keys; other keypad keys fall
    // through to the main mapping.
    if (modifiers & Qt::KeypadModifier) {
        if (const quint8 keypad = KeypadKey(key))
            return keypad;
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<quint8>('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return static_cast<quint8>('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return static_cast<quint8>(vkF1 + (key - Qt::Key_F1));
    // Shifted characters map back to their digit key: '!' at index 0 gives '1', and ')' at index 9
    // gives (9 + 1) % 10 = 0.
    for (std::size_t digit = 0; digit < ShiftedDigits.size(); ++digit) {
        if (ShiftedDigits[digit] == key)
            return static_cast<quint8>('0' + (digit + 1) % 10);
    }
    // Backtab, reported for Shift+Tab, maps to the Tab key; the Shift flag added later completes
    // the shortcut.
    if (const quint8 plain = Lookup(PlainKeys, key))
        return plain;
    return Lookup(PunctuationKeys, key);
}

quint16 ShortCutFromKeyEvent(const QKeyEvent &event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    const quint8 virtualKey = VirtualKeyFromQtKey(event.key(), modifiers);
    // Keys with no mapping, such as a press of a modifier alone, give no shortcut.
    if (virtualKey == 0)
        return 0;
    quint16 code = virtualKey;
    if (modifiers & Qt::ShiftModifier)
        code |= scShift;
    if (modifiers & Qt::ControlModifier)
        code |= scCtrl;
    if (modifiers & Qt::AltModifier)
        code |= scAlt;
    return code;
}
