// A misbehaving POP3 server for the end-to-end tests, one behaviour a run, on 127.0.0.1:
//   tesk_hostile_pop3 MODE
// prints its port on stdout, then serves until it is killed (or after ten minutes):
//   endless-line     a greeting that never ends
//   garbage          binary garbage where the greeting should be
//   absurd-size      a LIST size no message could have
//   endless-message  a message (lines of 1000 bytes) that never ends
//   silence          every answer up to RETR, then nothing
// Every client gets the same; the greeting and the answers before RETR are those of a sound
// server (CAPA with UIDL and PIPELINING, USER/PASS taking anything, one message).
#include "HostileServer.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>

namespace {

const QByteArray Capabilities = "+OK\r\nUSER\r\nUIDL\r\nPIPELINING\r\n.\r\n";

bool knownMode(const QByteArray &mode)
{
    for (const char *known : {"endless-line", "garbage", "absurd-size", "endless-message", "silence"}) {
        if (mode == known)
            return true;
    }
    return false;
}

// "+OK " and then no line end: each client's greeting goes on for as long as it reads. A client's
// socket becomes the server's child when it connects, which is when the stream starts.
class EndlessGreeting : public QObject
{
public:
    explicit EndlessGreeting(HostileServer &server) : m_server(server) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &m_server && event->type() == QEvent::ChildAdded) {
            if (auto *peer = qobject_cast<QTcpSocket *>(static_cast<QChildEvent *>(event)->child())) {
                peer->write("+OK ");
                m_server.streamForever(peer, QByteArray(64 * 1024, 'g'));
            }
        }
        return false;
    }

private:
    HostileServer &m_server;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (!knownMode(mode)) {
        std::fprintf(stderr, "usage: %s endless-line|garbage|absurd-size|endless-message|silence\n", argv[0]);
        return 2;
    }

    HostileServer server;
    if (mode == "garbage") {
        // A TLS client hello's first bytes, NULs included, as a line.
        static const char garbage[] = "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\x9a\xff\x00 \xd0\xbb\r\n";
        server.setGreeting(QByteArray(garbage, sizeof garbage - 1));
    } else if (mode != "endless-line") {
        server.setGreeting("+OK POP3 ready\r\n");
    }
    server.setLineHandler([&server, mode](QTcpSocket *peer, const QByteArray &line) {
        const QByteArray command = line.left(4).toUpper();
        if (command == "CAPA")
            peer->write(Capabilities);
        else if (command == "USER" || command == "PASS" || command == "QUIT")
            peer->write("+OK\r\n");
        else if (command == "UIDL")
            peer->write("+OK\r\n1 hostile-1\r\n.\r\n");
        else if (command == "LIST")
            peer->write(mode == "absurd-size" ? "+OK\r\n1 999999999999999\r\n.\r\n" : "+OK\r\n1 2000\r\n.\r\n");
        else if (command == "RETR" && mode == "endless-message") {
            peer->write("+OK\r\nSubject: endless\r\n\r\n");
            server.streamForever(peer, QByteArray(998, 'y').append("\r\n").repeated(64));
        } else if (command == "RETR" && mode == "silence") {
            // Nothing, ever: the client has to give up by itself.
        } else if (command == "RETR")
            peer->write("+OK\r\nSubject: x\r\n\r\nx\r\n.\r\n");
        else
            peer->write("-ERR unknown command\r\n");
    });
    if (!server.listen()) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return 1;
    }
    EndlessGreeting endlessGreeting(server);
    if (mode == "endless-line")
        server.installEventFilter(&endlessGreeting);
    std::printf("%u\n", unsigned(server.port()));
    std::fflush(stdout);
    // A server left behind by a test that died does not run for ever.
    QTimer::singleShot(10 * 60 * 1000, &app, &QCoreApplication::quit);
    return app.exec();
}
