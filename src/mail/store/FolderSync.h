#pragma once

#include "mail/store/FolderStamps.h"
#include "mail/store/IndexDatabase.h"
#include "mail/store/Maildir.h"
#include "mail/store/StoreError.h"
#include "mail/store/StoreLayout.h"
#include "mail/store/Summary.h"

#include <atomic>
#include <functional>

namespace Mail {

struct SyncCounts
{
    int added = 0;
    int removed = 0;
    int changed = 0;
};

// Makes the index follow the message files: compares a folder's file names with its rows, adds
// files that appeared (summarizing them), drops rows whose file vanished and takes flags changed
// by renames. Over an empty index this is the rebuild.
class FolderSync
{
public:
    using Progress = std::function<void(qint64 done, qint64 total)>;
    using FolderChanged = std::function<void(int mailbox, const QString &folder)>;

    FolderSync(const StoreLayout &layout, IndexDatabase &index, const Summarizer &summarizer);

    void setCancelFlag(const std::atomic_bool *cancel) { m_cancel = cancel; }
    void setProgress(Progress progress) { m_progress = std::move(progress); }
    void setFolderChanged(FolderChanged changed) { m_changed = std::move(changed); }

    // Every folder on disk and in the index, or only those whose stamp moved since the index
    // last matched them (FolderStamps): enough after a clean close.
    enum class Scope { AllFolders, ChangedFolders };

    StoreResult<SyncCounts> syncFolder(int mailbox, const QString &folder);
    // Every mailbox on disk and in the index: stale tmp/ files and the folders of the scope;
    // for all folders also the UIDL files, which only a crash can leave behind the index.
    StoreResult<SyncCounts> syncAll(Scope scope = Scope::AllFolders);

private:
    struct FolderWork
    {
        int mailbox = 0;
        QString folder;
        qint64 folderKey = 0;
        QVector<MaildirEntry> toAdd;
        // Taken before the listing: a change during the sync moves it again.
        QString stamp;
    };

    StoreResult<FolderWork> applyRemovalsAndFlags(int mailbox, const QString &folder, SyncCounts &counts);
    StoreError addFiles(const FolderWork &work, qint64 &done, qint64 total, SyncCounts &counts);
    StoreError mergeUidls(int mailbox);
    StoreError recordStamp(const FolderWork &work);
    bool cancelled() const { return m_cancel && m_cancel->load(); }

    const StoreLayout &m_layout;
    IndexDatabase &m_index;
    const Summarizer &m_summarizer;
    const std::atomic_bool *m_cancel = nullptr;
    Progress m_progress;
    FolderChanged m_changed;
};

} // namespace Mail
