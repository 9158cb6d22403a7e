#include "mail/session/SendJob.h"

#include "mail/session/Outbox.h"
#include "mail/smtp/SmtpSession.h"
#include "mail/store/Folder.h"
#include "mail/store/MailStore.h"
#include "mail/store/MaildirName.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace Mail {

SendJob::SendJob(MailStore &store, Outbox &outbox, int mailbox, const QList<qint64> &ids,
                 const SmtpSettings &settings, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_outbox(outbox)
    , m_mailbox(mailbox)
    , m_ids(ids)
    , m_settings(settings)
{}

SendJob::~SendJob() = default;

void SendJob::start()
{
    if (m_running)
        return;
    m_running = true;
    QList<SmtpMessage> messages;
    for (const qint64 id : std::as_const(m_ids)) {
        // Only what is in the outbox right now goes: a list read a moment ago may name a
        // message that has been sent since.
        const QString path = m_store.messageFilePath(id);
        if (QFileInfo(path).dir().dirName() != QLatin1String("new") &&
            QFileInfo(path).dir().dirName() != QLatin1String("cur"))
            continue;
        if (QFileInfo(QFileInfo(path).absolutePath()).dir().dirName() != folderDirName(Folder::Outbox))
            continue;
        const StoreResult<QByteArray> stored = m_store.readMessage(id);
        const std::optional<SmtpMessage> message =
            stored.ok() ? Outbox::toSmtpMessage(stored.value) : std::nullopt;
        if (!message) {
            failItem(id, MailError::withText(
                             ErrorCode::StoreFailed,
                             stored.ok() ? QStringLiteral("В письме нет адресов для отправки")
                                         : stored.error.message()));
            continue;
        }
        m_items.append({id, MaildirName::parse(QFileInfo(path).fileName()).base()});
        messages.append(*message);
    }
    m_settled = QList<bool>(m_items.size(), false);
    emit progress(0, total());
    if (m_items.isEmpty()) {
        // Asynchronous like every other ending, so the caller's connections are in place.
        QTimer::singleShot(0, this, [this] { finish(m_firstError); });
        return;
    }
    m_session = new SmtpSession(this);
    m_session->setSettings(m_settings);
    connect(m_session, &SmtpSession::messageAccepted, this, [this](int index) { onAccepted(index); });
    connect(m_session, &SmtpSession::messageFailed, this, &SendJob::onFailed);
    connect(m_session, &SmtpSession::finished, this, &SendJob::onFinished);
    connect(m_session, &SmtpSession::protocolLog, this, &SendJob::onProtocolLog);
    markInTransit(0);
    m_session->send(messages);
}

void SendJob::cancel()
{
    if (m_session && m_session->isRunning())
        m_session->cancel();
}

void SendJob::markInTransit(int index)
{
    m_inTransit = index < m_items.size() ? index : -1;
    m_bodyRequested = false;
    if (m_inTransit >= 0)
        m_outbox.markInTransit(m_mailbox, m_items.at(index).file);
}

void SendJob::settle(int index)
{
    m_settled[index] = true;
    m_outbox.clearInTransit(m_mailbox, m_items.at(index).file);
    // The session goes on with the next message as soon as this slot returns.
    markInTransit(index + 1);
}

void SendJob::onProtocolLog(const QString &line)
{
    if (line.startsWith(QLatin1String("S: 354")))
        m_bodyRequested = true;
}

void SendJob::onAccepted(int index)
{
    const qint64 id = m_items.at(index).id;
    // Into "Отправленные" before the journal lets go of it: a crash in between leaves the
    // message filed as sent, never waiting to go again.
    const StoreError moved = m_store.moveToFolder(id, Folder::Sent);
    if (moved.ok()) {
        ++m_sent;
        settle(index);
        emit messageSent(id);
    } else {
        // Delivered but still in the outbox: it keeps its mark, so it is not sent twice.
        m_settled[index] = true;
        m_store.setSendError(id, Outbox::interruptedText() + QStringLiteral(" (") + moved.message() + u')');
        ++m_failed;
        markInTransit(index + 1);
    }
    emit progress(m_sent, total());
}

void SendJob::onFailed(int index, const MailError &error)
{
    const qint64 id = m_items.at(index).id;
    const bool mayHaveGone = m_bodyRequested && (error.code == ErrorCode::ConnectionLost ||
                                                 error.code == ErrorCode::Timeout ||
                                                 error.code == ErrorCode::NetworkError);
    if (mayHaveGone) {
        m_settled[index] = true;
        ++m_failed;
        if (!m_firstError)
            m_firstError = error;
        m_store.setSendError(id, Outbox::interruptedText() + QStringLiteral(": ") + error.text);
        emit messageFailed(id, error);
        markInTransit(index + 1);
        return;
    }
    settle(index);
    failItem(id, error);
}

void SendJob::onFinished(const MailError &error)
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_settled.at(i))
            continue;
        if (i == m_inTransit && m_bodyRequested) {
            // The connection broke while the message was on its way: the server may have it.
            m_store.setSendError(m_items.at(i).id, Outbox::interruptedText() + QStringLiteral(": ") + error.text);
            ++m_failed;
            emit messageFailed(m_items.at(i).id, error);
            continue;
        }
        if (i == m_inTransit)
            m_outbox.clearInTransit(m_mailbox, m_items.at(i).file);
        failItem(m_items.at(i).id, error);
    }
    m_inTransit = -1;
    finish(error ? error : m_firstError);
}

void SendJob::failItem(qint64 id, const MailError &error)
{
    ++m_failed;
    if (!m_firstError)
        m_firstError = error;
    m_store.setSendError(id, error.text);
    emit messageFailed(id, error);
}

void SendJob::finish(const MailError &error)
{
    m_running = false;
    emit finished(error);
}

} // namespace Mail
