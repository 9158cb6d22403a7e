/*
 * Loads and saves a mailbox's set of UIDLs as a text file with one UIDL per line.
 */
#include "mail/store/UidlFile.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace Mail {

QSet<QByteArray> UidlFile::read(const QString &path)
{
    QSet<QByteArray> uidls;
    QFile file(path);
    // A missing or unreadable file gives an empty set, not an error.
    if (!file.open(QIODevice::ReadOnly))
        return uidls;
    const QByteArray content = file.readAll();
    for (const QByteArray &line : content.split('\n')) {
        // Trimming drops a CR and any spaces. Blank lines are ignored, and duplicates collapse in
        // the set.
        const QByteArray uidl = line.trimmed();
        if (!uidl.isEmpty())
            uidls.insert(uidl);
    }
    return uidls;
}

StoreError UidlFile::write(const QString &path, const QSet<QByteArray> &uidls)
{
    QVector<QByteArray> sorted(uidls.cbegin(), uidls.cend());
    // Sorting makes the content depend only on the set, not on hash order.
    std::sort(sorted.begin(), sorted.end());
    QByteArray content;
    for (const QByteArray &uidl : qAsConst(sorted))
        content += uidl + '\n';
    QSaveFile file(path);
    // QSaveFile replaces the target only on commit, so a failed save leaves the previous file
    // unchanged.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        return StoreError::make(StoreError::Code::WriteFailed,
                                QStringLiteral("Не удалось сохранить список полученных писем"),
                                file.errorString());
    return {};
}

} // namespace Mail
