#include "platform/kernel/TApplication.h"

#include "platform/kernel/ProcessShowCommand.h"
#include "platform/kernel/TForm.h"
#include "platform/kernel/THintSource.h"
#include "platform/kernel/TMenuMode.h"

#include <QAbstractEventDispatcher>
#include <QGridLayout>
#include <QLibraryInfo>
#include <QSpacerItem>
#include <QTranslator>
#include <QCursor>
#include <QDesktopServices>
#include <QFileInfo>
#include <QKeyEvent>
#include <QSocketNotifier>
#include <QToolTip>
#include <QUrl>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#define TESK_HAS_DEMANGLER 1
#endif
#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <unistd.h>
#endif

TApplication *Application = nullptr;

namespace {

#ifdef Q_OS_UNIX
int signalPipe[2] = {-1, -1};

void OnTerminationSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here; the loop picks the byte up.
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}
#endif

QString ClassNameOf(const std::exception &error)
{
    if (const auto *platformError = dynamic_cast<const Exception *>(&error))
        return QString::fromLatin1(platformError->ClassName());
#ifdef TESK_HAS_DEMANGLER
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> name(
        abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status), std::free);
    return QString::fromLatin1(status == 0 ? name.get() : typeid(error).name());
#else
    return QString::fromLatin1(typeid(error).name());
#endif
}

QString MessageOf(const std::exception &error)
{
    if (const auto *platformError = dynamic_cast<const Exception *>(&error))
        return platformError->Message();
    return QString::fromUtf8(error.what());
}

// The width a title bar needs to show the caption whole: the window manager draws it in a bold
// face, somewhat larger than ours, beside its icon and close button.
int TitleBarWidthFor(const QString &caption, const QFont &font)
{
    QFont titleFont = font;
    titleFont.setBold(true);
    const QFontMetrics metrics(titleFont);
    const int buttons = 4 * (metrics.height() + 6);
    return metrics.horizontalAdvance(caption) * 5 / 4 + buttons;
}

QMessageBox::StandardButton ShowMessageBox(const TMessageBoxRequest &request)
{
    // A box must not come up behind a window kept on top: it then belongs to that window.
    QWidget *active = QApplication::activeWindow();
    QWidget *owner =
        active && (active->windowFlags() & Qt::WindowStaysOnTopHint) ? active : nullptr;
    QMessageBox box(request.icon, request.caption, request.text, request.buttons, owner);
    PrepareMessageBox(box);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

bool OpenWithDesktop(const TShellRequest &request)
{
    return QDesktopServices::openUrl(QUrl::fromUserInput(request.document, request.directory));
}

} // namespace

