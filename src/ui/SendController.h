#pragma once

#include <QObject>

class TTeskMailerForm;
class MailReader;

namespace Mail {
class MailSession;
}

// Writing and sending: the compose windows, replies and forwards, and the outbox.
class SendController : public QObject
{
    Q_OBJECT

public:
    SendController(TTeskMailerForm &form, Mail::MailSession &session, MailReader &reader);
    ~SendController() override;

    void compose();
    void reply();
    void replyAll();
    void forward();
    void sendOutbox();

private:
    TTeskMailerForm &m_form;
    Mail::MailSession &m_session;
    MailReader &m_reader;
};
