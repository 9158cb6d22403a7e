/*
 * Sends mail through an outbox kept in the message store, and opens compose windows for new
 * letters, replies and forwards. A typed message is built, put in the outbox, and queued per
 * mailbox. For each mailbox, at most one SendJob runs or one question waits. m_queued holds
 * message ids not yet started; m_awaitingAnswer holds ids whose mailbox is waiting for a password
 * or certificate answer; m_jobs holds the running jobs. A round lasts from the first message
 * queued while idle until everything drains; its counts feed the status bar and sendingFinished.
 */
#include "ui/SendController.h"

#include "mail/compose/HeaderEncoder.h"
#include "mail/compose/OriginalMessage.h"
#include "mail/compose/ReplyBuilder.h"
#include "mail/mime/MessageParser.h"
#include "mail/session/MailSession.h"
#include "mail/session/Outbox.h"
#include "mail/session/ReceiveJob.h"
#include "mail/session/SendJob.h"
#include "mail/store/MaildirFlags.h"
#include "platform/kernel/TApplication.h"
#include "ui/ComposeUnit.h"
#include "ui/MailReader.h"
#include "ui/MailStatus.h"
#include "ui/MailboxQuestions.h"
#include "ui/MainUnit.h"

#include <QCoreApplication>

namespace {

// "письма" after 1, 21, ...; "писем" after any other number (genitive, "отправка N писем").
QString LettersGenitive(int count)
{
    // Worked cases: 21 gives "письма"; 11 gives "писем" because count % 100 is 11; 5 gives
    // "писем".
    return count % 10 == 1 && count % 100 != 11 ? QStringLiteral("письма") : QStringLiteral("писем");
}

Mail::OutgoingAddress ToOutgoing(const Mail::Address &address)
{
    return {address.name, address.address};
}

QList<Mail::OutgoingAddress> ToOutgoing(const Mail::AddressList &addresses)
{
    QList<Mail::OutgoingAddress> out;
    for (const Mail::Address &address : addresses)
        out.append(ToOutgoing(address));
    return out;
}

Mail::OriginalMessage OriginalOf(const Mail::ParsedMessage &parsed)
{
    Mail::OriginalMessage original;
    original.from = ToOutgoing(parsed.from);
    original.replyTo = ToOutgoing(parsed.replyTo);
    original.to = ToOutgoing(parsed.to);
    original.cc = ToOutgoing(parsed.cc);
    original.subject = parsed.subject;
    original.date = parsed.date;
    // The message id and the references are byte arrays in the parsed message and are turned into
    // strings as UTF-8.
    original.messageId = QString::fromUtf8(parsed.messageId);
    for (const QByteArray &reference : parsed.references)
        original.references.append(QString::fromUtf8(reference));
    original.text = parsed.text;
    return original;
}

// These two errors lead to a question for the user instead of counting as failures.
bool NeedsQuestion(const Mail::MailError &error)
{
    return error.code == Mail::ErrorCode::AuthFailed || error.code == Mail::ErrorCode::CertificateUntrusted;
}

} // namespace

SendController::SendController(TTeskMailerForm &form, Mail::MailSession &session,
                               MailReader &reader)
    : QObject(&form), m_form(form), m_session(session), m_reader(reader),
      m_outbox(std::make_unique<Mail::Outbox>(session.store()))
{
    // A rebuilt index has lost the outbox's reasons; the journal tells them again.
    connect(&m_session, &Mail::MailSession::indexReady, this, &SendController::recoverOutboxes);
}

SendController::~SendController()
{
    // Each job is disconnected before it is cancelled, so none of its signals reaches this
    // controller while it is being destroyed.
    for (Mail::SendJob *job : std::as_const(m_jobs)) {
        job->disconnect(this);
        job->cancel();
        delete job;
    }
    // Windows already destroyed give a null pointer here, and deleting null does nothing.
    for (const QPointer<TComposeForm> &window : std::as_const(m_windows))
        delete window.data();
}

