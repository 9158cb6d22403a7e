#pragma once

#include "platform/actions/TActionDragData.h"

#include <QListWidget>

// A list in the customisation dialog whose rows can be dragged onto the command bars: each
// row carries what it puts there (a command, a category, a separator). Dragging copies;
// the list itself takes no drops.
class TCustomizeDragList : public QListWidget
{
    Q_OBJECT

public:
    explicit TCustomizeDragList(QWidget *parent = nullptr);

    QListWidgetItem *AddRow(const QIcon &icon, const QString &text, const TActionDragData &data,
                            const QString &hint = QString());
    // What the row puts on a bar, or null for a row that carries nothing.
    static std::optional<TActionDragData> RowData(const QListWidgetItem *item);
    static QString RowHint(const QListWidgetItem *item);

protected:
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QList<QListWidgetItem *> &items) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }
    // The row's picture and caption follow the pointer, beside it, not the whole row over it.
    void startDrag(Qt::DropActions supportedActions) override;
};
