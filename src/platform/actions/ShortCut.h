#pragma once

#include <QString>
#include <QtGlobal>

class QKeyEvent;

// A shortcut is a 16-bit code: the virtual-key code of the desktop's keyboard in the low byte,
// the modifiers in the high bits. 0 means no shortcut.
constexpr quint16 scShift = 0x2000;
constexpr quint16 scCtrl = 0x4000;
constexpr quint16 scAlt = 0x8000;
constexpr quint16 scKeyMask = 0x00FF;

// "Shift+", "Ctrl+" and "Alt+" for the modifiers present, in that order, then the key's name;
// empty when the code names no key this function knows.
QString ShortCutToText(quint16 code);

// The name of a virtual key ("F4", "A", "Del"); empty for keys without a name.
QString VirtualKeyName(quint8 virtualKey);

// The virtual-key code of a Qt key (with the keypad flag from the modifiers), 0 for keys that
// have none, such as the modifier keys themselves.
quint8 VirtualKeyFromQtKey(int key, Qt::KeyboardModifiers modifiers);

// The shortcut code a key press stands for, 0 when it is no shortcut (a lone modifier).
quint16 ShortCutFromKeyEvent(const QKeyEvent &event);