QList<TComposeForm *> SendController::composeWindows() const
{
    QList<TComposeForm *> open;
    for (const QPointer<TComposeForm> &window : m_windows) {
        // Windows that were destroyed or hidden are left out.
        if (window && window->isVisible())
            open.append(window.data());
    }
    return open;
}

std::optional<Mailbox> SendController::mailboxFor(qint64 number) const
{
    return m_session.mailbox(number);
}

Mail::OutgoingAddress SendController::senderOf(const Mailbox &mailbox)
{
    // Both name and address are trimmed; the address becomes the From of every message sent or
    // drafted from the mailbox.
    return {mailbox.nickName.trimmed(), mailbox.eMailName.trimmed()};
}

std::optional<Mail::SmtpSettings> SendController::smtpSettingsFor(const Mailbox &mailbox,
                                                                  const MailboxSettings &settings)
{
    const std::optional<Mail::Endpoint> endpoint =
        ResolveEndpoint(mailbox.smtpServer.trimmed(), settings.smtpSecurity, MailProtocol::Smtp);
    // nullopt when the SMTP server text does not resolve. The password is not set here; runJob
    // adds it.
    if (!endpoint)
        return std::nullopt;
    Mail::SmtpSettings smtp;
    smtp.endpoint = *endpoint;
    smtp.user = LoginOf(mailbox, settings).trimmed();
    smtp.trustedFingerprint = settings.trustedCertificate;
    // The same authorities as receiving trusts (an administrator's or a test's own).
    smtp.extraCaCertificates = Mail::ReceiveJob::extraCaCertificates();
    return smtp;
}

Mail::BuildOptions SendController::buildOptions() const
{
    Mail::BuildOptions options;
    options.programName = Application->Title();
    options.programVersion = QCoreApplication::applicationVersion();
    // Stored in the Maildir with plain line ends; the session puts CRLF on the wire.
    options.crlf = false;
    return options;
}

// --- windows --------------------------------------------------------------------------------

TComposeForm *SendController::openWindow(qint64 mailbox)
{
    // The window has no parent; m_windows tracks it, and the destructor deletes those still alive.
    auto *window = new TComposeForm();
    window->SetMailboxes(m_session.mailboxes(), mailbox);
    window->OnSend = [this](TComposeForm &sender) { sendFromWindow(sender); };
    window->OnSaveDraft = [this](TComposeForm &sender) { return saveDraft(sender); };
    // Entries for destroyed windows are pruned on each open, so the list does not keep growing.
    m_windows.removeAll(nullptr);
    m_windows.append(window);
    return window;
}

void SendController::compose()
{
    TComposeForm *window = openWindow(m_reader.selectedMailbox());
    window->Show();
    window->edTo->setFocus();
}

void SendController::reply() { answer(Answer::Reply); }
void SendController::replyAll() { answer(Answer::ReplyAll); }
void SendController::forward() { answer(Answer::Forward); }

