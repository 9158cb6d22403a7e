#pragma once

#include "platform/actions/TActionClient.h"

#include <QString>
#include <optional>

class QMimeData;

// What is dragged onto a command bar while the bars are being customised.
enum class TDragKind
{
    Command,   // a new entry for the command named `name`
    Category,  // a new title whose entries are the commands of category `name`
    Separator, // a new separator
    BarEntry   // the entry at `path` on the bar named `barName`, to be moved
};

// The dragged thing, as carried between the customisation dialog and the bars.
struct TActionDragData
{
    TDragKind kind = TDragKind::Separator;
    QString name;
    QString barName;
    TItemPath path;

    // The data's type on the clipboard of drags; nothing else carries it.
    static QString MimeType();

    QByteArray Encode() const;
    // Null for data of another type or in a broken form.
    static std::optional<TActionDragData> Decode(const QByteArray &bytes);

    QMimeData *ToMimeData() const;
    static std::optional<TActionDragData> FromMimeData(const QMimeData *mime);
};
