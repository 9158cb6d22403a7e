/*
 * Extends Qt's styled delegate with two row looks read from model roles. Rows whose bold role is
 * true are drawn in bold. Rows whose error role holds a text are drawn in red, with a "Не
 * отправлено" tooltip. initStyleOption() applies both looks, styleFor() gives the resulting option
 * for a view, and helpEvent() takes over tooltips only for rows that carry an error.
 */
#include "ui/MailItemDelegate.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QToolTip>

MailItemDelegate::MailItemDelegate(int boldRole, int errorRole, QObject *parent)
    : QStyledItemDelegate(parent), m_boldRole(boldRole), m_errorRole(errorRole)
{
}

void MailItemDelegate::initStyleOption(QStyleOptionViewItem *option,
                                       const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.data(m_boldRole).toBool())
        option->font.setBold(true);
    if (!errorOf(index).isEmpty()) {
        // Selected or not, the row must still read as failed.
        option->palette.setColor(QPalette::Text, Qt::red);
        option->palette.setColor(QPalette::HighlightedText, QColor(255, 200, 200));
    }
}

QStyleOptionViewItem MailItemDelegate::styleFor(const QModelIndex &index, const QWidget *view) const
{
    QStyleOptionViewItem option;
    // Starts from the view's palette, state and font, then applies the same adjustments that
    // painting gets.
    option.initFrom(view);
    option.font = view->font();
    initStyleOption(&option, index);
    return option;
}

bool MailItemDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                 const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const QString error = errorOf(index);
    // Other help events, and rows without an error, go to the base class's usual handling.
    if (event->type() != QEvent::ToolTip || error.isEmpty())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QToolTip::showText(event->globalPos(), tr("Не отправлено: %1").arg(error), view);
    return true;
}

QString MailItemDelegate::errorOf(const QModelIndex &index) const
{
    // A negative role, as the folder tree passes, switches error styling off altogether.
    if (m_errorRole < 0 || !index.isValid())
        return QString();
    // The error belongs to the row, whichever column is asked.
    return index.siblingAtColumn(0).data(m_errorRole).toString();
}