void SendController::answer(Answer kind)
{
    // Replies and forwards act on the message shown in the reader.
    const std::optional<qint64> shown = m_reader.shownMessageId();
    if (!shown) {
        showStatus(QStringLiteral("Выберите письмо."));
        return;
    }
    const Mail::StoreResult<QByteArray> raw = m_session.store().readMessage(*shown);
    if (!raw.ok()) {
        Application->MessageBox({Application->Title(), raw.error.message(), QMessageBox::Warning,
                                 QMessageBox::Ok});
        return;
    }
    const qint64 mailboxNumber = m_reader.selectedMailbox();
    const std::optional<Mailbox> mailbox = mailboxFor(mailboxNumber);
    // With no mailbox selected, the builder gets an empty sender address.
    const Mail::OutgoingAddress self = mailbox ? senderOf(*mailbox) : Mail::OutgoingAddress();
    const Mail::MessageParser parser(raw.value);
    const Mail::OriginalMessage original = OriginalOf(parser.message());

    Mail::OutgoingMessage draft;
    if (kind == Answer::Forward) {
        QList<Mail::OutgoingAttachment> attachments;
        // Unnamed attachments are numbered from 1; the attachment at index 0 becomes "вложение-1".
        for (const Mail::AttachmentInfo &info : parser.message().attachments)
            attachments.append(Mail::OutgoingAttachment::fromData(
                parser.attachmentData(info.index),
                info.name.isEmpty() ? QStringLiteral("вложение-%1").arg(info.index + 1) : info.name,
                info.mimeType));
        draft = Mail::ReplyBuilder::forward(original, self, attachments);
    } else {
        draft = kind == Answer::Reply ? Mail::ReplyBuilder::reply(original, self)
                                      : Mail::ReplyBuilder::replyAll(original, self);
    }
    TComposeForm *window = openWindow(mailboxNumber);
    window->Fill(draft);
    // Only replies record the original, so sending them marks it as replied in sendFromWindow.
    if (kind != Answer::Forward)
        window->SetAnsweredMessage(*shown);
    window->Show();
    // A reply is addressed already: the user starts in the text, above the quote.
    if (kind == Answer::Forward)
        window->edTo->setFocus();
    else
        window->meText->setFocus();
}

// --- sending and drafts ---------------------------------------------------------------------

void SendController::sendFromWindow(TComposeForm &window)
{
    // When the window gives no message, nothing is sent and the window stays open.
    std::optional<Mail::OutgoingMessage> message = window.TypedMessage();
    if (!message)
        return;
    const std::optional<Mailbox> mailbox = mailboxFor(window.SelectedMailbox());
    if (!mailbox) {
        window.ShowProblem(window.cbFrom, QStringLiteral("Выберите ящик, из которого отправить письмо."));
        return;
    }
    // The sender always comes from the chosen mailbox, replacing whatever the message held.
    message->from = senderOf(*mailbox);
    const Mail::BuiltMessage built = Mail::MessageBuilder(buildOptions()).build(*message);
    if (built.error) {
        window.ShowProblem(nullptr, built.error.text);
        return;
    }
    const int number = int(mailbox->number);
    // The message is stored in the outbox before any network work, so a failed send leaves it
    // there to retry.
    const Mail::StoreResult<qint64> queued = m_outbox->enqueue(number, built.data, built.envelope);
    if (!queued.ok()) {
        window.ShowProblem(nullptr, QStringLiteral("Письмо не сохранено в «Исходящие»: ") +
                                        queued.error.message());
        return;
    }
    // The original is marked as replied only once the reply is safely in the outbox.
    if (window.AnsweredMessage())
        m_session.store().setReplied(*window.AnsweredMessage());
    // The draft is removed only after the message was queued, so a failure above keeps it.
    removeDraft(window);
    window.CloseAfterDone();
    // Queued as a batch of one for this mailbox; queue decides whether it starts now or joins a
    // waiting batch.
    queue(number, {queued.value});

}

bool SendController::saveDraft(TComposeForm &window)
{
    const std::optional<Mailbox> mailbox = mailboxFor(window.SelectedMailbox());
    if (!mailbox) {
        window.ShowProblem(window.cbFrom, QStringLiteral("Выберите ящик для черновика."));
        return false;
    }
    Mail::OutgoingMessage message = window.DraftMessage();
    message.from = senderOf(*mailbox);
    // The real hidden copies are kept aside, and the sender stands in for them while the message
    // is built.
    const QList<Mail::OutgoingAddress> bcc = message.bcc;
    // A draft may have nobody to send to yet; the builder needs someone in the envelope, and
    // the hidden copy never reaches the headers.
    message.bcc = {message.from};
    Mail::BuiltMessage built = Mail::MessageBuilder(buildOptions()).build(message);
    if (built.error) {
        window.ShowProblem(nullptr, QStringLiteral("Черновик не сохранён: ") + built.error.text);
        return false;
    }
    // The hidden copies are shown to the user only; a draft keeps them as a header.
    if (!bcc.isEmpty())
        built.data.prepend("Bcc:" + Mail::HeaderEncoder::addressList("Bcc", bcc));
    const Mail::StoreResult<qint64> saved = m_session.store().deliver(
        int(mailbox->number), Mail::Folder::Drafts, built.data,
        Mail::MaildirFlags().with(Mail::MaildirFlags::Draft).with(Mail::MaildirFlags::Seen));
    // On failure the earlier draft is left in place, because it is removed only after the new one
    // is stored.
    if (!saved.ok()) {
        window.ShowProblem(nullptr, QStringLiteral("Черновик не сохранён: ") + saved.error.message());
        return false;
    }
    // Each save replaces the previous draft of this window with the new one.
    removeDraft(window);
    window.SetDraftId(saved.value);
    showStatus(QStringLiteral("Черновик сохранён."));
    return true;
}

