/*
 * Receives mail one mailbox at a time from a queue of mailbox numbers. The chain is startNext,
 * begin, askPassword, startJob, onJobFinished, endMailbox, and then either startNext again or
 * endReceive. At most one mailbox is current, and m_current stays set from begin until endMailbox,
 * including while a question is open. Answers from MailboxQuestions come back through callbacks
 * that check they still belong to the current mailbox. StopAction's enabled state marks a run in
 * progress. The same controller edits and deletes mailboxes, refreshing the reader's list
 * afterwards.
 */
#include "ui/ReceiveController.h"

#include "mail/session/MailSession.h"
#include "mail/session/ReceiveJob.h"
#include "platform/kernel/TApplication.h"
#include "ui/MailReader.h"
#include "ui/MailStatus.h"
#include "ui/MailboxQuestions.h"
#include "ui/MailboxPropertiesUnit.h"
#include "ui/MainUnit.h"

#include <QFontMetrics>
#include <QMetaObject>

namespace {

// Caption of the box that lists a run's errors at its end.
const QString ReceiveCaption = QStringLiteral("Получение почты");
// The server's reply is added only when the text does not already contain it. For example, text
// "Login refused" with serverText "-ERR busy" gives "Login refused Ответ сервера: -ERR busy".
QString ErrorReport(const Mail::MailError &error)
{
    QString text = error.text;
    if (!error.serverText.isEmpty() && !text.contains(error.serverText))
        text += QStringLiteral(" Ответ сервера: %1").arg(error.serverText);
    return text;
}

// "письмо", "письма", "писем" after a number.
QString LettersWord(int count)
{
    // Worked cases: 21 has units 1, giving "письмо"; 112 has tens 12, giving "писем"; 3 gives
    // "письма"; 25 gives "писем".
    const int tens = count % 100;
    const int units = count % 10;
    if (tens >= 11 && tens <= 14)
        return QStringLiteral("писем");
    if (units == 1)
        return QStringLiteral("письмо");
    if (units >= 2 && units <= 4)
        return QStringLiteral("письма");
    return QStringLiteral("писем");
}

} // namespace

ReceiveController::ReceiveController(TTeskMailerForm &form, Mail::MailSession &session,
                                     MailReader &reader)
    : QObject(&form), m_form(form), m_session(session), m_reader(reader)
{
    // Starts disabled; begin reads this state to tell the first mailbox of a run from the next
    // ones.
    m_form.StopAction->SetEnabled(false);
    connect(&m_session.vault(), &Mail::PasswordVault::keychainUnavailable, this,
            [this](const QString &message) {
                // Said once, on the status bar: a box would stop the receive.
                m_keychainNotice = message;
                // Panel 1 of the status bar; the message is also kept in m_keychainNotice.
                m_form.StatusBar1->SetPanelText(1, message);
            });
    connect(&m_session, &Mail::MailSession::indexReady, this, [this] {
        // Remembered so that a later startNext no longer waits once the index is ready.
        m_indexReady = true;
        // Resumes the receive only if startNext stopped to wait for the index.
        if (!m_waitingForIndex)
            return;
        m_waitingForIndex = false;
        startNext();
    });
}

ReceiveController::~ReceiveController()
{
    // A receive cut short here drops its connection without QUIT: nothing is deleted on the
    // server that was not stored.
    m_job.reset();
}

void ReceiveController::receiveAll()
{
    // Mailboxes already queued are skipped by enqueue.
    for (const Mailbox &mailbox : m_session.mailboxes())
        enqueue(static_cast<int>(mailbox.number));
    // Nothing was queued and nothing is current, so there were no mailboxes to receive.
    if (!isReceiving())
        showStatus(QStringLiteral("Нет ящиков: создайте ящик командой «Новый ящик»."));
    startNext();
}

void ReceiveController::receiveMailbox(int mailbox)
{
    // A number of 0 or less means no mailbox was chosen, so nothing is added and a run already
    // under way simply continues.
    if (mailbox > 0)
        enqueue(mailbox);
    startNext();
}

void ReceiveController::enqueue(int mailbox)
{
    // A mailbox being received is queued once more: mail may have come since its list was read.
    if (std::find(m_queue.begin(), m_queue.end(), mailbox) != m_queue.end())
        return;
    // The current mailbox was popped from m_queue by startNext, so it is not found here and can be
    // queued again.
    m_queue.push_back(mailbox);
}

void ReceiveController::stop()
{
    if (!isReceiving())
        return;
    // Read in onJobFinished, where it turns a refused password or certificate into a plain end
    // without a new question.
    m_stopping = true;
    m_queue.clear();
    showStatus(QStringLiteral("Остановка…"));
    // With a question open and no job, neither branch runs: the current mailbox ends through its
    // own answer, and the emptied queue makes it the last.
    if (m_job)
        m_job->cancel();   // finished(Cancelled) comes once the stored batches are in
    else if (m_waitingForIndex) {
        // No job exists yet while waiting for the index, so nothing else will end the run; it ends
        // here.
        m_waitingForIndex = false;
        m_current.reset();
        endReceive();
    }
}

