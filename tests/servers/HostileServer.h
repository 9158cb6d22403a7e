#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>

// A tiny TCP server on 127.0.0.1 that plays a misbehaving mail server for fault tests
// (endless lines, absurd sizes, garbage, silence). The real protocol is tested against the
// real servers (MailServers); this one only says what a test scripts.
//
//   HostileServer server;
//   server.setGreeting("+OK hi\r\n");
//   server.setLineHandler([](QTcpSocket *peer, const QByteArray &line) {
//       if (line.startsWith("CAPA")) peer->write("+OK\r\nUIDL\r\n.\r\n");
//   });
//   QVERIFY(server.listen());   ... connect to server.port()
class HostileServer : public QObject {
    Q_OBJECT
public:
    using LineHandler = std::function<void(QTcpSocket *peer, const QByteArray &line)>;

    explicit HostileServer(QObject *parent = nullptr);
    ~HostileServer() override;

    void setGreeting(const QByteArray &greeting) { m_greeting = greeting; }
    // Called for every line a client sends (with its line end). Lines are capped at 64 KiB.
    void setLineHandler(LineHandler handler) { m_handler = std::move(handler); }

    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    int connectionCount() const { return m_connections; }
    // Bytes the server wrote to all peers so far.
    qint64 bytesWritten() const { return m_bytesWritten; }
    // True while at least one client is still connected.
    bool hasClients() const;

    // Keeps writing `chunk` to `peer` as fast as the client reads, until the client goes away
    // or `limit` bytes are written (a bounded "endless" stream).
    void streamForever(QTcpSocket *peer, const QByteArray &chunk, qint64 limit = 512ll << 20);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *peer);

    QTcpServer m_server;
    QByteArray m_greeting;
    LineHandler m_handler;
    QList<QPointer<QTcpSocket>> m_peers;
    int m_connections = 0;
    qint64 m_bytesWritten = 0;
};
