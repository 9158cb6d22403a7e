/*
 * Turns a dragged command, category, separator or bar entry into bytes under its own MIME type and
 * back. Encode writes the format version, the kind, both names, the path length and each path
 * index; Decode reads them in that order and gives null when the stream fails, the version or kind
 * is unknown, the depth is out of range, or bytes are left over.
 */
#include "platform/actions/TActionDragData.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>

namespace {

// Raised whenever the layout of the bytes changes, so that an old form is refused.
constexpr qint32 FormatVersion = 1;
// No real arrangement is nested deeper; longer paths are refused as broken.
constexpr qint32 MaxPathDepth = 16;

} // namespace

QString TActionDragData::MimeType()
{
    return QStringLiteral("application/x-tesk-action-client");
}

QByteArray TActionDragData::Encode() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Both sides pin the same stream version, so strings are laid out alike when written and read.
    out.setVersion(QDataStream::Qt_6_4);
    out << FormatVersion << static_cast<qint32>(kind) << name << barName
        << static_cast<qint32>(path.size());
    for (const int index : path)
        out << static_cast<qint32>(index);
    return bytes;
}

std::optional<TActionDragData> TActionDragData::Decode(const QByteArray &bytes)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_4);
    qint32 version = 0;
    qint32 kind = -1;
    qint32 depth = -1;
    TActionDragData data;
    in >> version >> kind >> data.name >> data.barName >> depth;
    if (in.status() != QDataStream::Ok || version != FormatVersion)
        return std::nullopt;
    // The check relies on the enum's order, Command first and BarEntry last.
    if (kind < static_cast<qint32>(TDragKind::Command) ||
        kind > static_cast<qint32>(TDragKind::BarEntry) || depth < 0 || depth > MaxPathDepth)
        return std::nullopt;
    data.kind = static_cast<TDragKind>(kind);
    for (qint32 level = 0; level < depth; ++level) {
        qint32 index = -1;
        in >> index;
        data.path.push_back(index);
    }
    // A short stream fails the status; bytes left over mean another layout.
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return std::nullopt;
    return data;
}

QMimeData *TActionDragData::ToMimeData() const
{
    // The caller owns the new object, as QDrag does once it is given to setMimeData.
    auto *mime = new QMimeData;
    mime->setData(MimeType(), Encode());
    return mime;
}

std::optional<TActionDragData> TActionDragData::FromMimeData(const QMimeData *mime)
{
    if (!mime || !mime->hasFormat(MimeType()))
        return std::nullopt;
    return Decode(mime->data(MimeType()));
}
