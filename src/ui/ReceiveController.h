#pragma once

#include <QObject>

class TTeskMailerForm;
class MailReader;

namespace Mail {
class MailSession;
}

// Receiving mail and the mailboxes' settings: the receive and stop commands, the password and
// certificate questions, the properties dialog and the removal of a mailbox.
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

private:
    TTeskMailerForm &m_form;
    Mail::MailSession &m_session;
    MailReader &m_reader;
};
