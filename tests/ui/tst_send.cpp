// Sending from the outbox against the real SMTP sink of tests/servers: messages the server takes
// move to "Отправленные" once, refused or unsent ones stay in "Исходящие" with the reason, Bcc
// reaches the envelope and never the headers, and the journal of messages in transit.
#include "MailServers.h"
#include "support/TestSupport.h"

#include "mail/compose/MessageBuilder.h"
#include "mail/session/MailSession.h"
#include "mail/session/Outbox.h"
#include "mail/session/SendJob.h"
#include "mail/store/Folder.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace Mail;

namespace {

// SSL selects the server's implicit-TLS port and any other mode selects the plain SMTP port. The
// credentials and the server's CA certificates come from the test server, so its certificate can
// be verified.
SmtpSettings SettingsFor(const MailServers &servers, Security security)
{
    SmtpSettings settings;
    settings.endpoint = {servers.host(), security == Security::Ssl ? servers.smtpsPort() : servers.smtpPort(),
                         security};
    settings.user = servers.user();
    settings.password = servers.password();
    settings.extraCaCertificates = servers.caCertificates();
    // The chained assignment sets both the connect timeout and the idle timeout to 10000 ms.
    settings.connectTimeoutMs = settings.idleTimeoutMs = 10'000;
    return settings;
}

// The sender and the two-line Russian body are fixed, so only the subject and the recipients vary;
// bcc defaults to none.
OutgoingMessage Letter(const QString &subject, const QList<OutgoingAddress> &to,
                       const QList<OutgoingAddress> &bcc = {})
{
    OutgoingMessage message;
    message.from = {QStringLiteral("Иван Петров"), QStringLiteral("ivan@example.ru")};
    message.to = to;
    message.bcc = bcc;
    message.subject = subject;
    message.text = QStringLiteral("Привет!\nКак дела?");
    return message;
}

// Finds the folder's total for mailbox 1 in the store's counts, matching on the folder's directory
// name. A folder missing from the counts gives 0, so an empty folder and an absent one look the
// same.
int FolderSize(MailSession &session, Folder folder)
{
    const auto counts = session.store().folderCounts();
    for (const FolderCount &count : counts.value) {
        if (count.mailbox == 1 && count.folder == folderDirName(folder))
            return int(count.total);
    }
    return 0;
}

} // namespace

// Each test gets a fresh data directory and session with mailbox 1 and its outbox; the send job
// lives in m_job so that it outlives RunJob for inspection.
class TestSend : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void envelopeLines_data();
    void envelopeLines();
    void sendsAndFilesAsSent_data();
    void sendsAndFilesAsSent();
    void serverDownLeavesMessagesWaiting();
    void refusedRecipientIsNamed();
    void interruptedSendIsRecoveredAndNotRetried();

private:
    qint64 Enqueue(const OutgoingMessage &message);
    MailError RunJob(const QList<qint64> &ids, const SmtpSettings &settings, SendJob **done = nullptr);

    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<MailSession> m_session;
    std::unique_ptr<Outbox> m_outbox;
    std::unique_ptr<SendJob> m_job;
};

