// Puts messages into a mailbox's "Исходящие" the way "Отправить" does (the message built, then
// Outbox::enqueue), for the end-to-end tests of sending. Runs with the program's data root.
//   outbox_fixture MAILBOX COUNT FROM TO     message n has the subject "Письмо n"
#include "mail/compose/MessageBuilder.h"
#include "mail/session/MailSession.h"
#include "mail/session/Outbox.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: outbox_fixture MAILBOX COUNT FROM TO\n");
        return 2;
    }
    const int mailbox = args.at(1).toInt();
    const int count = args.at(2).toInt();
    Mail::MailSession session;
    QEventLoop loop;
    QObject::connect(&session, &Mail::MailSession::indexReady, &loop, &QEventLoop::quit);
    QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
    if (!session.start().ok() || !session.store().ensureMailbox(mailbox).ok()) {
        std::fprintf(stderr, "outbox_fixture: the store did not open\n");
        return 1;
    }
    if (session.isIndexing())
        loop.exec();
    Mail::Outbox outbox(session.store());
    Mail::BuildOptions options;
    options.crlf = false;   // as the program stores it
    for (int n = 1; n <= count; ++n) {
        Mail::OutgoingMessage message;
        message.from = {QStringLiteral("Иван Петров"), args.at(3)};
        message.to = {{QString(), args.at(4)}};
        message.subject = QStringLiteral("Письмо %1").arg(n);
        message.text = QStringLiteral("Текст письма %1.\n").arg(n);
        const Mail::BuiltMessage built = Mail::MessageBuilder(options).build(message);
        if (built.error || !outbox.enqueue(mailbox, built.data, built.envelope).ok()) {
            std::fprintf(stderr, "outbox_fixture: message %d not queued\n", n);
            return 1;
        }
    }
    return 0;
}
