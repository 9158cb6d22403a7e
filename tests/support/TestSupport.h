#pragma once

#include "platform/core/Exception.h"
#include "platform/kernel/TApplication.h"

#include <QRect>
#include <QString>
#include <vector>

// Message boxes recorded instead of shown, answered with a chosen button.
class MessageRecorder
{
public:
    explicit MessageRecorder(QMessageBox::StandardButton answer = QMessageBox::Ok);
    ~MessageRecorder();

    const std::vector<TMessageBoxRequest> &Boxes() const { return boxes_; }
    void Clear() { boxes_.clear(); }

private:
    std::vector<TMessageBoxRequest> boxes_;
};

class QWidget;

// A design position for a control sized to its text: the design fixes only where it stands.
QRect SizedToText(int left, int top);
// Checks a control against a row of a layout table: its geometry (or, for a control sized to
// its text, its position and natural size) and, when the row gives one, its caption.
void VerifyDesignPlace(const QWidget &control, const QRect &geometry, const QString &caption);

// The message of the ERegistryException that action raises; empty when it raises none.
template <class Action> QString RegistryErrorOf(Action &&action)
{
    try {
        action();
    } catch (const ERegistryException &error) {
        return error.Message();
    }
    return QString();
}

// Runs the event loop for a short while, letting it block so that idle work happens.
void ProcessUntilIdle(int milliseconds = 30);

// A test main whose application object is the platform's, with the program's resources.
#define TESK_TEST_MAIN(TestClass)                                                                  \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        Q_INIT_RESOURCE(resources);                                                                \
        TApplication application(argc, argv);                                                      \
        PlaceExecutableInTestDir();                                                                \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }

// The directory the test runs in (a fresh temporary one).
QString TestWorkDir();
// Lets the application report its executable inside the test's own directory, so that files
// kept beside the executable (the customisation file) are the test's alone.
void PlaceExecutableInTestDir();
