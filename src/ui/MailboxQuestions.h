#pragma once

#include "mail/accounts/MailboxStore.h"
#include "mail/net/CertificateInfo.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class TPasswordForm;
class TCertificateForm;

namespace Mail {
class MailSession;
class PasswordVault;
}

// What a mail job may have to ask the user about a mailbox: its password (the keychain's copy
// when there is one) and whether to trust a server certificate that failed verification.
// Receiving and sending share the session's one instance: the user sees one question at a time,
// and a question several jobs wait on (two windows sending from one mailbox) is asked once.
// Every answer comes later, from the event loop, never from inside the call that asked, and
// only while the asker's `context` object still exists.
class MailboxQuestions : public QObject
{
    Q_OBJECT

public:
    struct Credentials
    {
        QString login;
        QString password;
    };
    // Nothing when the user cancelled the question.
    using PasswordAnswer = std::function<void(const std::optional<Credentials> &)>;

    enum class Trust { Trusted, Declined, NotStored };
    // `problem` says why the trust could not be kept (NotStored).
    using TrustAnswer = std::function<void(Trust, const QString &problem)>;

    explicit MailboxQuestions(Mail::PasswordVault &vault, QObject *parent = nullptr);
    ~MailboxQuestions() override;

    // The session's instance, made on first use and owned by the session.
    static MailboxQuestions &of(Mail::MailSession &session);

    // The password of the login: the keychain's, else the user's answer, which the keychain then
    // keeps as the user chose.
    void requestPassword(const Mailbox &mailbox, const QString &login, QObject *context,
                         PasswordAnswer answer);
    // After the server refused `refusedPassword`: asks again showing `problem` (why), unless a
    // newer password is known by now (another job's question got it). Cancelling forgets the
    // refused password, so that the next job asks instead of trying it again.
    void requestNewPassword(const Mailbox &mailbox, const QString &login,
                            const QString &refusedPassword, const QString &problem,
                            QObject *context, PasswordAnswer answer);
    // The certificate question; "Доверять" keeps the fingerprint as the mailbox's trusted
    // certificate before the answer comes.
    void requestTrust(const Mailbox &mailbox, const QString &host,
                      const Mail::CertificateInfo &certificate, QObject *context,
                      TrustAnswer answer);

    // A question is on the screen.
    bool isAsking() const { return m_showing; }
    // The questions' windows (the tests answer them).
    TPasswordForm &passwordForm();
    TCertificateForm &certificateForm();

signals:
    // A question is about to be shown.
    void questionShown();

private:
    enum class Kind { Password, Certificate };
    struct Waiter
    {
        QPointer<QObject> context;
        PasswordAnswer password;
        TrustAnswer trust;
    };
    struct Question
    {
        Kind kind = Kind::Password;
        Mailbox mailbox;
        QString login;
        QString refusedPassword;
        QString problem;
        bool readingVault = false;
        QString host;
        Mail::CertificateInfo certificate;
        std::vector<Waiter> waiters;
    };
    using QuestionList = std::list<Question>;

    Question *findPassword(qint64 mailbox, const QString &login);
    Question *findCertificate(qint64 mailbox, const QString &fingerprint);
    void join(Question &question, QObject *context, PasswordAnswer password, TrustAnswer trust);
    void startPassword(Question question);
    void onPasswordRead(int mailbox, const QString &login, const QString &password, bool found);
    void enqueue(QuestionList::iterator question);
    void showNextLater();
    void showNext();
    std::optional<Credentials> askPassword(const Question &question);
    std::pair<Trust, QString> askTrust(const Question &question);
    static void answerPassword(const Question &question, const std::optional<Credentials> &answer);
    static void answerTrust(const Question &question, Trust trust, const QString &problem);

    Mail::PasswordVault &m_vault;
    QuestionList m_questions;               // every question not answered yet
    std::deque<QuestionList::iterator> m_queue;  // those waiting to be shown, in order
    bool m_showing = false;
    bool m_showScheduled = false;
    std::unique_ptr<TPasswordForm> m_passwordForm;
    std::unique_ptr<TCertificateForm> m_certificateForm;
};
