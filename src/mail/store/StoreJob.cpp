/*
 * Runs a job's work on a QThread the job owns. run() opens a separate index connection, applies
 * bulk settings, calls the work and stores its error, then sets m_finished and emits finished().
 * The destructor cancels the job and waits for the thread.
 */
#include "mail/store/StoreJob.h"

#include "mail/store/IndexDatabase.h"

#include <QThread>

namespace Mail {

StoreJob::StoreJob(const QString &indexPath, Work work, QObject *parent)
    : QObject(parent), m_indexPath(indexPath), m_work(std::move(work))
{
}

StoreJob::~StoreJob()
{
    cancel();
    if (m_thread)
        m_thread->wait();
}

void StoreJob::start()
{
    m_thread.reset(QThread::create([this] { run(); }));
    m_thread->start();
}

void StoreJob::restart()
{
    // Waiting first keeps the previous run from writing m_error after it is reset.
    if (m_thread)
        m_thread->wait();
    m_error = StoreError();
    m_finished = false;
    start();
}

bool StoreJob::wait(int milliseconds)
{
    return !m_thread || m_thread->wait(QDeadlineTimer(milliseconds));
}

void StoreJob::run()
{
    {
        // The inner block destroys the IndexDatabase before finished() is emitted, so the
        // connection is gone before any slot runs.
        IndexDatabase index(m_indexPath);
        QString details;
        const IndexDatabase::State state = index.open(false, &details);
        if (state != IndexDatabase::State::Ready) {
            m_error = StoreError::index(details);
        } else {
            index.useBulkSettings();
            m_error = m_work(*this, index);
        }
    }
    m_finished = true;
    emit finished();
}

} // namespace Mail
