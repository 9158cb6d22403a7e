/*
 * Builds attachments from a path or from bytes in memory; when no MIME type is passed, one is
 * guessed from the file name's extension alone, never from the content.
 */
#include "OutgoingAttachment.h"

#include <QFileInfo>
#include <QMimeDatabase>

namespace Mail {

namespace {

QByteArray guessMimeType(const QString &fileName)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    // An extension the database does not know yields its default type; both that and an invalid
    // type fall back to application/octet-stream.
    if (!type.isValid() || type.isDefault())
        return QByteArrayLiteral("application/octet-stream");
    return type.name().toLatin1();
}

} // namespace

OutgoingAttachment OutgoingAttachment::fromFile(const QString &path, const QByteArray &mimeType)
{
    OutgoingAttachment attachment;
    attachment.filePath = path;
    // The recipient sees only the last path component, e.g. "/home/u/a.pdf" gives "a.pdf".
    attachment.fileName = QFileInfo(path).fileName();
    attachment.mimeType = mimeType.isEmpty() ? guessMimeType(attachment.fileName) : mimeType;
    return attachment;
}

OutgoingAttachment OutgoingAttachment::fromData(const QByteArray &bytes, const QString &fileName,
                                                const QByteArray &mimeType)
{
    OutgoingAttachment attachment;
    attachment.data = bytes;
    attachment.fileName = fileName;
    attachment.mimeType = mimeType.isEmpty() ? guessMimeType(fileName) : mimeType;
    return attachment;
}

} // namespace Mail
