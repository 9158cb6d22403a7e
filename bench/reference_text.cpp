// A second floor: a bare main window that also draws text (a menu bar and an empty text
// area), so it pays the font set-up that every window with text pays and the bare one skips.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Reference"));
    for (const char *title : {"Файл", "Ящик", "Сервис", "Помощь"})
        window.menuBar()->addMenu(QString::fromUtf8(title));
    window.setCentralWidget(new QPlainTextEdit);
    window.resize(775, 506);
    window.show();
    return application.exec();
}