void ReceiveController::startNext()
{
    // One mailbox at a time: a current mailbox, even one waiting on a question, holds back the
    // queue.
    if (m_current || m_waitingForIndex)
        return;
    if (m_queue.empty()) {
        return;
    }
    // The session's job stays after it ended; its indexReady() is what tells.
    if (m_session.isIndexing() && !m_indexReady) {
        // Messages a crash left unindexed carry their UIDL in the file; only the finished sync
        // knows them, so receiving before it could fetch them twice.
        m_waitingForIndex = true;
        // Stop is enabled during the wait so that stop() can end it.
        m_form.StopAction->SetEnabled(true);
        showStatus(QStringLiteral("Ожидание проверки папок почты…"));
        return;
    }
    // Taken from the queue only once it is about to start, so the index wait leaves the queue
    // intact.
    const int mailbox = m_queue.front();
    m_queue.pop_front();
    begin(mailbox);
}

void ReceiveController::begin(int number)
{
    const std::optional<Mailbox> mailbox = m_session.mailbox(number);
    // The mailbox was removed after it was queued.
    if (!mailbox) {
        // Deferred through the event loop rather than called directly, so a run of removed
        // mailboxes does not nest calls.
        QMetaObject::invokeMethod(this, [this] { startNext(); }, Qt::QueuedConnection);
        return;
    }
    // Only the first mailbox of a run clears the count, the reports and the stop flag; endReceive
    // disables the action again.
    if (!m_form.StopAction->Enabled()) {
        m_form.StopAction->SetEnabled(true);
        m_receivedThisRun = 0;
        m_reports.clear();
        m_stopping = false;
    }
    Current current;
    current.mailbox = *mailbox;
    current.settings = ReadMailboxSettings(number);
    current.login = LoginOf(current.mailbox, current.settings);
    // Set before the endpoint check so that endMailbox can name this mailbox in its report.
    m_current = current;
    // An empty result means the server text does not resolve to a POP3 endpoint.
    if (!ResolveEndpoint(mailbox->popServer, current.settings.popSecurity, MailProtocol::Pop3)) {
        endMailbox(QStringLiteral("POP3 сервер указан неверно: «%1». Исправьте его в свойствах ящика.")
                       .arg(mailbox->popServer));
        return;
    }
    showStatus(QStringLiteral("%1: пароль…").arg(mailboxLabel()));
    askPassword(QString());
}

void ReceiveController::askPassword(const QString &problem)
{
    // Kept so that a late answer for a mailbox that has already ended, or been replaced, is
    // ignored.
    const qint64 number = m_current->mailbox.number;
    const auto answered = [this, number](const std::optional<MailboxQuestions::Credentials> &answer) {
        if (!m_current || m_current->mailbox.number != number)
            return;
        // No answer means the user declined; this is shown on the status bar but not added to the
        // error reports.
        if (!answer) {
            showStatus(QStringLiteral("%1: пароль не введён, почта не получена.").arg(mailboxLabel()));
            endMailbox();
            return;
        }
        m_current->password = answer->password;
        startJob();
    };
    MailboxQuestions &questions = MailboxQuestions::of(m_session);
    // A non-empty problem means the server refused the last password, so the refused one is passed
    // along with the reason.
    if (problem.isEmpty())
        questions.requestPassword(m_current->mailbox, m_current->login, this, answered);
    else
        questions.requestNewPassword(m_current->mailbox, m_current->login, m_current->password, problem,
                                     this, answered);
}

void ReceiveController::startJob()
{
    // Dereferenced without a check because begin has already rejected a server text that does not
    // resolve.
    const QString host =
        ResolveEndpoint(m_current->mailbox.popServer, m_current->settings.popSecurity, MailProtocol::Pop3)->host;
    // m_job is empty here: onJobFinished resets it before any path can start a new job.
    m_job = std::make_unique<Mail::ReceiveJob>(m_session.store(), static_cast<int>(m_current->mailbox.number));
    connect(m_job.get(), &Mail::ReceiveJob::progress, this, &ReceiveController::onProgress);
    // Queued: the job is deleted in the handler, after its session has finished emitting.
    connect(m_job.get(), &Mail::ReceiveJob::finished, this, &ReceiveController::onJobFinished,
            Qt::QueuedConnection);
    showStatus(QStringLiteral("%1: соединение с %2…").arg(mailboxLabel(), host));
    m_job->start(m_current->mailbox, m_current->settings, m_current->password);
}