void PrepareMessageBox(QMessageBox &box)
{
    // A question to answer, not a window to keep: no minimise or maximise button.
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The box sizes itself to its text; a short text would cut the caption in the title bar.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout())) {
        grid->addItem(new QSpacerItem(TitleBarWidthFor(box.windowTitle(), box.font()), 0,
                                      QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    // Fixed before it is first shown: a window manager decides on a maximise button when the
    // window comes on screen, by whether its size may change then.
    box.layout()->activate();
    box.setFixedSize(box.sizeHint());
}

QString MessageWithFullStop(const QString &message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

QString GetLongHint(const QString &hint)
{
    const auto bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.mid(bar + 1);
}

namespace {

QString noDisplayText;
QByteArray programName;
QtMessageHandler handlerBeforeStart = nullptr;
// What Qt said while it was opening the display: shown as usual once the display is open.
struct HeldMessage
{
    QtMsgType type;
    QString text;
};
std::vector<HeldMessage> heldMessages;

QString DisplayName()
{
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY") && !qEnvironmentVariableIsSet("DISPLAY"))
        return QStringLiteral("WAYLAND_DISPLAY=") + qEnvironmentVariable("WAYLAND_DISPLAY");
    return QStringLiteral("DISPLAY=") + qEnvironmentVariable("DISPLAY");
}

// Without a display Qt ends the process with abort(), a crash to anyone reading the exit code;
// it is an ordinary failure to start, said plainly.
void WhileGuiStarts(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtFatalMsg) {
        heldMessages.push_back({type, qFormatLogMessage(type, context, message)});
        return;
    }
    const QString text = noDisplayText.isEmpty()
                             ? QStringLiteral("cannot open the display (%1)").arg(DisplayName())
                             : noDisplayText.arg(DisplayName());
    const QByteArray bytes = programName + ": " + text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

} // namespace

int &TApplication::BeforeGuiStarts(int &argc, char **argv, const QString &noDisplay)
{
    programName = argc > 0 && argv[0] ? QFileInfo(QString::fromLocal8Bit(argv[0])).fileName().toUtf8()
                                      : QByteArray("program");
    // Sizes and positions are screen pixels at every resolution: forms scale their design by
    // the font's size themselves, as their design metrics say, so Qt must not scale them again.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    noDisplayText = noDisplay;
    heldMessages.clear();
    handlerBeforeStart = qInstallMessageHandler(WhileGuiStarts);
    return argc;
}

void TApplication::AfterGuiStarted()
{
    qInstallMessageHandler(handlerBeforeStart);
    const std::vector<HeldMessage> messages = std::move(heldMessages);
    heldMessages.clear();
    for (const HeldMessage &message : messages)
        std::fprintf(stderr, "%s\n", qPrintable(message.text));
}

TApplication::TApplication(int &argc, char **argv, const QString &noDisplayText)
    : QApplication(BeforeGuiStarts(argc, argv, noDisplayText), argv), title_(QFileInfo(applicationFilePath()).completeBaseName()),
      presenter_(ShowMessageBox), opener_(OpenWithDesktop),
      startupShowCommand_(ProcessShowCommand(SW_SHOWDEFAULT))
{
    AfterGuiStarted();
    Application = this;
    setQuitOnLastWindowClosed(false);
    setWindowIcon(QIcon(QStringLiteral(":/MAINICON")));
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &TApplication::DoIdle);
    InstallSignalHandlers();
}

TApplication::~TApplication()
{
    Teardown();
    if (Application == this)
        Application = nullptr;
}

int TApplication::RunGuarded(const std::function<void()> &steps)
{
    try {
        steps();
    } catch (const std::exception &error) {
        // The windows already created are destroyed with the application object.
        ShowStartupException(error);
        return 1;
    }
    return 0;
}

bool TApplication::InstallPlatformTranslations(const QLocale &locale)
{
    auto *translator = new QTranslator(this);
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    installTranslator(translator);
    return true;
}

void TApplication::Initialize()
{
    // No initialisation hook is registered by this program.
}

void TApplication::SetTitle(const QString &title)
{
    title_ = title;
    // The window-system name of the program (WM_CLASS), which taskbars show.
    setApplicationName(title);
}

void TApplication::RegisterForm(TForm *form)
{
    forms_.push_back(form);
    if (!mainForm_) {
        mainForm_ = form;
        form->winId();
    }
}

void TApplication::Run()
{
    running_ = true;
    if (mainForm_) {
        ApplyStartupShowCommand();
        if (mainForm_->WindowState() == wsMinimized)
            mainForm_->ShowMinimizedAtStart();
        else
            mainForm_->Show();
        while (!terminated_)
            exec();
    }
    running_ = false;
}

void TApplication::ApplyStartupShowCommand()
{
    if (startupShowCommand_ == SW_SHOWMAXIMIZED)
        mainForm_->SetWindowState(wsMaximized);
    else if (startupShowCommand_ == SW_SHOWMINNOACTIVE)
        mainForm_->SetWindowState(wsMinimized);
}

void TApplication::Terminate()
{
    // Like posting the quit message: the loop ends when it reaches it.
    QMetaObject::invokeMethod(this, &TApplication::SetTerminated, Qt::QueuedConnection);
}

void TApplication::EndSession()
{
    SetTerminated();
}

void TApplication::SetTerminated()
{
    if (terminated_)
        return;
    terminated_ = true;
    emit Terminating();
    exit(0);
}

void TApplication::InstallSignalHandlers()
{
#ifdef Q_OS_UNIX
    // A write past the file size limit then fails with an error the writer reports, instead
    // of killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
    if (signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        [[maybe_unused]] const auto got = ::read(signalPipe[0], &byte, 1);
        EndSession();
    });
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    // A closed terminal ends the program as the session's end does, never in the middle of a
    // write without its teardown.
    sigaction(SIGHUP, &action, nullptr);
#endif
}

bool TApplication::event(QEvent *event)
{
    // The session manager's end of the log-on arrives as Quit; QApplication would close every
    // window, running the close path. A save request is not handled at all: the program may end.
    if (event->type() == QEvent::Quit) {
        EndSession();
        event->accept();
        return true;
    }
    return QApplication::event(event);
}

QString TApplication::ExeName() const
{
    return exeName_.isEmpty() ? applicationFilePath() : exeName_;
}

void TApplication::SetHint(const QString &hint)
{
    if (hint == hint_)
        return;
    hint_ = hint;
    if (OnHint)
        OnHint(this);
}

void TApplication::SetShowHint(bool on)
{
    if (on == showHint_)
        return;
    showHint_ = on;
    if (!on) {
        QToolTip::hideText();
        emit TooltipsRemoved();
    }
}

void TApplication::DoIdle()
{
    if (inIdle_)
        return;
    inIdle_ = true;
    try {
        UpdateHintFromPointer();
        emit Idle();
    } catch (const std::exception &error) {
        ShowException(error);
    }
    inIdle_ = false;
}

void TApplication::UpdateHintFromPointer()
{
    // While a drop-down is open, its highlighted entry decides the hint.
    if (activePopupWidget())
        return;
    // So does the highlighted title of a menu bar the keyboard is in.
    if (const auto *menu = dynamic_cast<const TMenuMode *>(focusWidget());
        menu && menu->InMenuMode())
        return;
    const QPoint pointer = QCursor::pos();
    QString hint;
    for (QWidget *control = widgetAt(pointer); control; control = control->parentWidget()) {
        if (const auto *source = dynamic_cast<const THintSource *>(control))
            hint = source->HintAt(control->mapFromGlobal(pointer));
        else
            hint = control->statusTip();
        if (!hint.isEmpty() || control->isWindow())
            break;
    }
    SetHint(GetLongHint(hint));
}

void TApplication::ShowException(const std::exception &error)
{
    MessageBox(
        {title_, MessageWithFullStop(MessageOf(error)), QMessageBox::Critical, QMessageBox::Ok});
}

void TApplication::ShowStartupException(const std::exception &error)
{
    const void *address = nullptr;
    if (const auto *platformError = dynamic_cast<const Exception *>(&error))
        address = platformError->Address();
    const QString text = QStringLiteral("Exception %1 in module %2 at %3.\n%4")
                             .arg(ClassNameOf(error), QFileInfo(ExeName()).fileName(),
                                  QStringLiteral("%1")
                                      .arg(reinterpret_cast<quintptr>(address),
                                           int(sizeof(void *) * 2), 16, QLatin1Char('0'))
                                      .toUpper(),
                                  MessageWithFullStop(MessageOf(error)));
    MessageBox({QStringLiteral("Application Error"), text, QMessageBox::Critical, QMessageBox::Ok});
}

QMessageBox::StandardButton TApplication::MessageBox(const TMessageBoxRequest &request)
{
    return presenter_(request);
}

void TApplication::Teardown()
{
    if (tornDown_)
        return;
    tornDown_ = true;
    while (QWidget *popup = activePopupWidget())
        popup->close();
    SetShowHint(false);
    while (!forms_.empty()) {
        TForm *form = forms_.back();
        forms_.pop_back();
        delete form;
    }
    mainForm_ = nullptr;
    const std::vector<TMessageBoxRequest> messages = std::move(messagesAfterTeardown_);
    messagesAfterTeardown_.clear();
    for (const TMessageBoxRequest &request : messages)
        MessageBox(request);
}

void TApplication::MessageBoxAfterTeardown(const TMessageBoxRequest &request)
{
    if (tornDown_ && forms_.empty())
        MessageBox(request);
    else
        messagesAfterTeardown_.push_back(request);
}

bool TApplication::OfferShortCut(QObject *receiver, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !receiver->isWidgetType())
        return false;
    // A menu the keyboard is in takes every key itself, as a drop-down does.
    if (const auto *menu = dynamic_cast<const TMenuMode *>(receiver); menu && menu->InMenuMode())
        return false;
    auto *form = qobject_cast<TForm *>(static_cast<QWidget *>(receiver)->window());
    return form && form->IsShortCut(*static_cast<QKeyEvent *>(event));
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    // Exceptions may not cross Qt's event delivery: every one that escapes a handler ends here.
    try {
        if (OfferShortCut(receiver, event))
            return true;
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        event->ignore();
        ShowException(error);
        return false;
    }
}
