/*
 * Helpers for the UI tests: recording message boxes instead of showing them, running the event
 * loop for a while, placing the executable in the work directory and checking control geometry.
 */
#include "support/TestSupport.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <QWidget>

MessageRecorder::MessageRecorder(QMessageBox::StandardButton answer)
{
    // The presenter keeps a pointer to this recorder, which is why the destructor replaces it with
    // one that only answers Ok.
    Application->SetMessagePresenter([this, answer](const TMessageBoxRequest &request) {
        boxes_.push_back(request);
        return answer;
    });
}

MessageRecorder::~MessageRecorder()
{
    Application->SetMessagePresenter([](const TMessageBoxRequest &) { return QMessageBox::Ok; });
}

void ProcessUntilIdle(int milliseconds)
{
    QEventLoop loop;
    // exec() blocks until the timer fires, so idle-time work of the loop gets a chance to run.
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

QString TestWorkDir()
{
    return QDir::currentPath();
}

void PlaceExecutableInTestDir()
{
    const QString dir = QDir(TestWorkDir()).filePath(QStringLiteral("exe"));
    QDir().mkpath(dir);
    Application->SetExeName(
        QDir(dir).filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
}

QRect SizedToText(int left, int top)
{
    // A default QSize is invalid, which VerifyDesignPlace reads as "sized to text".
    return {QPoint(left, top), QSize()};
}

void VerifyDesignPlace(const QWidget &control, const QRect &geometry, const QString &caption)
{
    if (geometry.size().isValid()) {
        QCOMPARE(control.geometry(), geometry);
    } else {
        QCOMPARE(control.pos(), geometry.topLeft());
        QCOMPARE(control.size(), control.sizeHint());
    }
    // Only a null caption skips the check; an empty one must match.
    if (!caption.isNull())
        QCOMPARE(control.property("text").toString(), caption);
}
