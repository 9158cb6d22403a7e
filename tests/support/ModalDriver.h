#pragma once

#include "platform/kernel/TForm.h"

#include <QCloseEvent>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>

// The result of a showing that the driving script left open.
constexpr int LeftOpen = -1;

// Shows the window modally and runs the script inside its modal loop once the window is
// active. A showing the script leaves open is then ended with LeftOpen, so a fault shows as a
// wrong result instead of a hang.
inline int RunModal(TForm *form, const std::function<void()> &script)
{
    QTimer::singleShot(0, form, [form, script] {
        // The widget's own notion of the active window: the platform's focus window can
        // still name the window from its previous showing.
        if (!QTest::qWaitFor([form] { return QApplication::activeWindow() == form; }))
            qWarning("the modal window did not become active");
        script();
        if (form->IsModal() && form->ModalResult() == mrNone)
            form->SetModalResult(LeftOpen);
    });
    return form->ShowModal();
}

// A key typed while the window is the one the user works in, as the window system delivers it.
inline void Press(QWidget *window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(window->windowHandle(), key, modifiers);
}

inline void Type(QWidget *window, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, window->windowHandle(), Qt::Key_unknown, QString(c),
                            Qt::NoModifier);
}

// What the window manager sends for the close box, the system menu's Close and Alt+F4.
inline void RequestClose(QWidget *window)
{
    QCloseEvent event;
    QCoreApplication::sendEvent(window->windowHandle(), &event);
}

inline QString FocusName()
{
    const QWidget *focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QString();
}
