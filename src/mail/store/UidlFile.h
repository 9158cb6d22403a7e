#pragma once

#include "mail/store/StoreError.h"

#include <QByteArray>
#include <QSet>
#include <QString>

namespace Mail {

// The UIDLs received for one mailbox, kept beside its Maildir (`Mail/<n>/uidls`, one a line) so
// that a rebuilt index still knows them: a message deleted here but left on the server is never
// fetched again. Written whole and atomically (QSaveFile) after each committed batch.
class UidlFile
{
public:
    static QSet<QByteArray> read(const QString &path);
    static StoreError write(const QString &path, const QSet<QByteArray> &uidls);
};

} // namespace Mail
