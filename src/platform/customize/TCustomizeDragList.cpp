#include "platform/customize/TCustomizeDragList.h"

#include <QMimeData>

namespace {
constexpr int DragDataRole = Qt::UserRole;
constexpr int HintRole = Qt::UserRole + 1;
} // namespace

TCustomizeDragList::TCustomizeDragList(QWidget *parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
}

QListWidgetItem *TCustomizeDragList::AddRow(const QIcon &icon, const QString &text,
                                            const TActionDragData &data, const QString &hint)
{
    auto *item = new QListWidgetItem(icon, text, this);
    item->setData(DragDataRole, data.Encode());
    item->setData(HintRole, hint);
    return item;
}

std::optional<TActionDragData> TCustomizeDragList::RowData(const QListWidgetItem *item)
{
    if (!item)
        return std::nullopt;
    return TActionDragData::Decode(item->data(DragDataRole).toByteArray());
}

QString TCustomizeDragList::RowHint(const QListWidgetItem *item)
{
    return item ? item->data(HintRole).toString() : QString();
}

QStringList TCustomizeDragList::mimeTypes() const
{
    return {TActionDragData::MimeType()};
}

QMimeData *TCustomizeDragList::mimeData(const QList<QListWidgetItem *> &items) const
{
    const std::optional<TActionDragData> data =
        items.isEmpty() ? std::nullopt : RowData(items.front());
    return data ? data->ToMimeData() : nullptr;
}
