/*
 * Keeps one password per mailbox and login in an in-memory hash and mirrors it to the system
 * keychain through QtKeychain jobs. Every public call answers with a queued signal. Each job is
 * filed under a ticket and answered by whichever comes first: the job finishing or a timer.
 * Per-key generation counters stop a slow keychain read from overriding a later write or remove.
 * After the first keychain failure or timeout, every later call skips the keychain and works from
 * memory only.
 */
#include "mail/secrets/PasswordVault.h"

#include <QMetaObject>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace Mail {

namespace {

// Overwrites the characters before letting the buffer go, so that a removed password does not
// linger in freed memory. Only this object's buffer can be reached: copies handed out are the
// receivers' own.
void wipe(QString &secret)
{
    secret.fill(QChar(u'\0'));
    secret.clear();
}

// A deep copy, so that wipe() reaches the only buffer that holds the cached text.
QString privateCopy(const QString &text)
{
    return QString(text.constData(), text.size());
}

bool meansNoKeychain(QKeychain::Error error)
{
    // Any other error, such as EntryNotFound, leaves the keychain counted as available, so a
    // missing entry does not switch the vault to memory-only mode.
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented
           || error == QKeychain::OtherError;
}

} // namespace

PasswordVault::PasswordVault(QObject *parent)
    : QObject(parent)
{}

PasswordVault::~PasswordVault()
{
    // Wipes every cached password before the hash releases its buffers.
    for (auto it = m_memory.begin(); it != m_memory.end(); ++it)
        wipe(it.value());
}

QString PasswordVault::serviceName()
{
    return QStringLiteral("Tesk - Vadederar");
}

QString PasswordVault::keyFor(int mailbox, const QString &login)
{
    // For example, mailbox 3 with login "user" gives the key "mailbox/3/user", used both in the
    // memory cache and as the keychain entry key.
    return QStringLiteral("mailbox/%1/%2").arg(mailbox).arg(login);
}

void PasswordVault::setTimeout(int milliseconds)
{
    // Zero or a negative value restores DefaultTimeoutMs rather than making every job time out at
    // once.
    m_timeoutMs = milliseconds > 0 ? milliseconds : DefaultTimeoutMs;
}

bool PasswordVault::hasPassword(int mailbox, const QString &login) const
{
    // Looks only at the memory cache, so a password held only in the keychain counts as absent
    // until read() has loaded it.
    return m_memory.contains(keyFor(mailbox, login));
}

void PasswordVault::read(int mailbox, const QString &login)
{
    const QString key = keyFor(mailbox, login);
    const auto cached = m_memory.constFind(key);
    if (cached != m_memory.constEnd()) {
        const QString password = cached.value();
        // A cache hit never reaches the keychain, but it is still queued so the signal never
        // arrives before read() returns.
        answerLater([=] { emit passwordRead(mailbox, login, password, true); });
        return;
    }
    if (m_keychainUnavailable) {
        answerLater([=] {
            // Passing true reports the outage now if earlier failures came only from remove or
            // forget jobs, which stay silent.
            markUnavailable(m_unavailableDetail, true);
            emit passwordRead(mailbox, login, QString(), false);
        });
        return;
    }
    startJob(new QKeychain::ReadPasswordJob(serviceName()), {Kind::Read, mailbox, login});
}

void PasswordVault::write(int mailbox, const QString &login, const QString &password,
                          bool rememberInKeychain)
{
    const QString key = keyFor(mailbox, login);
    // Cached and generation-bumped first, so a later read finds this password even if the keychain
    // write fails, and a read still in flight is superseded.
    remember(key, password);
    if (m_keychainUnavailable) {
        answerLater([=] {
            if (rememberInKeychain)
                markUnavailable(m_unavailableDetail, true);
            emit passwordWritten(mailbox, login, Storage::MemoryOnly);
        });
        return;
    }
    if (!rememberInKeychain) {
        // A copy remembered on an earlier run would otherwise come back next time.
        startJob(new QKeychain::DeletePasswordJob(serviceName()), {Kind::Forget, mailbox, login});
        return;
    }
    auto *job = new QKeychain::WritePasswordJob(serviceName());
    job->setTextData(password);
    startJob(job, {Kind::Write, mailbox, login});
}

void PasswordVault::remove(int mailbox, const QString &login)
{
    // Bumps the generation, so a read still waiting on the keychain will not bring the removed
    // password back into memory.
    forget(keyFor(mailbox, login));
    if (m_keychainUnavailable) {
        answerLater([=] { emit passwordRemoved(mailbox, login); });
        return;
    }
    startJob(new QKeychain::DeletePasswordJob(serviceName()), {Kind::Remove, mailbox, login});
}

template<typename Emit>
void PasswordVault::answerLater(Emit emitAnswer)
{
    QMetaObject::invokeMethod(this, emitAnswer, Qt::QueuedConnection);
}

