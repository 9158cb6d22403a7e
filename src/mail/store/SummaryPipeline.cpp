/*
 * Reads Maildir files in fixed-size chunks and turns each file into an encoded index row plus its
 * UIDL. Helpers claim chunk indices in increasing order under m_mutex, build each chunk unlocked
 * and park it in m_ready. next() hands the chunks out strictly by index, waiting on m_chunkReady.
 * Helpers sleep on m_chunkTaken while they are chunksAhead chunks ahead of the consumer. Files are
 * opened with openat relative to the new and cur descriptors opened once in the constructor. The
 * destructor joins the helpers before closing those descriptors.
 */
#include "mail/store/SummaryPipeline.h"

#include "mail/store/Delivery.h"

#include <QFile>
#include <QThread>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Mail {
namespace {

// Chunks a helper may make ahead of the one the writer waits for.
constexpr int chunksAhead = 4;

int openDirectory(const QString &path)
{
    // This returns -1 on failure, and readFile then reports every file of that subdirectory as
    // absent.
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool readWhole(int fd, qint64 size, QByteArray *content)
{
    // The size from fstat is a hint: a file may still grow or shrink while it is read.
    QByteArray buffer(qMax<qint64>(size, 0) + 1, Qt::Uninitialized);
    qint64 filled = 0;
    for (;;) {
        // A full buffer means the file grew, so capacity doubles and reading goes on.
        if (filled == buffer.size())
            buffer.resize(buffer.size() * 2);
        const ssize_t got = ::read(fd, buffer.data() + filled, size_t(buffer.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        // On a read error *content is left untouched.
        if (got < 0)
            return false;
        if (got == 0)
            break;
        filled += got;
    }
    buffer.truncate(filled);
    *content = std::move(buffer);
    return true;
}

} // namespace

SummaryPipeline::SummaryPipeline(const Maildir &maildir, const QString &folder,
                                 const QVector<MaildirEntry> &entries, const Summarizer &summarizer,
                                 int chunkSize, int threads)
    : m_maildir(maildir)
    , m_folder(folder)
    , m_entries(entries)
    , m_summarizer(summarizer)
    , m_chunkSize(qMax(1, chunkSize))
    , m_chunkCount(int((entries.size() + m_chunkSize - 1) / m_chunkSize))
{
    // Files are opened relative to their directory: one path lookup per folder, not per file.
    const QString folderPath = m_maildir.folderPath(m_folder);
    m_newDir = openDirectory(folderPath + QLatin1String("/new"));
    m_curDir = openDirectory(folderPath + QLatin1String("/cur"));
    // There are never more helpers than chunks. With 0 helpers, next() builds each chunk on the
    // caller's thread.
    for (int i = 0; i < threads && i < m_chunkCount; ++i)
        m_helpers.emplace_back(&SummaryPipeline::help, this);
}

SummaryPipeline::~SummaryPipeline()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Setting the flag under the mutex means a helper between its predicate check and its wait
        // cannot miss the notify.
        m_stopping = true;
    }
    m_chunkTaken.notify_all();
    for (std::thread &helper : m_helpers)
        helper.join();
    // The descriptors are closed only after the join, because the helpers read through them.
    for (int fd : {m_newDir, m_curDir}) {
        if (fd >= 0)
            ::close(fd);
    }
}

int SummaryPipeline::helperThreadsFor(int files)
{
    // Starting threads costs more than a handful of files takes.
    constexpr int worthThreads = 64;
    // Fewer than 64 files gives 0. Otherwise the result is at least 1, even if idealThreadCount
    // reports less.
    return files < worthThreads ? 0 : qMax(1, QThread::idealThreadCount());
}

bool SummaryPipeline::next(Chunk *chunk)
{
    // Without helpers nothing else touches the state, so no lock is taken.
    if (m_helpers.empty()) {
        if (m_nextToHand >= m_chunkCount)
            return false;
        *chunk = makeChunk(m_nextToHand++);
        return true;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_nextToHand >= m_chunkCount)
        return false;
    // Helpers claim indices in order, so the chunk at m_nextToHand is either ready or being built.
    m_chunkReady.wait(lock, [this] { return m_ready.count(m_nextToHand) != 0; });
    const auto found = m_ready.find(m_nextToHand);
    *chunk = std::move(found->second);
    m_ready.erase(found);
    ++m_nextToHand;
    lock.unlock();
    // Advancing m_nextToHand can release a helper held back by the look-ahead limit.
    m_chunkTaken.notify_all();
    return true;
}

void SummaryPipeline::help()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_chunkTaken.wait(lock, [this] {
            // With chunksAhead 4 and m_nextToHand 2, helpers may claim up to index 5, and index 6
            // waits until chunk 2 is taken.
            return m_stopping || m_nextToMake >= m_chunkCount || m_nextToMake < m_nextToHand + chunksAhead;
        });
        if (m_stopping || m_nextToMake >= m_chunkCount)
            return;
        const int index = m_nextToMake++;
        lock.unlock();
        Chunk chunk = makeChunk(index);
        lock.lock();
        m_ready.emplace(index, std::move(chunk));
        // Only the single caller of next() waits on this.
        m_chunkReady.notify_one();
    }
}

SummaryPipeline::Chunk SummaryPipeline::makeChunk(int index) const
{
    const int from = index * m_chunkSize;
    const int to = qMin(from + m_chunkSize, int(m_entries.size()));
    Chunk chunk;
    chunk.reserve(to - from);
    for (int i = from; i < to; ++i) {
        const MaildirEntry &entry = m_entries.at(i);
        // Any subdirectory other than "new" is read from cur.
        const int directory = entry.subdir == QLatin1String("new") ? m_newDir : m_curDir;
        chunk.push_back(readFile(directory, entry));
    }
    return chunk;
}

SummarizedFile SummaryPipeline::readFile(int directory, const MaildirEntry &entry) const
{
    SummarizedFile read;
    const QByteArray name = QFile::encodeName(entry.name.fileNameIn(entry.subdir));
    const int fd = directory < 0 ? -1 : ::openat(directory, name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return read; // gone since the scan: the next sync drops nothing, it was never indexed
    struct stat info {};
    QByteArray content;
    // Failure to stat or read gives the same absent result as a vanished file.
    const bool ok = ::fstat(fd, &info) == 0 && readWhole(fd, info.st_size, &content);
    ::close(fd);
    if (!ok)
        return read;
    // The date encoded in the base name is tried first, then the file's modification time. It is
    // passed to summarize as the fallback date.
    qint64 fallbackDate = MaildirName::timeFromBase(entry.name.base());
    if (fallbackDate <= 0)
        fallbackDate = info.st_mtim.tv_sec;
    IndexRow row;
    row.file = entry.name.base();
    row.subdir = entry.subdir;
    row.flags = entry.name.flags();
    row.summary = Delivery::summarize(m_summarizer, content, fallbackDate);
    read.row = IndexDatabase::encode(row);
    read.uidl = Delivery::uidlOf(content);
    // present is set only on this path, so every earlier return leaves it false.
    read.present = true;
    return read;
}

} // namespace Mail
