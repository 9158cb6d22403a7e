#pragma once

#include "mail/store/IndexDatabase.h"
#include "mail/store/Maildir.h"
#include "mail/store/Summary.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace Mail {

// One message file read and summarized for the index.
struct SummarizedFile
{
    EncodedRow row;
    QByteArray uidl;
    bool present = false; // false: the file went away since the scan
};

// Reads and summarizes a folder's new files on helper threads, chunk by chunk, while the caller
// writes the chunks before into the index: reading, summarizing and inserting overlap. Chunks
// come out in file order; helpers run at most a few chunks ahead, so memory stays bounded.
class SummaryPipeline
{
public:
    using Chunk = QVector<SummarizedFile>;

    // With `threads` 0 every chunk is made by next() itself.
    SummaryPipeline(const Maildir &maildir, const QString &folder, const QVector<MaildirEntry> &entries,
                    const Summarizer &summarizer, int chunkSize, int threads);
    // Stops the helpers (chunks not yet taken are dropped) and joins them.
    ~SummaryPipeline();
    SummaryPipeline(const SummaryPipeline &) = delete;
    SummaryPipeline &operator=(const SummaryPipeline &) = delete;

    // The next chunk in order, waiting for it if needed; false when all were handed out.
    bool next(Chunk *chunk);

    // Threads worth starting for `files` new files on this machine.
    static int helperThreadsFor(int files);

private:
    void help();
    Chunk makeChunk(int index) const;
    SummarizedFile readFile(int fd, const MaildirEntry &entry) const;

    const Maildir &m_maildir;
    const QString m_folder;
    const QVector<MaildirEntry> &m_entries;
    const Summarizer &m_summarizer;
    const int m_chunkSize;
    const int m_chunkCount;
    int m_newDir = -1;
    int m_curDir = -1;

    std::mutex m_mutex;
    std::condition_variable m_chunkReady;
    std::condition_variable m_chunkTaken;
    std::map<int, Chunk> m_ready;
    int m_nextToMake = 0;
    int m_nextToHand = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_helpers;
};

} // namespace Mail
