#pragma once

#include "mail/store/StoreError.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QThread;

namespace Mail {

class IndexDatabase;

// Long disk work (a rebuild, a sync of every folder, an import) on a worker thread with its own
// index connection, so the window stays usable. Signals arrive queued on the owner's thread.
class StoreJob : public QObject
{
    Q_OBJECT

public:
    using Work = std::function<StoreError(StoreJob &job, IndexDatabase &index)>;

    StoreJob(const QString &indexPath, Work work, QObject *parent = nullptr);
    // Cancels and waits for the worker: no thread outlives its job.
    ~StoreJob() override;

    void start();
    // Runs the same work once more (after the index was set aside); finished() comes again.
    void restart();
    void cancel() { m_cancel = true; }
    bool isCancelled() const { return m_cancel.load(); }
    const std::atomic_bool *cancelFlag() const { return &m_cancel; }
    bool isFinished() const { return m_finished.load(); }
    // Blocks until the worker is done (for tests and shutdown); false on timeout.
    bool wait(int milliseconds);

    // Valid after finished().
    const StoreError &error() const { return m_error; }
    int processed() const { return m_processed.load(); }
    int skipped() const { return m_skipped.load(); }

    // Called by the work on the worker thread.
    void addProcessed(int count) { m_processed += count; }
    void addSkipped(int count) { m_skipped += count; }
    void reportProgress(qint64 done, qint64 total) { emit progress(done, total); }
    void reportFolderChanged(int mailbox, const QString &folder) { emit folderChanged(mailbox, folder); }

signals:
    void progress(qint64 done, qint64 total);
    void folderChanged(int mailbox, const QString &folder);
    void finished();

private:
    void run();

    QString m_indexPath;
    Work m_work;
    std::unique_ptr<QThread> m_thread;
    std::atomic_bool m_cancel{false};
    std::atomic_bool m_finished{false};
    std::atomic_int m_processed{0};
    std::atomic_int m_skipped{0};
    StoreError m_error;
};

} // namespace Mail