void SendController::removeDraft(TComposeForm &window)
{
    // Removes the stored draft for good, not into a trash folder.
    if (window.DraftId())
        m_session.store().removeForGood(*window.DraftId());
    window.SetDraftId(std::nullopt);
}

void SendController::recoverOutboxes()
{
    for (const Mailbox &mailbox : m_session.mailboxes())
        m_outbox->recover(int(mailbox.number));
}

void SendController::sendOutbox()
{
    QHash<int, QList<qint64>> plain;
    QHash<int, QList<qint64>> interrupted;
    int interruptedCount = 0;
    for (const Mailbox &mailbox : m_session.mailboxes()) {
        const int number = int(mailbox.number);
        // Recovered first, so the list below also holds entries whose send was cut short.
        m_outbox->recover(number);
        const auto waiting = m_outbox->waiting(number);
        for (const Mail::Outbox::Entry &entry : waiting.value) {
            // Ids already in this mailbox's running job are skipped. Ids waiting on an answer are
            // not skipped here, but queue will not add them twice.
            if (m_jobs.contains(number) && m_jobs.value(number)->ids().contains(entry.id))
                continue;
            if (entry.interrupted) {
                interrupted[number].append(entry.id);
                ++interruptedCount;
            } else {
                plain[number].append(entry.id);
            }
        }
    }
    // One question covers every mailbox. For example, 2 interrupted messages give "Отправка 2
    // писем" with "их"; if the answer is "Нет", they stay in the outbox.
    if (interruptedCount > 0) {
        const QMessageBox::StandardButton again = Application->MessageBox(
            {Application->Title(),
             QStringLiteral("Отправка %1 %2 была прервана, и сервер, возможно, уже получил %3. "
                            "Отправить ещё раз?\n\n«Да» — отправить снова, «Нет» — оставить "
                            "в «Исходящих».")
                 .arg(interruptedCount)
                 .arg(LettersGenitive(interruptedCount),
                      interruptedCount == 1 ? QStringLiteral("его") : QStringLiteral("их")),
             QMessageBox::Question, QMessageBox::Yes | QMessageBox::No});
        if (again == QMessageBox::Yes) {
            for (auto it = interrupted.cbegin(); it != interrupted.cend(); ++it)
                plain[it.key()].append(it.value());
        }
    }
    if (plain.isEmpty()) {
        showStatus(QStringLiteral("В «Исходящих» нет писем для отправки."));
        return;
    }
    for (auto it = plain.cbegin(); it != plain.cend(); ++it)
        queue(it.key(), it.value());
}

void SendController::queue(int mailbox, const QList<qint64> &ids)
{
    if (isIdle()) {
        // A new round starts only when nothing is running, waiting or queued; otherwise the counts
        // grow.
        m_roundTotal = m_roundSent = m_roundFailed = 0;
        m_lastError.clear();
    }
    m_roundTotal += ids.size();
    // A message sent while its mailbox waits for the user's answer goes with that answer: the
    // question is asked once.
    QList<qint64> &waiting = m_awaitingAnswer.contains(mailbox) ? m_awaitingAnswer[mailbox] : m_queued[mailbox];
    for (const qint64 id : ids) {
        if (!waiting.contains(id))
            waiting.append(id);
    }
    showProgress();
    startNext(mailbox);
}

