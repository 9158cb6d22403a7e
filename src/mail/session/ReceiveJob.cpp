/*
 * Runs one POP3 receive for a mailbox. It builds the session's settings from the mailbox, its
 * settings and the password, and hands the session a Sink that forwards UIDL queries and batch
 * storage to a ReceiveBatchWriter. The session's progress and finish signals are relayed. The
 * writer is made before the sink, which holds a reference to it, and the session is made last.
 */
#include "mail/session/ReceiveJob.h"

#include "mail/accounts/MailboxSettings.h"
#include "mail/pop3/Pop3Session.h"
#include "mail/session/ReceiveBatchWriter.h"

namespace Mail {

namespace {

const char ExtraCaVariable[] = "TESK_EXTRA_CA_FILE";

Pop3Settings SettingsFor(const Mailbox &mailbox, const MailboxSettings &settings,
                         const QString &password)
{
    Pop3Settings pop3;
    // If no endpoint resolves, pop3.endpoint keeps its default value.
    if (const std::optional<Endpoint> endpoint =
            ResolveEndpoint(mailbox.popServer, settings.popSecurity, MailProtocol::Pop3))
        pop3.endpoint = *endpoint;
    pop3.user = LoginOf(mailbox, settings);
    pop3.password = password;
    pop3.leaveOnServer = settings.leaveOnServer;
    pop3.trustedFingerprint = settings.trustedCertificate;
    pop3.extraCaCertificates = ReceiveJob::extraCaCertificates();
    return pop3;
}

} // namespace

class ReceiveJob::Sink : public ReceiveSink
{
public:
    explicit Sink(ReceiveBatchWriter &writer) : m_writer(writer) {}

    QSet<QByteArray> knownUidls() override { return m_writer.knownUidls(); }
    void forgetUidlsExcept(const QSet<QByteArray> &onServer) override
    {
        m_writer.forgetUidlsExcept(onServer);
    }
    // Turns the writer's string result into a BatchResult: an empty string means success, and any
    // text is the failure reason.
    BatchResult storeBatch(const QVector<ReceivedMessage> &messages) override
    {
        const QString failure = m_writer.storeBatch(messages);
        return failure.isEmpty() ? BatchResult::success() : BatchResult::failure(failure);
    }

private:
    ReceiveBatchWriter &m_writer;
};

ReceiveJob::ReceiveJob(MailStore &store, int mailbox, QObject *parent)
    : QObject(parent)
    , m_mailbox(mailbox)
    , m_writer(std::make_unique<ReceiveBatchWriter>(store, mailbox))
    , m_sink(std::make_unique<Sink>(*m_writer))
{
}

ReceiveJob::~ReceiveJob()
{
    // The session is destroyed in the body, before any member is destroyed, so it stops while the
    // sink and the writer are still whole.
    m_session.reset();
}

QList<QSslCertificate> ReceiveJob::extraCaCertificates()
{
    // An unset or empty variable gives no extra certificates.
    const QString path = qEnvironmentVariable(ExtraCaVariable);
    if (path.isEmpty())
        return {};
    return QSslCertificate::fromPath(path, QSsl::Pem);
}

void ReceiveJob::start(const Mailbox &mailbox, const MailboxSettings &settings,
                       const QString &password)
{
    // Each start creates a new session; assigning it destroys any earlier one.
    m_session = std::make_unique<Pop3Session>(m_sink.get());
    connect(m_session.get(), &Pop3Session::progress, this,
            [this](int received, int total, qint64, qint64) { emit progress(received, total); });
    connect(m_session.get(), &Pop3Session::finished, this, &ReceiveJob::finished);
    m_session->start(SettingsFor(mailbox, settings, password));
}

void ReceiveJob::cancel()
{
    if (m_session)
        m_session->cancel();
}

bool ReceiveJob::isRunning() const
{
    return m_session && m_session->isRunning();
}

int ReceiveJob::storedCount() const
{
    return m_writer->storedCount();
}

} // namespace Mail
