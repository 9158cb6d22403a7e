#pragma once

#include <QByteArray>
#include <QString>

namespace Mail {

// A file attached to an outgoing message: either a path read when the message is built, or bytes
// already in memory (a forwarded original's attachment). fileName is what the recipient sees.
struct OutgoingAttachment {
    QString filePath;
    QByteArray data;
    QString fileName;
    QByteArray mimeType = QByteArrayLiteral("application/octet-stream");

    static OutgoingAttachment fromFile(const QString &path, const QByteArray &mimeType = {});
    static OutgoingAttachment fromData(const QByteArray &bytes, const QString &fileName,
                                       const QByteArray &mimeType = {});
};

} // namespace Mail
