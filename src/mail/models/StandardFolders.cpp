#include "mail/models/StandardFolders.h"

namespace Mail {

const QVector<StandardFolders::Entry> &StandardFolders::all()
{
    static const QVector<Entry> folders = {
        {QString(), QStringLiteral("Входящие"), false},
        {QStringLiteral(".Outbox"), QStringLiteral("Исходящие"), true},
        {QStringLiteral(".Sent"), QStringLiteral("Отправленные"), true},
        {QStringLiteral(".Drafts"), QStringLiteral("Черновики"), true},
        {QStringLiteral(".Trash"), QStringLiteral("Корзина"), false},
    };
    return folders;
}

QString StandardFolders::title(const QString &dirName)
{
    for (const Entry &entry : all()) {
        if (entry.dirName == dirName)
            return entry.title;
    }
    return dirName.startsWith(QLatin1Char('.')) ? dirName.mid(1) : dirName;
}

bool StandardFolders::isOutgoing(const QString &dirName)
{
    for (const Entry &entry : all()) {
        if (entry.dirName == dirName)
            return entry.outgoing;
    }
    return false;
}

} // namespace Mail
