#pragma once

#include "mail/net/Connection.h"
#include "mail/net/MailError.h"
#include "mail/net/Security.h"
#include "mail/pop3/Pop3Parser.h"
#include "mail/pop3/ReceiveSink.h"

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QThreadPool>
#include <QVector>

#include <deque>
#include <memory>
#include <vector>

namespace Mail {

// Everything one receive needs to know about the mailbox.
struct Pop3Settings {
    Endpoint endpoint;
    QString user;
    QString password;               // given by the caller (keychain); never logged
    bool leaveOnServer = true;      // false: delete what was stored (and what was stored before)
    QString trustedFingerprint;     // a certificate the user chose to trust, "AB:CD:..."
    QList<QSslCertificate> extraCaCertificates;   // besides the system CAs (tests)
    int connectTimeoutMs = Connection::DefaultConnectTimeoutMs;
    int idleTimeoutMs = Connection::DefaultIdleTimeoutMs;
    qint64 maxMessageSize = Pop3Parser::DefaultMaxMessageSize;  // larger ones stay on the server
    int batchMessages = 50;         // store after this many messages ...
    qint64 batchBytes = 2 * 1024 * 1024;   // ... or this many bytes, and at the end
    // Commands in flight when the server announces PIPELINING: enough to keep a link with 40 ms
    // of round trip busy with small messages ...
    int pipelineDepth = 128;
    // ... while the messages asked for and not yet received (by their LIST sizes) stay this small.
    qint64 pipelineBytes = 1024 * 1024;
    // Run ReceiveSink::storeBatch() on a worker thread, so that syncing a batch to disk never
    // stalls the event loop; false: on the session's thread.
    bool storeInBackground = true;
};

// Receives the new mail of one mailbox over POP3 into a ReceiveSink, asynchronously on the
// thread that owns it:
//   greeting, CAPA, [STLS, CAPA], AUTH PLAIN or USER/PASS, UIDL, LIST, RETR of the UIDLs the
//   sink does not know (pipelined when the server announces PIPELINING), batches stored through
//   the sink, DELE of stored messages when !leaveOnServer, QUIT.
// Deletions take effect only at QUIT, which is sent only after every batch was stored: a
// failure or cancel drops the connection without QUIT and so deletes nothing. Complete messages
// already received are stored even then; a partial one never is.
// With storeInBackground, storeBatch() runs on a worker thread, one call at a time and never
// while knownUidls()/forgetUidlsExcept() run (those are called on the session's thread before
// the first batch); receiving goes on meanwhile, bounded to one more batch.
class Pop3Session : public QObject {
    Q_OBJECT
public:
    // `sink` must outlive the session's run.
    explicit Pop3Session(ReceiveSink *sink, QObject *parent = nullptr);
    ~Pop3Session() override;

    void start(const Pop3Settings &settings);
    // Stops as soon as possible: drops the connection (deletes nothing), stores the complete
    // messages already received, then emits finished(Cancelled) (after a running store ends).
    void cancel();
    bool isRunning() const { return m_running; }

    int receivedCount() const { return m_received; }   // stored or about to be, this run
    int newMessageCount() const { return int(m_toFetch.size()); }

signals:
    // After each message: `received` of `total` new messages, and their bytes (LIST sizes).
    void progress(int received, int total, qint64 bytesReceived, qint64 bytesTotal);
    // Once per start(). error.isOk() on success. Delete the session with deleteLater().
    void finished(const Mail::MailError &error);

private:
    enum class Command { Greeting, Capa, Stls, AuthPlain, User, Pass, Uidl, List, Retr, Dele, Quit };
    struct Pending {
        Command command;
        int index = -1;   // into m_toFetch for RETR/DELE
    };
    struct ServerMessage {
        int number = 0;
        QByteArray uidl;
        qint64 size = 0;
    };

    void onConnected();
    void onEncrypted();
    void onReadyRead();
    void onConnectionFailed(const MailError &error);

    void send(const QByteArray &line, Command command, Pop3Parser::Kind kind, int index = -1);
    void handle(const Pop3Response &response, const Pending &pending);
    void handleGreeting(const Pop3Response &response);
    void handleCapabilities(const Pop3Response &response);
    void handleStls(const Pop3Response &response);
    void handleAuth(const Pop3Response &response, Command command);
    void handleUidl(const Pop3Response &response);
    void handleList(const Pop3Response &response);
    void handleRetr(const Pop3Response &response, int index);
    void handleDele(const Pop3Response &response);
    void handleQuit(const Pop3Response &response);

    struct StoreJob {
        QVector<ReceivedMessage> messages;
        std::vector<int> numbers;   // server message numbers, for DELE
        BatchResult result;
    };

    void authenticate();
    void planTransfer();
    void fillPipeline();
    bool nextRetrFits() const;
    bool batchFull() const;
    void startStore();
    void onStored(const std::shared_ptr<StoreJob> &job);
    MailError authError(const Pop3Response &response) const;
    void abort(const MailError &error);
    void finish(const MailError &error);
    void failWith(ErrorCode code, const QByteArray &serverText = QByteArray());

    ReceiveSink *m_sink;
    Connection m_connection;
    Pop3Parser m_parser;
    Pop3Settings m_settings;
    Pop3Capabilities m_capabilities;
    std::deque<Pending> m_pending;
    QVector<ServerMessage> m_serverMessages;   // UIDL order
    QVector<ServerMessage> m_toFetch;
    std::deque<int> m_deleteQueue;             // message numbers, ready to DELE
    QVector<ReceivedMessage> m_batch;
    std::vector<int> m_batchNumbers;           // server numbers of m_batch, for DELE
    qint64 m_batchBytes = 0;
    int m_nextToFetch = 0;
    int m_retrAnswered = 0;
    int m_received = 0;
    int m_tooLarge = 0;
    qint64 m_bytesReceived = 0;
    qint64 m_bytesTotal = 0;
    qint64 m_retrBytesInFlight = 0;
    int m_window = 1;
    bool m_afterTls = false;
    bool m_authContinued = false;
    bool m_quitSent = false;
    bool m_storing = false;
    bool m_aborting = false;
    MailError m_abortError;
    bool m_running = false;
    QThreadPool m_storePool;   // one thread: batches are stored in order
};

} // namespace Mail