void TestSend::init()
{
    m_data = std::make_unique<QTemporaryDir>();
    m_session = std::make_unique<MailSession>(m_data->path());
    // The spy is made before start() so an indexReady emitted during start is not missed. After
    // start, either the signal has already fired or the test waits up to 10 s for it.
    QSignalSpy ready(m_session.get(), &MailSession::indexReady);
    QVERIFY(m_session->start().ok());
    QVERIFY(!ready.isEmpty() || ready.wait(10'000));
    QVERIFY(m_session->store().ensureMailbox(1).ok());
    m_outbox = std::make_unique<Outbox>(m_session->store());
}

void TestSend::cleanup()
{
    // Teardown runs in reverse order of dependence: the job holds the store and the outbox, and
    // the outbox holds the session's store, so each is released before what it refers to.
    m_job.reset();
    m_outbox.reset();
    m_session.reset();
    m_data.reset();
}

// Builds the message with LF line ends and queues it with its envelope in mailbox 1. Returns the
// new id, or 0 if building or queueing fails, which callers catch with QVERIFY.
qint64 TestSend::Enqueue(const OutgoingMessage &message)
{
    BuildOptions options;
    options.crlf = false;
    const BuiltMessage built = MessageBuilder(options).build(message);
    if (built.error)
        return 0;
    const StoreResult<qint64> queued = m_outbox->enqueue(1, built.data, built.envelope);
    return queued.ok() ? queued.value : 0;
}

// Replaces any previous job, starts it, and returns the MailError carried by the first finished
// signal. done, when given, receives a pointer to the job, which m_job still owns.
MailError TestSend::RunJob(const QList<qint64> &ids, const SmtpSettings &settings, SendJob **done)
{
    m_job = std::make_unique<SendJob>(m_session->store(), *m_outbox, 1, ids, settings);
    QSignalSpy finished(m_job.get(), &SendJob::finished);
    m_job->start();
    // wait returns false on timeout, but the signal may already have been recorded during start(),
    // so only an empty spy counts as a timeout.
    if (!finished.wait(30'000) && finished.isEmpty())
        return MailError::make(ErrorCode::Timeout);
    if (done)
        *done = m_job.get();
    return finished.first().first().value<MailError>();
}

void TestSend::envelopeLines_data()
{
    QTest::addColumn<QByteArray>("body");
    // Both line-end styles must come back byte for byte after the envelope lines are added and
    // removed.
    QTest::newRow("LF") << QByteArray("Subject: x\nTo: a@b.ru\n\ntext\n");
    QTest::newRow("CRLF") << QByteArray("Subject: x\r\nTo: a@b.ru\r\n\r\ntext\r\n");
}

void TestSend::envelopeLines()
{
    QFETCH(QByteArray, body);
    // The sender's domain is already in ASCII form. The second recipient appears in no header of
    // the body, as a Bcc recipient would not.
    const Envelope envelope{"me@xn--d1acufc.xn--p1ai", {"a@b.ru", "hidden@c.ru"}};
    // withEnvelope adds the envelope lines to the body and toSmtpMessage splits them off again;
    // the round trip must give back the body and both envelope fields unchanged.
    const std::optional<SmtpMessage> back = Outbox::toSmtpMessage(Outbox::withEnvelope(body, envelope));
    QVERIFY(back);
    QCOMPARE(back->data, body);
    QCOMPARE(back->envelope.mailFrom, envelope.mailFrom);
    QCOMPARE(back->envelope.recipients, envelope.recipients);
    // A message without our lines (put into the folder by another program) is not sent blind.
    QVERIFY(!Outbox::toSmtpMessage(body));
}

void TestSend::sendsAndFilesAsSent_data()
{
    QTest::addColumn<Security>("security");
    QTest::newRow("STARTTLS") << Security::StartTls;
    QTest::newRow("SMTPS") << Security::Ssl;
}

void TestSend::sendsAndFilesAsSent()
{
    QFETCH(Security, security);
    MailServers servers;
    QVERIFY2(servers.start(), qPrintable(servers.errorString()));
    // The first letter has a Bcc recipient and the second a recipient whose domain is not ASCII,
    // covering both envelope cases in one run.
    const qint64 first = Enqueue(Letter(QStringLiteral("Первое"), {{QStringLiteral("Анна"), QStringLiteral("anna@example.ru")}},
                                        {{QString(), QStringLiteral("hidden@example.ru")}}));
    const qint64 second = Enqueue(Letter(QStringLiteral("Второе"), {{QString(), QStringLiteral("petr@почта.рф")}}));
    QVERIFY(first && second);
    QCOMPARE(FolderSize(*m_session, Folder::Outbox), 2);

    const MailError error = RunJob({first, second}, SettingsFor(servers, security));
    QVERIFY2(error.isOk(), qPrintable(error.text));
    // After a clean run both messages have left the outbox, each is filed once in Sent, nothing
    // remains in transit, and the journal file has been removed.
    QCOMPARE(FolderSize(*m_session, Folder::Outbox), 0);
    QCOMPARE(FolderSize(*m_session, Folder::Sent), 2);
    QVERIFY(m_outbox->inTransit(1).isEmpty());
    QVERIFY(!QFile::exists(m_outbox->journalPath(1)));

    const QList<MailServers::SentMessage> accepted = servers.sentMessages();
    QCOMPARE(accepted.size(), 2);
    // The Bcc address reaches the server only through the envelope: it is absent from the raw
    // text, and so are the envelope line and any Bcc header.
    QCOMPARE(accepted[0].recipients, QStringList({QStringLiteral("anna@example.ru"), QStringLiteral("hidden@example.ru")}));
    QVERIFY(!accepted[0].raw.contains("hidden@example.ru"));
    QVERIFY(!accepted[0].raw.contains("X-Tesk-Envelope"));
    QVERIFY(!accepted[0].raw.contains("\nBcc:"));
    // The non-ASCII domain reaches the envelope in its ASCII-compatible form.
    QCOMPARE(accepted[1].recipients, QStringList({QStringLiteral("petr@xn--80a1acny.xn--p1ai")}));
}

void TestSend::serverDownLeavesMessagesWaiting()
{
    // A port that certainly refuses: bound, then closed.
    QTcpServer probe;
    // Listening on port 0 on localhost lets the system choose a free port; closing it then leaves
    // a port with no listener.
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    const qint64 id = Enqueue(Letter(QStringLiteral("Ждёт"), {{QString(), QStringLiteral("a@example.ru")}}));
    QVERIFY(id);
    // Only the endpoint is set: the connection is refused before any credentials would be used.
    SmtpSettings settings;
    settings.endpoint = {QStringLiteral("127.0.0.1"), port, Security::StartTls};
    const MailError error = RunJob({id}, settings);
    QCOMPARE(error.code, ErrorCode::ConnectionRefused);
    QCOMPARE(FolderSize(*m_session, Folder::Outbox), 1);
    const auto waiting = m_outbox->waiting(1);
    QCOMPARE(waiting.value.size(), 1);
    // The waiting entry keeps exactly the text of the error the job returned.
    QCOMPARE(waiting.value[0].sendError, error.text);
    // Never reached the server: not in transit, so a retry needs no question.
    QVERIFY(!waiting.value[0].interrupted);
    QVERIFY(m_outbox->inTransit(1).isEmpty());
}

void TestSend::refusedRecipientIsNamed()
{
    MailServers::Options options;
    // The server refuses only this address, and the second message goes to an accepted one.
    options.smtpRejectRecipients = {QStringLiteral("nobody@example.ru")};
    MailServers servers(options);
    QVERIFY2(servers.start(), qPrintable(servers.errorString()));
    const qint64 refused = Enqueue(Letter(QStringLiteral("Не дойдёт"), {{QString(), QStringLiteral("nobody@example.ru")}}));
    const qint64 fine = Enqueue(Letter(QStringLiteral("Дойдёт"), {{QString(), QStringLiteral("anna@example.ru")}}));
    // The job returns an error naming the refused address but still delivers the other message, so
    // one message stays in Outbox, one is in Sent, and the server took exactly one.
    const MailError error = RunJob({refused, fine}, SettingsFor(servers, Security::StartTls));
    QVERIFY(error);
    QVERIFY2(error.text.contains(QStringLiteral("nobody@example.ru")), qPrintable(error.text));
    QCOMPARE(FolderSize(*m_session, Folder::Outbox), 1);
    QCOMPARE(FolderSize(*m_session, Folder::Sent), 1);
    const auto waiting = m_outbox->waiting(1);
    // value(0) yields a default entry on an empty list, so this comparison fails instead of
    // indexing out of range.
    QCOMPARE(waiting.value.value(0).id, refused);
    QVERIFY(waiting.value.value(0).sendError.contains(QStringLiteral("nobody@example.ru")));
    QCOMPARE(servers.sentMessages().size(), 1);
}

void TestSend::interruptedSendIsRecoveredAndNotRetried()
{
    // No server is started: recovery works only on the store and the journal.
    const qint64 stuck = Enqueue(Letter(QStringLiteral("Прервано"), {{QString(), QStringLiteral("a@example.ru")}}));
    const qint64 other = Enqueue(Letter(QStringLiteral("Обычное"), {{QString(), QStringLiteral("b@example.ru")}}));
    const auto before = m_outbox->waiting(1);
    QCOMPARE(before.value.size(), 2);
    // As a crash leaves it: one message named in the journal, and a name of one already filed.
    QVERIFY(m_outbox->markInTransit(1, before.value[0].file).ok());
    // This name matches no message in the outbox.
    QVERIFY(m_outbox->markInTransit(1, QStringLiteral("1.M1P1Q1.gone,S=10")).ok());

    // Recovery marks the journalled message as interrupted with the fixed interrupted text and
    // leaves the other message untouched.
    QVERIFY(m_outbox->recover(1).ok());
    const auto after = m_outbox->waiting(1);
    QCOMPARE(after.value.size(), 2);
    QCOMPARE(after.value[0].id, stuck);
    QVERIFY(after.value[0].interrupted);
    QCOMPARE(after.value[0].sendError, Outbox::interruptedText());
    QCOMPARE(after.value[1].id, other);
    QVERIFY(!after.value[1].interrupted);
    // Afterwards the journal lists only the stuck message's file; the name with no message behind
    // it is gone.
    QCOMPARE(m_outbox->inTransit(1), QSet<QString>({before.value[0].file}));
}

TESK_TEST_MAIN(TestSend)
#include "tst_send.moc"
