#include "ui/SendController.h"

#include "mail/session/MailSession.h"
#include "ui/MailReader.h"
#include "ui/MainUnit.h"

SendController::SendController(TTeskMailerForm &form, Mail::MailSession &session,
                               MailReader &reader)
    : QObject(&form), m_form(form), m_session(session), m_reader(reader)
{
}

SendController::~SendController() = default;

void SendController::compose() {}
void SendController::reply() {}
void SendController::replyAll() {}
void SendController::forward() {}
void SendController::sendOutbox() {}
