#include "ui/MailboxQuestions.h"

#include "mail/accounts/MailboxSettings.h"
#include "mail/secrets/PasswordVault.h"
#include "mail/session/MailSession.h"
#include "ui/CertificateUnit.h"
#include "ui/PasswordUnit.h"

#include <QMetaObject>

MailboxQuestions::MailboxQuestions(Mail::PasswordVault &vault, QObject *parent)
    : QObject(parent), m_vault(vault)
{
    connect(&m_vault, &Mail::PasswordVault::passwordRead, this, &MailboxQuestions::onPasswordRead);
}

MailboxQuestions::~MailboxQuestions() = default;

MailboxQuestions &MailboxQuestions::of(Mail::MailSession &session)
{
    // A child of the session: whoever holds the session reaches the same questions, and they
    // go with it.
    auto *questions = session.findChild<MailboxQuestions *>(QString(), Qt::FindDirectChildrenOnly);
    if (!questions)
        questions = new MailboxQuestions(session.vault(), &session);
    return *questions;
}

MailboxQuestions::Question *MailboxQuestions::findPassword(qint64 mailbox, const QString &login)
{
    for (Question &question : m_questions) {
        if (question.kind == Kind::Password && question.mailbox.number == mailbox && question.login == login)
            return &question;
    }
    return nullptr;
}

MailboxQuestions::Question *MailboxQuestions::findCertificate(qint64 mailbox, const QString &fingerprint)
{
    for (Question &question : m_questions) {
        if (question.kind == Kind::Certificate && question.mailbox.number == mailbox &&
            Mail::CertificateInfo::sameFingerprint(question.certificate.sha256Fingerprint, fingerprint))
            return &question;
    }
    return nullptr;
}

void MailboxQuestions::join(Question &question, QObject *context, PasswordAnswer password,
                            TrustAnswer trust)
{
    question.waiters.push_back({context, std::move(password), std::move(trust)});
}

void MailboxQuestions::requestPassword(const Mailbox &mailbox, const QString &login, QObject *context,
                                       PasswordAnswer answer)
{
    if (Question *pending = findPassword(mailbox.number, login)) {
        join(*pending, context, std::move(answer), {});
        return;
    }
    Question question;
    question.mailbox = mailbox;
    question.login = login;
    question.waiters.push_back({context, std::move(answer), {}});
    startPassword(std::move(question));
}

void MailboxQuestions::requestNewPassword(const Mailbox &mailbox, const QString &login,
                                          const QString &refusedPassword, const QString &problem,
                                          QObject *context, PasswordAnswer answer)
{
    if (Question *pending = findPassword(mailbox.number, login)) {
        // A question for the login is under way already: its answer is newer than the refused
        // password. Only a plain read still to come might bring the refused one back.
        if (pending->readingVault && pending->refusedPassword.isEmpty()) {
            pending->refusedPassword = refusedPassword;
            pending->problem = problem;
        }
        join(*pending, context, std::move(answer), {});
        return;
    }
    Question question;
    question.mailbox = mailbox;
    question.login = login;
    question.refusedPassword = refusedPassword;
    question.problem = problem;
    question.waiters.push_back({context, std::move(answer), {}});
    startPassword(std::move(question));
}

void MailboxQuestions::startPassword(Question question)
{
    // The vault first even after a refusal: another job's question may have brought a newer
    // password, which is then used without asking.
    question.readingVault = true;
    const int number = static_cast<int>(question.mailbox.number);
    const QString login = question.login;
    m_questions.push_back(std::move(question));
    m_vault.read(number, login);
}

void MailboxQuestions::onPasswordRead(int mailbox, const QString &login, const QString &password,
                                      bool found)
{
    // The vault answers every reader; a question reads once.
    for (auto it = m_questions.begin(); it != m_questions.end(); ++it) {
        if (it->kind != Kind::Password || !it->readingVault || it->mailbox.number != mailbox || it->login != login)
            continue;
        it->readingVault = false;
        const bool usable = found && !password.isEmpty() &&
                            (it->refusedPassword.isEmpty() || password != it->refusedPassword);
        if (!usable) {
            enqueue(it);
            return;
        }
        const Question answered = std::move(*it);
        m_questions.erase(it);
        answerPassword(answered, Credentials{login, password});
        return;
    }
}