void PasswordVault::startJob(QKeychain::Job *job, const Pending &pending)
{
    // The first of onJobFinished and onJobTimedOut to run erases the ticket; the other then finds
    // nothing and returns.
    const quint64 ticket = m_nextTicket++;
    Pending started = pending;
    // A key never written or removed has generation 0.
    started.generation = m_generation.value(keyFor(pending.mailbox, pending.login));
    m_pending.insert(ticket, started);
    job->setAutoDelete(true);
    // Keeps QtKeychain from falling back to its unencrypted storage; without a keychain the
    // password stays in memory only.
    job->setInsecureFallback(false);
    job->setKey(keyFor(pending.mailbox, pending.login));
    connect(job, &QKeychain::Job::finished, this,
            [this, ticket](QKeychain::Job *finished) { onJobFinished(ticket, finished); });
    // With the default 5000 ms, a job that answers after 6 s is ignored and the keychain is marked
    // unavailable.
    QTimer::singleShot(m_timeoutMs, this, [this, ticket] { onJobTimedOut(ticket); });
    job->start();
}

void PasswordVault::onJobFinished(quint64 ticket, QKeychain::Job *job)
{
    const auto found = m_pending.constFind(ticket);
    if (found == m_pending.constEnd())
        return; // already answered by the timeout
    const Pending pending = found.value();
    m_pending.erase(found);

    Outcome outcome;
    outcome.ok = job->error() == QKeychain::NoError;
    outcome.notFound = job->error() == QKeychain::EntryNotFound;
    outcome.unavailable = meansNoKeychain(job->error());
    outcome.detail = job->errorString();
    if (outcome.ok && pending.kind == Kind::Read) {
        if (const auto *readJob = qobject_cast<QKeychain::ReadPasswordJob *>(job))
            outcome.password = readJob->textData();
    }
    complete(pending, outcome);
    // Erases this function's copy of the read password; remember() has already kept its own
    // private copy.
    wipe(outcome.password);
}

void PasswordVault::onJobTimedOut(quint64 ticket)
{
    const auto found = m_pending.constFind(ticket);
    if (found == m_pending.constEnd())
        return;
    const Pending pending = found.value();
    m_pending.erase(found);
    Outcome outcome;
    outcome.unavailable = true;
    outcome.detail = tr("связка ключей не ответила за %1 мс").arg(m_timeoutMs);
    complete(pending, outcome);
}

void PasswordVault::complete(const Pending &pending, const Outcome &outcome)
{
    const QString key = keyFor(pending.mailbox, pending.login);
    if (outcome.unavailable) {
        // Failures of Remove and Forget are recorded silently and reported at the next read or
        // write.
        const bool userCares = pending.kind == Kind::Read || pending.kind == Kind::Write;
        markUnavailable(outcome.detail, userCares);
    }
    switch (pending.kind) {
    case Kind::Read: {
        // A write or remove made while the keychain was answering is newer than its answer.
        const bool superseded = m_generation.value(key) != pending.generation;
        if (outcome.ok && !superseded)
            remember(key, outcome.password);
        const auto cached = m_memory.constFind(key);
        const bool found = cached != m_memory.constEnd();
        emit passwordRead(pending.mailbox, pending.login, found ? cached.value() : QString(), found);
        break;
    }
    case Kind::Write:
        // The memory copy already exists from write(), so a failed keychain write still leaves the
        // password usable for this run.
        emit passwordWritten(pending.mailbox, pending.login,
                             outcome.ok ? Storage::Keychain : Storage::MemoryOnly);
        break;
    case Kind::Forget:
        emit passwordWritten(pending.mailbox, pending.login, Storage::MemoryOnly);
        break;
    case Kind::Remove:
        emit passwordRemoved(pending.mailbox, pending.login);
        break;
    }
}

void PasswordVault::markUnavailable(const QString &detail, bool tellUser)
{
    m_keychainUnavailable = true;
    // Keeps only the first detail, so the report describes the failure that started the outage.
    if (m_unavailableDetail.isEmpty())
        m_unavailableDetail = detail;
    // Ensures at most one keychainUnavailable signal per vault.
    if (!tellUser || m_unavailableReported)
        return;
    m_unavailableReported = true;
    QString message = tr("Связка ключей недоступна: пароль хранится в памяти до выхода из программы.");
    if (!m_unavailableDetail.isEmpty())
        message += QStringLiteral(" (%1)").arg(m_unavailableDetail);
    emit keychainUnavailable(message);
}

void PasswordVault::remember(const QString &key, const QString &password)
{
    // Calls forget() first, so the old buffer is wiped and the generation is bumped before the new
    // copy is stored.
    forget(key);
    m_memory.insert(key, privateCopy(password));
}

void PasswordVault::forget(const QString &key)
{
    ++m_generation[key];
    const auto it = m_memory.find(key);
    if (it == m_memory.end())
        return;
    wipe(it.value());
    m_memory.erase(it);
}

} // namespace Mail
