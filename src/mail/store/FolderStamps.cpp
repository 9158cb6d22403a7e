/*
 * Computes a folder's stamp from the modification times of its new/ and cur/ directories and keeps
 * it in the index's meta table under a per-folder key. isCurrent compares the live stamp with the
 * stored one. OwnChange makes that comparison before a change of our own, and afterwards rewrites
 * the stamp only if it matched.
 */
#include "mail/store/FolderStamps.h"

#include <filesystem>
#include <system_error>

namespace Mail {
namespace {

// Nanoseconds where the file system keeps them: a millisecond clock would miss two changes
// close together.
QString modificationTime(const QString &directory)
{
    std::error_code error;
    const auto time =
        std::filesystem::last_write_time(std::filesystem::path(directory.toStdString()), error);
    if (error)
        return QString();
    // Uses the raw tick count of the file clock, whose unit depends on the standard library; only
    // equality between two readings matters.
    return QString::number(static_cast<qint64>(time.time_since_epoch().count()));
}

} // namespace

QString FolderStamps::keyOf(int mailbox, const QString &folder)
{
    // Example: mailbox 3 and folder .Sent give the key stamp:3/.Sent.
    return QStringLiteral("stamp:%1/%2").arg(mailbox).arg(folder);
}

QString FolderStamps::onDisk(int mailbox, const QString &folder) const
{
    const QString path = m_layout.maildir(mailbox).folderPath(folder);
    const QString fresh = modificationTime(path + QLatin1String("/new"));
    const QString seen = modificationTime(path + QLatin1String("/cur"));
    // If either directory cannot be read the stamp is empty, and isCurrent never treats an empty
    // stamp as current.
    if (fresh.isEmpty() || seen.isEmpty())
        return QString();
    return fresh + QLatin1Char(' ') + seen;
}

QString FolderStamps::stored(int mailbox, const QString &folder) const
{
    return m_index.meta(keyOf(mailbox, folder));
}

bool FolderStamps::isCurrent(int mailbox, const QString &folder) const
{
    const QString now = onDisk(mailbox, folder);
    // The live stamp must be non-empty before it is compared, so a missing stored value never
    // counts as current.
    return !now.isEmpty() && now == stored(mailbox, folder);
}

StoreError FolderStamps::record(int mailbox, const QString &folder, const QString &stamp)
{
    return m_index.setMeta(keyOf(mailbox, folder), stamp);
}

FolderStamps::OwnChange::OwnChange(const StoreLayout &layout, IndexDatabase &index, int mailbox,
                                   const QString &folder)
    : m_stamps(layout, index), m_mailbox(mailbox), m_folder(folder),
      m_wasCurrent(m_stamps.isCurrent(mailbox, folder))
{
}

void FolderStamps::OwnChange::succeeded()
{
    // A failed record only costs a rescan at the next start.
    if (m_wasCurrent)
        m_stamps.record(m_mailbox, m_folder, m_stamps.onDisk(m_mailbox, m_folder));
}

} // namespace Mail