void ReceiveController::onProgress(int received, int total)
{
    showStatus(QStringLiteral("Получено %1 из %2").arg(received).arg(total));
}

void ReceiveController::onJobFinished(const Mail::MailError &error)
{
    // Guards against a finish arriving after the job or its mailbox was dropped.
    if (!m_job || !m_current)
        return;
    // Read before the reset, because the count lives in the job.
    const int stored = m_job->storedCount();
    // Messages stored before an error or a cancel still count toward the run's total.
    m_receivedThisRun += stored;
    m_job.reset();
    using Mail::ErrorCode;
    switch (error.code) {
    case ErrorCode::None:
        endMailbox();
        return;
    case ErrorCode::AuthFailed:
        // While stopping, no new question is asked; the mailbox ends with no report.
        if (m_stopping)
            break;
        askPassword(QStringLiteral("Сервер не принял пароль.") +
                    (error.serverText.isEmpty() ? QString()
                                                : QStringLiteral(" Ответ сервера: %1").arg(error.serverText)));
        return;
    case ErrorCode::CertificateUntrusted:
        if (m_stopping)
            break;
        askAboutCertificate(error);
        return;
    case ErrorCode::Cancelled:
        endMailbox();
        return;
    default:
        endMailbox(ErrorReport(error));
        return;
    }
    // Reached only through the breaks above, when a stop cut off a question.
    endMailbox();
}

void ReceiveController::askAboutCertificate(const Mail::MailError &error)
{
    // Kept for the same late-answer check as in askPassword.
    const qint64 number = m_current->mailbox.number;
    const QString host = ResolveEndpoint(m_current->mailbox.popServer, m_current->settings.popSecurity,
                                         MailProtocol::Pop3)->host;
    MailboxQuestions::of(m_session).requestTrust(
        m_current->mailbox, host, error.certificate, this,
        [this, number, error](MailboxQuestions::Trust trust, const QString &problem) {
            if (!m_current || m_current->mailbox.number != number)
                return;
            if (trust == MailboxQuestions::Trust::Declined) {
                showStatus(QStringLiteral("%1: сертификат сервера не принят, почта не получена.").arg(mailboxLabel()));
                endMailbox();
                return;
            }
            // The user accepted but the trust could not be kept; the reason from MailboxQuestions
            // becomes this mailbox's report.
            if (trust == MailboxQuestions::Trust::NotStored) {
                endMailbox(problem);
                return;
            }
            // Only this run's copy of the settings is changed, so startJob's new job trusts the
            // fingerprint.
            m_current->settings.trustedCertificate = error.certificate.sha256Fingerprint;
            startJob();
        });
}

void ReceiveController::endMailbox(const QString &report)
{
    // Each report is prefixed with the mailbox name, giving one line per failed mailbox in the
    // final box.
    if (!report.isEmpty() && m_current)
        m_reports << QStringLiteral("Ящик «%1»: %2").arg(m_current->mailbox.postBoxName, report);
    // Cleared before moving on, so startNext's guard lets the next mailbox begin.
    m_current.reset();
    if (m_queue.empty())
        endReceive();
    else
        startNext();
}

void ReceiveController::endReceive()
{
    m_form.StopAction->SetEnabled(false);
    QString summary;
    // Example summary for a stopped run with 3 letters received and one failed mailbox: "Получение
    // остановлено. Получено 3 письма. Ошибки: 1."
    if (m_stopping)
        summary = QStringLiteral("Получение остановлено. ");
    summary += m_receivedThisRun > 0
                   ? QStringLiteral("Получено %1 %2.").arg(m_receivedThisRun).arg(LettersWord(m_receivedThisRun))
                   : QStringLiteral("Новых писем нет.");
    if (!m_reports.isEmpty())
        summary += QStringLiteral(" Ошибки: %1.").arg(m_reports.size());
    showStatus(summary);
    m_lastReports = m_reports;
    m_stopping = false;
    // m_reports is emptied before the signal, so handlers of receiveFinished see a finished run
    // and lastReports() already holds the reports.
    const QStringList reports = std::exchange(m_reports, {});
    emit receiveFinished();
    // The error box is shown after the signal has gone out.
    if (!reports.isEmpty()) {
        TMessageBoxRequest request;
        request.caption = ReceiveCaption;
        request.text = reports.join(QStringLiteral("\n\n"));
        request.icon = QMessageBox::Warning;
        Application->MessageBox(request);
    }
}

void ReceiveController::showStatus(const QString &text)
{
    ShowMailStatus(*m_form.StatusBar1, text);
}

QString ReceiveController::mailboxLabel() const
{
    // Empty when no mailbox is current.
    return m_current ? QStringLiteral("«%1»").arg(m_current->mailbox.postBoxName) : QString();
}

