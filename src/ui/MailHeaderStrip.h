#pragma once

#include <QWidget>

class QLabel;
class QGridLayout;

namespace Mail {
struct ParsedMessage;
}

// The header strip above the mail text: От, Кому, Тема, Дата of the shown message and its
// attachments with their sizes. Empty while no message is shown.
class MailHeaderStrip : public QWidget
{
    Q_OBJECT

public:
    enum Field { From, To, Subject, Date, Attachments, FieldCount };

    explicit MailHeaderStrip(QWidget *parent = nullptr);

    void showMessage(const Mail::ParsedMessage &message);
    void clear();
    // What the strip shows in a field (for the window's tests and the accessibility tree).
    QString text(Field field) const;

private:
    void setField(Field field, const QString &text);

    QGridLayout *m_grid = nullptr;
    QLabel *m_captions[FieldCount] = {};
    QLabel *m_values[FieldCount] = {};
};
