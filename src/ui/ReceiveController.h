#pragma once

#include "mail/accounts/MailboxSettings.h"
#include "mail/net/MailError.h"

#include <QObject>
#include <QStringList>

#include <deque>
#include <memory>
#include <optional>

class TTeskMailerForm;
class MailReader;
class TMailboxPropertiesForm;

namespace Mail {
class MailSession;
class ReceiveJob;
}

// Receiving mail and the mailboxes' settings: the receive and stop commands, the password and
// certificate questions, the properties dialog and the removal of a mailbox.
// Mailboxes are received one after the other, so that a question about one never stands in
// front of another's receive; the window stays usable throughout. Errors are gathered and shown
// once, in one box, at the end of the receive: one line per mailbox.
class ReceiveController : public QObject
{
    Q_OBJECT

public:
    ReceiveController(TTeskMailerForm &form, Mail::MailSession &session, MailReader &reader);
    ~ReceiveController() override;

    void receiveAll();
    void receiveMailbox(int mailbox);
    void stop();
    void editProperties(int mailbox);
    void deleteMailbox(int mailbox);

    bool isReceiving() const { return m_current.has_value() || !m_queue.empty(); }
    // The reports of the last receive that ended, one per mailbox that failed.
    const QStringList &lastReports() const { return m_lastReports; }

signals:
    // A receive of one or more mailboxes has ended (finished, failed or stopped).
    void receiveFinished();

private:
    struct Current
    {
        Mailbox mailbox;
        MailboxSettings settings;
        QString login;
        QString password;
    };

    void enqueue(int mailbox);
    void startNext();
    void begin(int mailbox);
    void askPassword(const QString &problem);
    void startJob();
    void onProgress(int received, int total);
    void onJobFinished(const Mail::MailError &error);
    void askAboutCertificate(const Mail::MailError &error);
    void endMailbox(const QString &report = QString());
    void endReceive();
    void showStatus(const QString &text);
    QString mailboxLabel() const;
    // The mailbox a command acts on, as stored: the one chosen, or the only one when none is.
    std::optional<Mailbox> mailboxToActOn(int mailbox);

    TMailboxPropertiesForm &propertiesForm();

    TTeskMailerForm &m_form;
    Mail::MailSession &m_session;
    MailReader &m_reader;
    std::deque<int> m_queue;
    std::optional<Current> m_current;
    std::unique_ptr<Mail::ReceiveJob> m_job;
    bool m_stopping = false;
    bool m_waitingForIndex = false;
    bool m_indexReady = false;
    int m_receivedThisRun = 0;
    QStringList m_reports;
    QStringList m_lastReports;
    QString m_keychainNotice;
    std::unique_ptr<TMailboxPropertiesForm> m_propertiesForm;
};
