#pragma once

#include "mail/net/MailError.h"

#include <QList>
#include <QObject>
#include <QSslCertificate>

#include <memory>

struct Mailbox;
struct MailboxSettings;

namespace Mail {

class MailStore;
class Pop3Session;
class ReceiveBatchWriter;

// One receive of one mailbox: a POP3 session delivering into the mailbox's inbox, its batches
// stored on the session's worker thread (ReceiveBatchWriter) so the window never waits on a
// disk sync; the inbox's counts grow after each batch.
class ReceiveJob : public QObject
{
    Q_OBJECT

public:
    ReceiveJob(MailStore &store, int mailbox, QObject *parent = nullptr);
    // Stops a running receive (dropping the connection deletes nothing on the server) and waits
    // for a batch being stored.
    ~ReceiveJob() override;

    // Certificates trusted besides the system's: those of the PEM file named by the environment
    // variable TESK_EXTRA_CA_FILE (an administrator's or a test's own authority); none without it.
    static QList<QSslCertificate> extraCaCertificates();

    // Receives with the mailbox's stored values and this password.
    void start(const Mailbox &mailbox, const MailboxSettings &settings, const QString &password);
    void cancel();
    bool isRunning() const;
    int mailbox() const { return m_mailbox; }
    // Messages stored by this run so far.
    int storedCount() const;

signals:
    void progress(int received, int total);
    // Once per start(); error.isOk() on success.
    void finished(const Mail::MailError &error);

private:
    class Sink;

    const int m_mailbox;
    std::unique_ptr<ReceiveBatchWriter> m_writer;
    std::unique_ptr<Sink> m_sink;
    // Last: destroyed first, so that its store thread ends while the sink is whole.
    std::unique_ptr<Pop3Session> m_session;
};

} // namespace Mail
