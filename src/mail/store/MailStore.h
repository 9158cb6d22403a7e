#pragma once

#include "mail/pop3/ReceivedMessage.h"
#include "mail/store/Delivery.h"
#include "mail/store/Folder.h"
#include "mail/store/FolderSync.h"
#include "mail/store/IndexDatabase.h"
#include "mail/store/MaildirFlags.h"
#include "mail/store/StoreError.h"
#include "mail/store/StoreJob.h"
#include "mail/store/StoreLayout.h"
#include "mail/store/Summary.h"

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVector>

#include <memory>

namespace Mail {

// The local mail store: a Maildir++ per mailbox under `<data>/Mail/<n>/` and the SQLite index
// `<data>/Mail/index.sqlite` the lists read (docs/mail-index.md). Lives on the GUI thread; long
// work runs as a StoreJob on a worker thread. Every change emits folderChanged().
class MailStore : public QObject
{
    Q_OBJECT

public:
    MailStore(const QString &dataRoot, Summarizer summarizer, QObject *parent = nullptr);
    ~MailStore() override;

    static QString defaultDataRoot() { return StoreLayout::defaultDataRoot(); }
    const StoreLayout &layout() const { return m_layout; }

    // Opens the index; a missing, outdated or unreadable one is moved aside and made anew, and
    // needsRebuild() tells that the lists are empty until startSync() has run. The full check
    // of the file (quick_check reads all of it) runs at the start of startSync(), off the GUI
    // thread; a file that fails it is set aside and rebuilt there.
    StoreError open();
    bool needsRebuild() const { return m_needsRebuild; }
    // What was wrong with the index found at open(), for the log.
    const QString &indexProblem() const { return m_indexProblem; }

    // Brings the index in line with every folder on disk (the rebuild when it was made anew).
    StoreJob *startSync();
    // Throws the index away and rebuilds it in the background.
    StoreJob *rebuildIndex();
    // The check when a folder is opened: file names against rows. A few hundred ms at 100,000
    // messages, so the window uses startFolderSync(); syncFolder() blocks.
    StoreResult<SyncCounts> syncFolder(int mailbox, Folder folder);
    StoreJob *startFolderSync(int mailbox, Folder folder);

    StoreError ensureMailbox(int mailbox);
    // Removes the mailbox from the index; its files are deleted or set aside as
    // `Mail/<n>.removed-<time>`, so they do not come back with the next sync.
    StoreError removeMailbox(int mailbox, bool deleteFiles);

    // A message of our own (a draft, a sent or outgoing one). Empty flags put it in new/.
    StoreResult<qint64> deliver(int mailbox, Folder folder, const QByteArray &raw,
                                const MaildirFlags &flags = MaildirFlags());
    // A POP3 batch into the inbox: all or nothing, durable, its UIDLs in the same transaction.
    // Only after this returns without error may the server's copies be deleted.
    StoreError deliverReceived(int mailbox, const QVector<ReceivedMessage> &batch);
    StoreResult<QSet<QByteArray>> knownUidls(int mailbox);
    StoreError forgetUidlsExcept(int mailbox, const QSet<QByteArray> &onServer);

    StoreError setSeen(qint64 id, bool seen);
    StoreError setReplied(qint64 id);
    StoreError setFlagged(qint64 id, bool flagged);
    StoreError moveToFolder(qint64 id, Folder folder);
    StoreError removeForGood(qint64 id);
    // Why a message waiting in the outbox was not sent (empty clears it). Kept in the index only.
    StoreError setSendError(qint64 id, const QString &reason);

    QString messageFilePath(qint64 id);
    StoreResult<QByteArray> readMessage(qint64 id);
    StoreResult<QVector<FolderCount>> folderCounts();

    // Imports into the mailbox's inbox on a worker thread; processed() and skipped() hold the
    // final counts when the job finishes.
    StoreJob *importMbox(const QString &path, int mailbox);
    StoreJob *importMaildir(const QString &path, int mailbox);

    // Stops after each step of a delivery when set; crash tests use it.
    void setDeliveryObserver(DeliveryObserver observer) { m_observer = std::move(observer); }

signals:
    // Rows of one folder were added, removed or changed; list models re-read it.
    void folderChanged(int mailbox, const QString &folder);
    // Mailboxes or folders came or went.
    void foldersChanged();

private:
    StoreError openIndex(bool setAside);
    void moveIndexAside(const QString &suffix);
    StoreError changeFlags(qint64 id, char letter, bool on);
    StoreJob *startJob(StoreJob::Work work);
    QString pathOf(const MessageLocation &where) const;

    StoreLayout m_layout;
    Summarizer m_summarizer;
    DeliveryObserver m_observer;
    std::unique_ptr<IndexDatabase> m_index;
    bool m_needsRebuild = false;
    // Every folder is compared and the index checked whole at the next sync: the index is new,
    // or the last run did not close cleanly.
    bool m_fullSyncPending = true;
    QString m_indexProblem;
};

} // namespace Mail
