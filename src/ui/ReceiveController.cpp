#include "ui/ReceiveController.h"

#include "mail/session/MailSession.h"
#include "ui/MailReader.h"
#include "ui/MainUnit.h"

ReceiveController::ReceiveController(TTeskMailerForm &form, Mail::MailSession &session,
                                     MailReader &reader)
    : QObject(&form), m_form(form), m_session(session), m_reader(reader)
{
}

ReceiveController::~ReceiveController() = default;

void ReceiveController::receiveAll() {}
void ReceiveController::receiveMailbox(int) {}
void ReceiveController::stop() {}
void ReceiveController::editProperties(int) {}
void ReceiveController::deleteMailbox(int) {}
