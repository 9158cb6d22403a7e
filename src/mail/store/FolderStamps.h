#pragma once

#include "mail/store/IndexDatabase.h"
#include "mail/store/StoreError.h"
#include "mail/store/StoreLayout.h"

#include <QString>

namespace Mail {

// When a folder's message files last changed, as the modification times of its new/ and cur/
// (adding, removing or renaming a file changes them), kept in the index's meta table. A start
// after a clean close rescans only the folders whose stamp moved: someone else touched them.
class FolderStamps
{
public:
    FolderStamps(const StoreLayout &layout, IndexDatabase &index) : m_layout(layout), m_index(index)
    {
    }

    // The stamp on disk now; empty when the folder is gone.
    QString onDisk(int mailbox, const QString &folder) const;
    QString stored(int mailbox, const QString &folder) const;
    bool isCurrent(int mailbox, const QString &folder) const;
    StoreError record(int mailbox, const QString &folder, const QString &stamp);

    // Around a change of our own: a folder that was current stays current once the change has
    // wholly succeeded (files and index), so that our own writes never cost a rescan. One that was
    // not current, or a change that failed half-way, stays stale for the sync to look at.
    class OwnChange;

private:
    static QString keyOf(int mailbox, const QString &folder);

    const StoreLayout &m_layout;
    IndexDatabase &m_index;
};

class FolderStamps::OwnChange
{
public:
    OwnChange(const StoreLayout &layout, IndexDatabase &index, int mailbox, const QString &folder);
    void succeeded();

private:
    FolderStamps m_stamps;
    int m_mailbox;
    QString m_folder;
    bool m_wasCurrent;
};

} // namespace Mail
