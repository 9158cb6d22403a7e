#pragma once

#include <QHash>
#include <QObject>
#include <QString>

namespace QKeychain {
class Job;
}

namespace Mail {

// A mailbox's password in the system keychain (Secret Service through QtKeychain), with a copy in
// memory for the run. Without a keychain, or when the user does not want it remembered, the
// password lives in memory only; the vault says once that the keychain is unavailable. The
// password is never written anywhere else and never logged.
// Every operation answers asynchronously, by a signal, even when the answer is already in memory.
class PasswordVault : public QObject
{
    Q_OBJECT

public:
    enum class Storage { Keychain, MemoryOnly };
    Q_ENUM(Storage)

    static constexpr int DefaultTimeoutMs = 5000;

    explicit PasswordVault(QObject *parent = nullptr);
    ~PasswordVault() override;

    static QString serviceName();
    static QString keyFor(int mailbox, const QString &login);

    // A keychain that does not answer in time counts as unavailable, so that a hung D-Bus never
    // holds up a receive.
    void setTimeout(int milliseconds);
    int timeout() const { return m_timeoutMs; }

    bool isKeychainAvailable() const { return !m_keychainUnavailable; }
    bool hasPassword(int mailbox, const QString &login) const;

    void read(int mailbox, const QString &login);
    void write(int mailbox, const QString &login, const QString &password, bool remember);
    void remove(int mailbox, const QString &login);

signals:
    void passwordRead(int mailbox, const QString &login, const QString &password, bool found);
    void passwordWritten(int mailbox, const QString &login, Mail::PasswordVault::Storage storage);
    void passwordRemoved(int mailbox, const QString &login);
    // Once per vault: a Russian sentence for the status bar, with the keychain's own words.
    void keychainUnavailable(const QString &message);

private:
    enum class Kind { Read, Write, Remove, Forget };
    struct Pending
    {
        Kind kind;
        int mailbox;
        QString login;
        quint64 generation = 0;
    };
    struct Outcome
    {
        bool ok = false;
        bool notFound = false;
        bool unavailable = false;
        QString password;
        QString detail;
    };

    void startJob(QKeychain::Job *job, const Pending &pending);
    void onJobFinished(quint64 ticket, QKeychain::Job *job);
    void onJobTimedOut(quint64 ticket);
    void complete(const Pending &pending, const Outcome &outcome);
    void markUnavailable(const QString &detail, bool tellUser);
    void remember(const QString &key, const QString &password);
    void forget(const QString &key);
    template<typename Emit>
    void answerLater(Emit emitAnswer);

    QHash<QString, QString> m_memory;
    QHash<QString, quint64> m_generation; // bumped by every write and remove of a key
    QHash<quint64, Pending> m_pending;
    quint64 m_nextTicket = 1;
    int m_timeoutMs = DefaultTimeoutMs;
    bool m_keychainUnavailable = false;
    bool m_unavailableReported = false;
    QString m_unavailableDetail;
};

} // namespace Mail
