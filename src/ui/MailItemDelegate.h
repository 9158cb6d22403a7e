#pragma once

#include <QStyledItemDelegate>

// Draws the folder tree and the mail list the way a mail client reads: rows whose `boldRole`
// is true (unread mail, a folder holding some) in bold, and rows whose `errorRole` holds a text
// (an outgoing message that failed to go) in red with that text as their tooltip.
class MailItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // errorRole < 0: the rows carry no error.
    MailItemDelegate(int boldRole, int errorRole, QObject *parent = nullptr);

    // How a row is drawn in `view`: font, colours, text (what paint() uses).
    QStyleOptionViewItem styleFor(const QModelIndex &index, const QWidget *view) const;

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view,
                   const QStyleOptionViewItem &option, const QModelIndex &index) override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    QString errorOf(const QModelIndex &index) const;

    int m_boldRole;
    int m_errorRole;
};
