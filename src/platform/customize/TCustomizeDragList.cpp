/*
 * Each row stores its encoded TActionDragData under one item role and its hint under the next, and
 * RowData and RowHint read them back. Rows can only be copied out of the list. startDrag replaces
 * Qt's default drag: it takes the selected row, or the current one when nothing is selected, and
 * sends its data with a small picture built from the 16-pixel icon and the caption. mimeData
 * serves the model's own requests for the same data.
 */
#include "platform/customize/TCustomizeDragList.h"

#include "platform/actionbars/XPStyle.h"

#include <QDrag>
#include <QMimeData>

namespace {
constexpr int DragDataRole = Qt::UserRole;
constexpr int HintRole = Qt::UserRole + 1;
} // namespace

TCustomizeDragList::TCustomizeDragList(QWidget *parent) : QListWidget(parent)
{
    // Single selection keeps every drag to one row.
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

void TCustomizeDragList::startDrag(Qt::DropActions supportedActions)
{
    const QList<QListWidgetItem *> selected = selectedItems();
    QListWidgetItem *item = selected.isEmpty() ? currentItem() : selected.front();
    const std::optional<TActionDragData> data = RowData(item);
    // A row without data, or a drag that may not copy, does not start.
    if (!data || !(supportedActions & Qt::CopyAction))
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(data->ToMimeData());
    drag->setPixmap(XPStyle::DragPicture(item->icon().pixmap(QSize(16, 16)), item->text(), font(),
                                         TXPColorMap::FromPalette(palette())));
    // Hot spot at the picture's top-left, so the picture sits below and right of the pointer.
    drag->setHotSpot(QPoint(0, 0));
    // exec returns when the drop or cancel is done; copy is both the only allowed action and the
    // default.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    // One drag at a time: done with, it goes.
    drag->deleteLater();
}