std::optional<Mailbox> ReceiveController::mailboxToActOn(int mailbox)
{
    // A chosen mailbox that no longer exists gives nullopt with no status message.
    if (mailbox > 0)
        return m_session.mailbox(mailbox);
    // Nothing chosen in the folder tree: the only mailbox there is, else a word on what to do.
    const std::vector<Mailbox> mailboxes = m_session.mailboxes();
    if (mailboxes.size() == 1)
        return mailboxes.front();
    showStatus(mailboxes.empty() ? QStringLiteral("Нет ящиков: создайте ящик командой «Новый ящик».")
                                 : QStringLiteral("Выберите ящик в списке папок."));
    return std::nullopt;
}

// Stops early when no mailbox can be chosen or the dialog is cancelled.
void ReceiveController::editProperties(int chosen)
{
    const std::optional<Mailbox> stored = mailboxToActOn(chosen);
    if (!stored)
        return;
    const int mailbox = static_cast<int>(stored->number);
    const MailboxSettings settings = ReadMailboxSettings(mailbox);
    QStringList otherNames;
    // Every other mailbox's name is passed to the dialog; the mailbox being edited is left out by
    // number.
    for (const Mailbox &other : m_session.mailboxes()) {
        if (other.number != mailbox)
            otherNames << other.postBoxName;
    }
    TMailboxPropertiesForm &form = propertiesForm();
    if (!form.Edit(*stored, settings, otherNames))
        return;
    const Mailbox edited = form.EditedMailbox();
    const MailboxSettings editedSettings = form.EditedSettings();
    // If the update or the settings store throws, the error is shown and the keychain is left as
    // it was.
    try {
        UpdateMailbox(edited);
        StoreMailboxSettings(mailbox, editedSettings);
    } catch (const std::exception &error) {
        Application->ShowException(error);
        return;
    }
    const QString oldLogin = LoginOf(*stored, settings);
    const QString newLogin = LoginOf(edited, editedSettings);
    // A typed password is written under the new login. For example, with login "a" changed to "b"
    // and a password typed, the password is stored under "b" and the entry for "a" is removed.
    if (!form.TypedPassword().isEmpty())
        m_session.vault().write(mailbox, newLogin, form.TypedPassword(), form.RememberPassword());
    if (oldLogin != newLogin)
        m_session.vault().remove(mailbox, oldLogin);
    m_reader.loadMailboxes();
}

void ReceiveController::deleteMailbox(int chosen)
{
    const std::optional<Mailbox> stored = mailboxToActOn(chosen);
    if (!stored)
        return;
    const int mailbox = static_cast<int>(stored->number);
    // A mailbox still in the queue but not current may be deleted; it is removed from the queue
    // below.
    if ((m_current && m_current->mailbox.number == mailbox)) {
        TMessageBoxRequest busy{QStringLiteral("Удалить ящик"),
                                QStringLiteral("Ящик «%1» сейчас получает почту. Остановите приём и повторите.")
                                    .arg(stored->postBoxName),
                                QMessageBox::Information, QMessageBox::Ok};
        Application->MessageBox(busy);
        return;
    }
    TMessageBoxRequest question{
        QStringLiteral("Удалить ящик"),
        QStringLiteral("Удалить ящик «%1»?\n\n«Да» — удалить ящик, письма остаются на диске.\n"
                       "«Нет» — удалить ящик вместе со всеми его письмами.\n«Отмена» — ничего не удалять.")
            .arg(stored->postBoxName),
        QMessageBox::Question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel};
    const QMessageBox::StandardButton answer = Application->MessageBox(question);
    // Only Yes and No go on; Cancel, or a box closed in any other way, deletes nothing.
    if (answer != QMessageBox::Yes && answer != QMessageBox::No)
        return;
    // Read before the entry is removed, because the login for the keychain entry comes from these
    // settings.
    const MailboxSettings settings = ReadMailboxSettings(mailbox);
    try {
        // If removing the entry fails, nothing else is touched.
        RemoveMailboxEntry(mailbox);
    } catch (const std::exception &error) {
        Application->ShowException(error);
        return;
    }
    m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), mailbox), m_queue.end());
    m_session.vault().remove(mailbox, LoginOf(*stored, settings));
    // The second argument is true only for "Нет", which also deletes the letters. A failure here
    // is only shown on the status bar, because the entry is already gone.
    const Mail::StoreError removed = m_session.store().removeMailbox(mailbox, answer == QMessageBox::No);
    if (!removed.ok())
        showStatus(removed.message());
    m_reader.loadMailboxes();
}

TMailboxPropertiesForm &ReceiveController::propertiesForm()
{
    // Created on first use and then kept for later edits.
    if (!m_propertiesForm)
        m_propertiesForm = std::make_unique<TMailboxPropertiesForm>();
    return *m_propertiesForm;
}
