/*
 * Test helpers: MessageRecorder installs a message presenter that records each request and returns
 * a fixed button, and on destruction installs one answering Ok to everything; ProcessUntilIdle
 * runs events for a set time; PlaceExecutableInTestDir points the exe name into an "exe" folder
 * under the working directory.
 */
#include "TestSupport.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

MessageRecorder::MessageRecorder(QMessageBox::StandardButton answer)
{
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
    // The timer is the only way out, so the loop always runs the full time even when nothing is
    // pending.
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