bool SendController::isIdle() const
{
    return m_jobs.isEmpty() && m_awaitingAnswer.isEmpty() && m_queued.isEmpty();
}

void SendController::startNext(int mailbox)
{
    // One job or one question per mailbox; later ids wait in m_queued until onJobFinished calls
    // this again.
    if (m_jobs.contains(mailbox) || m_awaitingAnswer.contains(mailbox))
        return;
    // take removes the mailbox's whole batch, so it is sent as a single job.
    const QList<qint64> ids = m_queued.take(mailbox);
    if (ids.isEmpty())
        return;
    askPassword(mailbox, ids, QString(), QString());
}

void SendController::askPassword(int mailbox, const QList<qint64> &ids, const QString &refusedPassword,
                                 const QString &problem)
{
    const std::optional<Mailbox> box = mailboxFor(mailbox);
    if (!box) {
        // The mailbox no longer exists, so its messages are marked as failed and stay in the
        // outbox.
        failWithoutSending(ids, QStringLiteral("Ящик удалён."));
        return;
    }
    // Inserted before the question, so anything queued meanwhile joins this batch.
    m_awaitingAnswer.insert(mailbox, ids);
    const auto answered = [this, mailbox](const std::optional<MailboxQuestions::Credentials> &answer) {
        // The list is taken at answer time, including ids that joined while the question was open.
        const QList<qint64> waiting = m_awaitingAnswer.take(mailbox);
        if (!answer) {
            failWithoutSending(waiting, QStringLiteral("Пароль не введён: письмо осталось в «Исходящих»."));
            return;
        }
        runJob(mailbox, waiting, answer->password);
    };
    const QString login = LoginOf(*box, ReadMailboxSettings(mailbox));
    MailboxQuestions &questions = MailboxQuestions::of(m_session);
    if (problem.isEmpty())
        questions.requestPassword(*box, login, this, answered);
    else
        questions.requestNewPassword(*box, login, refusedPassword, problem, this, answered);
}

void SendController::askAboutCertificate(int mailbox, const QList<qint64> &ids, const QString &password,
                                         const Mail::MailError &error)
{
    const std::optional<Mailbox> box = mailboxFor(mailbox);
    const std::optional<Mail::SmtpSettings> settings =
        box ? smtpSettingsFor(*box, ReadMailboxSettings(mailbox)) : std::nullopt;
    // When the mailbox is gone or its server does not resolve, the original error becomes the
    // failure.
    if (!settings) {
        failWithoutSending(ids, error.text);
        return;
    }
    m_awaitingAnswer.insert(mailbox, ids);
    MailboxQuestions::of(m_session).requestTrust(
        *box, settings->endpoint.host, error.certificate, this,
        [this, mailbox, password, error](MailboxQuestions::Trust trust, const QString &problem) {
            const QList<qint64> waiting = m_awaitingAnswer.take(mailbox);
            switch (trust) {
            case MailboxQuestions::Trust::Trusted:
                // The same password is reused. runJob reads the settings again, so a fingerprint
                // that MailboxQuestions stored is picked up.
                runJob(mailbox, waiting, password);
                return;
            case MailboxQuestions::Trust::Declined:
                failWithoutSending(waiting, error.text + QStringLiteral(". Сертификат не принят: письмо "
                                                                         "осталось в «Исходящих»."));
                return;
            case MailboxQuestions::Trust::NotStored:
                failWithoutSending(waiting, problem);
                return;
            }
        });
}

