/*
 * Shows the header lines of one parsed message as a grid of bold captions and selectable
 * plain-text values, one row per Field. showMessage() turns addresses, the date and the attachment
 * list into strings and writes them through setField(), which also sets a tooltip for long values.
 * clear() empties every row and hides it. Which rows are visible decides the strip's height, so
 * each change ends with updateGeometry() for the layout above to pick up.
 */
#include "ui/MailHeaderStrip.h"

#include "mail/mime/ParsedMessage.h"
#include "mail/models/ListFormat.h"

#include <QGridLayout>
#include <QLabel>
#include <QStringList>

namespace {

// Gives the name alone when there is no address, the address alone when there is no name, and
// otherwise "name <address>".
QString addressText(const Mail::Address &address)
{
    if (address.name.isEmpty())
        return address.address;
    if (address.address.isEmpty())
        return address.name;
    return QStringLiteral("%1 <%2>").arg(address.name, address.address);
}

QString addressListText(const Mail::AddressList &list)
{
    QStringList parts;
    for (const Mail::Address &address : list)
        parts << addressText(address);
    // Entries are joined with a comma and a space; an empty list gives an empty string.
    return parts.join(QStringLiteral(", "));
}

QString attachmentsText(const QList<Mail::AttachmentInfo> &attachments)
{
    QStringList parts;
    for (const Mail::AttachmentInfo &attachment : attachments) {
        // An attachment without a name is shown by its MIME type in brackets. Each entry then gets
        // its size formatted by ListFormat, and entries are separated by semicolons.
        const QString name = attachment.name.isEmpty()
                                 ? QObject::tr("без имени (%1)").arg(QString::fromLatin1(attachment.mimeType))
                                 : attachment.name;
        parts << QStringLiteral("%1 (%2)").arg(name, Mail::ListFormat::size(attachment.size));
    }
    return parts.join(QStringLiteral("; "));
}

} // namespace

MailHeaderStrip::MailHeaderStrip(QWidget *parent) : QWidget(parent), m_grid(new QGridLayout(this))
{
    // Both tables are indexed by Field, so their order must follow the enum: From, To, Subject,
    // Date, Attachments.
    static const char *const captions[FieldCount] = {"От:", "Кому:", "Тема:", "Дата:",
                                                     "Вложения:"};
    static const char *const names[FieldCount] = {"lbFrom", "lbTo", "lbSubject", "lbDate",
                                                  "lbAttachments"};
    m_grid->setContentsMargins(4, 2, 4, 2);
    m_grid->setHorizontalSpacing(6);
    m_grid->setVerticalSpacing(1);
    for (int field = 0; field < FieldCount; ++field) {
        m_captions[field] = new QLabel(tr(captions[field]), this);
        QFont bold = m_captions[field]->font();
        bold.setBold(true);
        m_captions[field]->setFont(bold);
        m_values[field] = new QLabel(this);
        m_values[field]->setObjectName(QLatin1String(names[field]));
        // Plain text, so a subject or name that looks like markup is shown as it was written.
        m_values[field]->setTextFormat(Qt::PlainText);
        m_values[field]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // A long subject or list of recipients must not widen the window.
        m_values[field]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m_grid->addWidget(m_captions[field], field, 0, Qt::AlignRight | Qt::AlignTop);
        m_grid->addWidget(m_values[field], field, 1);
    }
    m_grid->setColumnStretch(1, 1);
    // The strip starts with every row hidden, as when no message is shown.
    clear();
}

void MailHeaderStrip::showMessage(const Mail::ParsedMessage &message)
{
    setField(From, addressText(message.from));
    QString to = addressListText(message.to);
    // Copy recipients are appended to the Кому row instead of getting a row of their own.
    if (!message.cc.isEmpty())
        to += tr("; копия: %1").arg(addressListText(message.cc));
    setField(To, to);
    setField(Subject, message.subject);
    // A message without a valid date keeps its Дата row, shown empty.
    setField(Date, message.date.isValid()
                       ? message.date.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"))
                       : QString());
    setField(Attachments, attachmentsText(message.attachments));
    // Rows of an empty field take no room, except the four the reader always looks for.
    m_captions[Attachments]->setVisible(!message.attachments.isEmpty());
    m_values[Attachments]->setVisible(!message.attachments.isEmpty());
    // The loop relies on Attachments following the four always-shown fields in the enum.
    for (int field = 0; field < Attachments; ++field) {
        m_captions[field]->setVisible(true);
        m_values[field]->setVisible(true);
    }
    updateGeometry();
}

void MailHeaderStrip::clear()
{
    for (int field = 0; field < FieldCount; ++field) {
        setField(static_cast<Field>(field), QString());
        m_captions[field]->setVisible(false);
        m_values[field]->setVisible(false);
    }
    updateGeometry();
}

QString MailHeaderStrip::text(Field field) const
{
    return m_values[field]->text();
}

void MailHeaderStrip::setField(Field field, const QString &text)
{
    m_values[field]->setText(text);
    // Only values longer than 60 characters get a tooltip with the full text, since the Ignored
    // size policy lets the label cut them off.
    m_values[field]->setToolTip(text.size() > 60 ? text : QString());
}
