/*
 * A loopback TCP server for tests: it accepts every pending connection, parents each socket to
 * itself, keeps a guarded pointer to it and can send a fixed greeting on connect. Each full
 * incoming line goes to an optional handler. Connection and written-byte counts add up across all
 * peers. streamForever keeps one peer's send buffer topped up with a chunk until a byte limit is
 * reached.
 */
#include "HostileServer.h"

#include <QHostAddress>

HostileServer::HostileServer(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &HostileServer::onNewConnection);
}

HostileServer::~HostileServer()
{
    for (const QPointer<QTcpSocket> &peer : m_peers) {
        if (peer)
            peer->abort();
    }
}

// Port 0 lets the system pick a free port.
bool HostileServer::listen() { return m_server.listen(QHostAddress::LocalHost, 0); }

bool HostileServer::hasClients() const
{
    for (const QPointer<QTcpSocket> &peer : m_peers) {
        if (peer && peer->state() == QAbstractSocket::ConnectedState)
            return true;
    }
    return false;
}

void HostileServer::onNewConnection()
{
    while (QTcpSocket *peer = m_server.nextPendingConnection()) {
        ++m_connections;
        m_peers.append(peer);
        peer->setParent(this);
        connect(peer, &QTcpSocket::readyRead, this, [this, peer] { onReadyRead(peer); });
        connect(peer, &QTcpSocket::bytesWritten, this, [this](qint64 n) { m_bytesWritten += n; });
        if (!m_greeting.isEmpty())
            peer->write(m_greeting);
    }
}

void HostileServer::onReadyRead(QTcpSocket *peer)
{
    while (peer->canReadLine()) {
        const QByteArray line = peer->readLine(64 * 1024);
        if (m_handler)
            m_handler(peer, line);
        // The handler may have closed or aborted the peer, in which case reading stops.
        if (peer->state() != QAbstractSocket::ConnectedState)
            return;
    }
    if (peer->bytesAvailable() > 64 * 1024)
        peer->readAll();  // a client's endless line: not what these tests look at
}

void HostileServer::streamForever(QTcpSocket *peer, const QByteArray &chunk, qint64 limit)
{
    // Shared, so that the first refill and each one run from bytesWritten all add to one count.
    auto written = std::make_shared<qint64>(0);
    auto refill = [peer, chunk, limit, written] {
        // Only a few chunks in the socket's buffer at a time: memory stays bounded here too.
        while (peer->state() == QAbstractSocket::ConnectedState && *written < limit
               && peer->bytesToWrite() < 4 * chunk.size()) {
            peer->write(chunk);
            *written += chunk.size();
        }
    };
    connect(peer, &QTcpSocket::bytesWritten, peer, refill);
    refill();
}