void SendController::runJob(int mailbox, const QList<qint64> &ids, const QString &password)
{
    const std::optional<Mailbox> box = mailboxFor(mailbox);
    if (!box) {
        failWithoutSending(ids, QStringLiteral("Ящик удалён."));
        return;
    }
    std::optional<Mail::SmtpSettings> settings = smtpSettingsFor(*box, ReadMailboxSettings(mailbox));
    if (!settings) {
        failWithoutSending(ids, QStringLiteral("SMTP сервер указан неверно: «%1». Исправьте его в свойствах ящика.")
                                    .arg(box->smtpServer));
        return;
    }
    settings->password = password;
    // The job is parented to this controller; m_jobs holds it by mailbox until it finishes.
    auto *job = new Mail::SendJob(m_session.store(), *m_outbox, mailbox, ids, *settings, this);
    m_jobs.insert(mailbox, job);
    connect(job, &Mail::SendJob::messageSent, this, [this] {
        // Only messages sent within the current round are counted.
        ++m_roundSent;
        showProgress();
    });
    connect(job, &Mail::SendJob::messageFailed, this, [this](qint64, const Mail::MailError &error) {
        // These are asked about first; the answer decides whether the messages failed.
        if (NeedsQuestion(error))
            return;
        ++m_roundFailed;
        m_lastError = error.text;
        showProgress();
    });
    connect(job, &Mail::SendJob::finished, this,
            [this, job, password](const Mail::MailError &error) { onJobFinished(job, password, error); });
    job->start();
}

void SendController::failWithoutSending(const QList<qint64> &ids, const QString &reason)
{
    // Each id gets the reason in the store, so the outbox shows why it did not go.
    for (const qint64 id : ids)
        m_session.store().setSendError(id, reason);
    m_roundFailed += ids.size();
    m_lastError = reason;
    showProgress();
    // Called from answer callbacks too, so a round that ends with a declined question still
    // signals its end.
    if (isIdle())
        emit sendingFinished();
}

void SendController::onJobFinished(Mail::SendJob *job, const QString &password, const Mail::MailError &error)
{
    const int mailbox = job->mailbox();
    const QList<qint64> ids = job->ids();
    // Removed before anything else, so startNext and isIdle below treat the mailbox as free.
    m_jobs.remove(mailbox);
    // Deferred deletion, because this runs from the job's own finished signal.
    job->deleteLater();
    if (NeedsQuestion(error)) {
        // Refused at login or at the handshake: nothing went, every message of the job waits
        // for the user's answer (with any queued for the mailbox meanwhile).
        QList<qint64> waiting = ids;
        // Ids queued while the job ran join the same question, so it is asked once.
        for (const qint64 id : m_queued.take(mailbox)) {
            if (!waiting.contains(id))
                waiting.append(id);
        }
        if (error.code == Mail::ErrorCode::AuthFailed)
            askPassword(mailbox, waiting, password,
                        QStringLiteral("Сервер не принял пароль.") +
                            (error.serverText.isEmpty() ? QString()
                                                        : QStringLiteral(" Ответ сервера: %1").arg(error.serverText)));
        else
            askAboutCertificate(mailbox, waiting, password, error);
        showProgress();
        return;
    }
    // Failures of single messages were already counted through messageFailed; this keeps the job's
    // own error text for the status line.
    if (error)
        m_lastError = error.text;
    // Starts any batch that was queued for this mailbox while its job ran.
    startNext(mailbox);
    showProgress();
    if (isIdle())
        emit sendingFinished();
}

void SendController::showProgress()
{
    if (!isIdle()) {
        // For example, "Отправлено 2 из 5" while the round runs. When it ends with a failure, the
        // line reads "Отправлено 4 из 5. Не отправлено: " followed by the last error text.
        showStatus(QStringLiteral("Отправлено %1 из %2").arg(m_roundSent).arg(m_roundTotal));
        return;
    }
    if (m_roundFailed == 0)
        showStatus(QStringLiteral("Отправлено писем: %1").arg(m_roundSent));
    else
        showStatus(QStringLiteral("Отправлено %1 из %2. Не отправлено: %3")
                       .arg(m_roundSent)
                       .arg(m_roundTotal)
                       .arg(m_lastError));
}

void SendController::showStatus(const QString &text)
{
    ShowMailStatus(*m_form.StatusBar1, text);
}