void MailboxQuestions::requestTrust(const Mailbox &mailbox, const QString &host,
                                    const Mail::CertificateInfo &certificate, QObject *context,
                                    TrustAnswer answer)
{
    if (Question *pending = findCertificate(mailbox.number, certificate.sha256Fingerprint)) {
        join(*pending, context, {}, std::move(answer));
        return;
    }
    Question question;
    question.kind = Kind::Certificate;
    question.mailbox = mailbox;
    question.host = host;
    question.certificate = certificate;
    question.waiters.push_back({context, {}, std::move(answer)});
    m_questions.push_back(std::move(question));
    enqueue(std::prev(m_questions.end()));
}

void MailboxQuestions::enqueue(QuestionList::iterator question)
{
    m_queue.push_back(question);
    showNextLater();
}

void MailboxQuestions::showNextLater()
{
    if (m_showing || m_showScheduled || m_queue.empty())
        return;
    m_showScheduled = true;
    // Out of the signal or call that brought us here: the question runs a loop of its own.
    QMetaObject::invokeMethod(this, [this] {
        m_showScheduled = false;
        showNext();
    }, Qt::QueuedConnection);
}

void MailboxQuestions::showNext()
{
    if (m_showing || m_queue.empty())
        return;
    const QuestionList::iterator current = m_queue.front();
    m_showing = true;
    emit questionShown();
    std::optional<Credentials> credentials;
    std::pair<Trust, QString> trust{Trust::Declined, QString()};
    if (current->kind == Kind::Password)
        credentials = askPassword(*current);
    else
        trust = askTrust(*current);
    // Out of the list before anyone hears the answer: a job that asks again at once starts a
    // question of its own instead of joining this finished one.
    m_showing = false;
    m_queue.pop_front();
    const Question answered = std::move(*current);
    m_questions.erase(current);
    if (answered.kind == Kind::Password)
        answerPassword(answered, credentials);
    else
        answerTrust(answered, trust.first, trust.second);
    showNextLater();
}

std::optional<MailboxQuestions::Credentials> MailboxQuestions::askPassword(const Question &question)
{
    TPasswordForm &form = passwordForm();
    const int number = static_cast<int>(question.mailbox.number);
    if (!form.Ask(question.mailbox.postBoxName, question.login, question.problem)) {
        // A password the server refused is not tried again by the next job.
        if (!question.problem.isEmpty())
            m_vault.remove(number, question.login);
        return std::nullopt;
    }
    // Kept at once, so that the keychain has the whole job to answer before the program may
    // end; a refused one is replaced by the next answer or removed.
    m_vault.write(number, question.login, form.Password(), form.Remember());
    return Credentials{question.login, form.Password()};
}

std::pair<MailboxQuestions::Trust, QString> MailboxQuestions::askTrust(const Question &question)
{
    if (!certificateForm().Ask(question.mailbox.postBoxName, question.host, question.certificate))
        return {Trust::Declined, QString()};
    try {
        // Only this value: the user may have changed others meanwhile.
        MailboxSettings stored = ReadMailboxSettings(question.mailbox.number);
        stored.trustedCertificate = question.certificate.sha256Fingerprint;
        StoreMailboxSettings(question.mailbox.number, stored);
    } catch (const std::exception &failure) {
        return {Trust::NotStored, QStringLiteral("Не удалось сохранить доверие к сертификату: %1")
                                      .arg(QString::fromUtf8(failure.what()))};
    }
    return {Trust::Trusted, QString()};
}

void MailboxQuestions::answerPassword(const Question &question, const std::optional<Credentials> &answer)
{
    for (const Waiter &waiter : question.waiters) {
        if (waiter.context && waiter.password)
            waiter.password(answer);
    }
}

void MailboxQuestions::answerTrust(const Question &question, Trust trust, const QString &problem)
{
    for (const Waiter &waiter : question.waiters) {
        if (waiter.context && waiter.trust)
            waiter.trust(trust, problem);
    }
}

TPasswordForm &MailboxQuestions::passwordForm()
{
    if (!m_passwordForm)
        m_passwordForm = std::make_unique<TPasswordForm>();
    return *m_passwordForm;
}

TCertificateForm &MailboxQuestions::certificateForm()
{
    if (!m_certificateForm)
        m_certificateForm = std::make_unique<TCertificateForm>();
    return *m_certificateForm;
}
