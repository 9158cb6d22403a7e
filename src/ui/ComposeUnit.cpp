/*
 * Edits one outgoing mail message: its sender mailbox, recipients, subject, text and attachments.
 * Fill loads an existing message. TypedMessage checks the addresses strictly before sending, while
 * DraftMessage keeps whatever parses so a draft can always be stored. The actual sending and
 * saving happen in the OnSend and OnSaveDraft handlers. attachments_ and attachmentSizes_ are
 * parallel lists, and the attachment list widget shows one row per entry in the same order.
 * modified_ records unsaved edits so that closing offers to save a draft, unless CloseAfterDone
 * set closingDone_.
 */
#include "ui/ComposeUnit.h"

#include "mail/compose/AddressListParser.h"
#include "platform/kernel/TApplication.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLocale>
#include <QMimeData>
#include <QRegularExpression>
#include <QShortcut>

namespace {

// Used as the window title whenever the subject is blank.
const QString NewMessageTitle = QStringLiteral("Новое письмо");

// "512 байт", "1,5 КБ", "2,3 МБ": Qt's own formatting says "байты" in Russian.
QString SizeText(qint64 bytes)
{
    const QLocale russian(QLocale::Russian);
    // For example, 1023 gives "1023 байт", and 1536 gives 1536 / 1024.0 = 1.5, written "1,5 КБ"
    // with the Russian decimal comma.
    if (bytes < 1024)
        return QStringLiteral("%1 байт").arg(bytes);
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 КБ").arg(russian.toString(bytes / 1024.0, 'f', 1));
    return QStringLiteral("%1 МБ").arg(russian.toString(bytes / (1024.0 * 1024.0), 'f', 1));
}

} // namespace

TComposeForm::TComposeForm(QWidget *parent) : TForm(parent)
{
    setupUi(this);
    Loaded();
    setAcceptDrops(true);
    // The problem label and the attachment list stay hidden until there is something to show.
    lbProblem->hide();
    lvAttachments->hide();
    // The text edit and the fields would take a dropped file as text; the window takes it.
    for (QWidget *target : {static_cast<QWidget *>(meText->viewport()), static_cast<QWidget *>(edTo),
                            static_cast<QWidget *>(edCc), static_cast<QWidget *>(edBcc),
                            static_cast<QWidget *>(edSubject)})
        target->installEventFilter(this);
    // The list is watched both for file drops and for the Delete key.
    lvAttachments->installEventFilter(this);

    // FormClose decides whether the close may go ahead.
    OnClose = [this](QObject *sender, TCloseAction &action) { FormClose(sender, action); };
    connect(btSend, &QPushButton::clicked, this, [this] { btSendClick(btSend); });
    connect(btAttach, &QPushButton::clicked, this, [this] { btAttachClick(btAttach); });
    connect(btSaveDraft, &QPushButton::clicked, this, [this] { btSaveDraftClick(btSaveDraft); });
    connect(edSubject, &QLineEdit::textChanged, this, [this] { edSubjectChange(edSubject); });
    // Ctrl with either the main Return key or the keypad Enter key sends the message, and Ctrl+S
    // saves a draft.
    for (const QKeySequence &keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, [this] { btSendClick(btSend); });
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this), &QShortcut::activated, this,
            [this] { btSaveDraftClick(btSaveDraft); });
    // textEdited fires only on user typing, not on setText, so Fill does not mark the fields as
    // changed.
    const auto changed = [this] { modified_ = true; };
    for (QLineEdit *field : {edTo, edCc, edBcc, edSubject}) {
        connect(field, &QLineEdit::textEdited, this, changed);
        // A shown problem disappears once the user types into the field that currently has the
        // focus.
        connect(field, &QLineEdit::textEdited, this, [this, field] {
            if (lbProblem->isVisible() && field->hasFocus())
                ClearProblem();
        });
    }
    // Unlike textEdited, textChanged also fires on setPlainText, which is why Fill resets
    // modified_ afterwards.
    connect(meText, &QPlainTextEdit::textChanged, this, changed);
    setWindowTitle(NewMessageTitle);
    edTo->setFocus();
    // A fresh window counts as unmodified, so closing it untouched asks nothing.
    modified_ = false;
}

TComposeForm::~TComposeForm() = default;

// The stored item data is the mailbox number, which SelectedMailbox reads back. If no number
// matches selected, the combo keeps its first item current.
void TComposeForm::SetMailboxes(const std::vector<Mailbox> &mailboxes, qint64 selected)
{
    cbFrom->clear();
    for (const Mailbox &mailbox : mailboxes) {
        const QString sender = mailbox.nickName.isEmpty()
                                   ? mailbox.eMailName
                                   : QStringLiteral("%1 <%2>").arg(mailbox.nickName, mailbox.eMailName);
        // An entry reads "nick <e-mail> (post box name)", or "e-mail (post box name)" when the
        // nickname is empty.
        cbFrom->addItem(QStringLiteral("%1 (%2)").arg(sender, mailbox.postBoxName), mailbox.number);
        if (mailbox.number == selected)
            cbFrom->setCurrentIndex(cbFrom->count() - 1);
    }
}

qint64 TComposeForm::SelectedMailbox() const
{
    // An empty combo yields 0.
    return cbFrom->currentData().toLongLong();
}

// Writes the addresses as one comma-separated line that the address parser can read back. For
// example, the name Smith, John becomes "\"Smith, John\" <address>", and an empty name leaves only
// the bare address.
QString TComposeForm::AddressesText(const QList<Mail::OutgoingAddress> &addresses)
{
    QStringList parts;
    for (const Mail::OutgoingAddress &address : addresses) {
        QString name = address.name;
        // A name with a separator or a quote goes in quotes, so it reads back as one entry.
        if (name.contains(QRegularExpression(QStringLiteral("[,;\"<>@()]")))) {
            // Backslashes are doubled before the quotes are escaped, so the backslashes added for
            // quotes are not doubled again.
            name.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
            name = QLatin1Char('"') + name + QLatin1Char('"');
        }
        parts << (name.isEmpty() ? address.address : QStringLiteral("%1 <%2>").arg(name, address.address));
    }
    return parts.join(QLatin1String(", "));
}

void TComposeForm::Fill(const Mail::OutgoingMessage &message)
{
    edTo->setText(AddressesText(message.to));
    edCc->setText(AddressesText(message.cc));
    edBcc->setText(AddressesText(message.bcc));
    edSubject->setText(message.subject);
    meText->setPlainText(message.text);
    meText->moveCursor(QTextCursor::Start);
    // The reply headers are kept unseen in the window and copied into every message it produces.
    inReplyTo_ = message.inReplyTo;
    references_ = message.references;
    // Both parallel lists are emptied together so that their entries stay paired.
    attachments_.clear();
    attachmentSizes_.clear();
    for (const Mail::OutgoingAttachment &attachment : message.attachments)
        AddAttachment(attachment, attachment.data.size());
    // The setText and setPlainText calls above emitted change signals, so the window restarts as
    // unmodified.
    modified_ = false;
}

bool TComposeForm::ReadAddresses(QLineEdit *field, const QString &caption,
                                 QList<Mail::OutgoingAddress> *out)
{
    // A blank or whitespace-only field means no recipients, not an error.
    if (field->text().trimmed().isEmpty()) {
        out->clear();
        return true;
    }
    const Mail::AddressListResult result = Mail::AddressListParser::parse(field->text());
    if (result.error) {
        // The parser's text names the wrong entry already.
        ShowProblem(field, QStringLiteral("%1: %2").arg(caption, result.error.text));
        return false;
    }
    *out = result.addresses;
    return true;
}

std::optional<Mail::OutgoingMessage> TComposeForm::TypedMessage()
{
    // Any earlier problem is cleared so that only the current one shows.
    ClearProblem();
    Mail::OutgoingMessage message;
    // The checks stop at the first field that fails, and that field gets the focus and the
    // message.
    if (!ReadAddresses(edTo, QStringLiteral("Кому"), &message.to) ||
        !ReadAddresses(edCc, QStringLiteral("Копия"), &message.cc) ||
        !ReadAddresses(edBcc, QStringLiteral("Скрытая копия"), &message.bcc))
        return std::nullopt;
    // At least one recipient is needed across To, Cc and Bcc together.
    if (message.to.isEmpty() && message.cc.isEmpty() && message.bcc.isEmpty()) {
        ShowProblem(edTo, QStringLiteral("Укажите хотя бы одного получателя."));
        return std::nullopt;
    }
    message.subject = edSubject->text();
    message.text = meText->toPlainText();
    message.attachments = attachments_;
    message.inReplyTo = inReplyTo_;
    message.references = references_;
    return message;
}

Mail::OutgoingMessage TComposeForm::DraftMessage() const
{
    Mail::OutgoingMessage message;
    // The parser's error is ignored and whatever addresses it returned are kept, so a draft saves
    // even with mistyped addresses.
    const auto lenient = [](const QLineEdit *field) {
        return Mail::AddressListParser::parse(field->text()).addresses;
    };
    message.to = lenient(edTo);
    message.cc = lenient(edCc);
    message.bcc = lenient(edBcc);
    message.subject = edSubject->text();
    message.text = meText->toPlainText();
    message.attachments = attachments_;
    message.inReplyTo = inReplyTo_;
    message.references = references_;
    return message;
}

void TComposeForm::ShowProblem(QWidget *field, const QString &text)
{
    lbProblem->setText(text);
    lbProblem->show();
    // With a null field only the text is shown and the focus stays where it is.
    if (field)
        field->setFocus();
}

void TComposeForm::ClearProblem()
{
    lbProblem->clear();
    lbProblem->hide();
}

void TComposeForm::AddAttachmentFile(const QString &path)
{
    const QFileInfo info(path);
    // Folders, missing files and unreadable files are reported and not attached.
    if (!info.isFile() || !info.isReadable()) {
        ShowProblem(nullptr, QStringLiteral("Файл «%1» нельзя прочитать.").arg(QDir::toNativeSeparators(path)));
        return;
    }
    // The displayed size is the file size at the moment the file is attached.
    AddAttachment(Mail::OutgoingAttachment::fromFile(info.absoluteFilePath()), info.size());
    modified_ = true;
}

void TComposeForm::AddAttachment(const Mail::OutgoingAttachment &attachment, qint64 size)
{
    attachments_.append(attachment);
    attachmentSizes_.append(size);
    UpdateAttachmentList();
}

void TComposeForm::RemoveSelectedAttachments()
{
    // Walking backwards keeps the rows still to be checked at their indices while entries are
    // removed. Row i matches entry i because UpdateAttachmentList builds the rows in list order.
    for (int row = lvAttachments->count() - 1; row >= 0; --row) {
        if (lvAttachments->item(row)->isSelected()) {
            attachments_.removeAt(row);
            attachmentSizes_.removeAt(row);
            modified_ = true;
        }
    }
    UpdateAttachmentList();
}

void TComposeForm::UpdateAttachmentList()
{
    // The whole list is rebuilt from attachments_ on every change.
    lvAttachments->clear();
    for (int i = 0; i < attachments_.size(); ++i)
        lvAttachments->addItem(QStringLiteral("%1 (%2)").arg(attachments_.at(i).fileName,
                                                             SizeText(attachmentSizes_.at(i))));
    const bool shown = !attachments_.isEmpty();
    // The relayout is needed only when the list's visibility flips.
    if (shown != lvAttachments->isVisible()) {
        lvAttachments->setVisible(shown);
        // The alignment leaves room for the list only while it is shown.
        resize(size() + QSize(0, 1));
        resize(size() - QSize(0, 1));
    }
}

void TComposeForm::CloseAfterDone()
{
    // Setting this flag makes FormClose skip the save question for a message already dealt with.
    closingDone_ = true;
    close();
}

void TComposeForm::btSendClick(QObject *)
{
    // Without a handler, sending does nothing.
    if (OnSend)
        OnSend(*this);
}

void TComposeForm::btAttachClick(QObject *)
{
    // Cancelling the dialog returns an empty list, so nothing is added.
    const QStringList paths = QFileDialog::getOpenFileNames(this, QStringLiteral("Вложить файл"));
    for (const QString &path : paths)
        AddAttachmentFile(path);
}

void TComposeForm::btSaveDraftClick(QObject *)
{
    // Edits count as saved only when the handler reports success.
    if (OnSaveDraft && OnSaveDraft(*this))
        modified_ = false;
}

void TComposeForm::edSubjectChange(QObject *)
{
    // simplified() collapses runs of whitespace, so a subject made only of spaces falls back to
    // the default title.
    const QString subject = edSubject->text().simplified();
    setWindowTitle(subject.isEmpty() ? NewMessageTitle : subject);
}

void TComposeForm::FormClose(QObject *, TCloseAction &Action)
{
    // The question is asked only for unsaved edits in a window not closed through CloseAfterDone.
    if (!closingDone_ && modified_) {
        const QMessageBox::StandardButton answer = Application->MessageBox(
            {windowTitle(), QStringLiteral("Письмо не отправлено. Сохранить его в черновиках?"),
             QMessageBox::Question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel});
        // Cancel, or Yes followed by a failed or missing save, keeps the window open. No discards
        // the message.
        if (answer == QMessageBox::Cancel || (answer == QMessageBox::Yes && !(OnSaveDraft && OnSaveDraft(*this)))) {
            Action = caNone;
            return;
        }
    }
    // The window hides and is then deleted from the event loop.
    Action = caHide;
    // A compose window lives for one message.
    deleteLater();
}

bool TComposeForm::AcceptsFiles(const QMimeData *data) const
{
    // One local file among the dropped URLs is enough to accept the drop. AddDroppedFiles then
    // skips any non-local URLs.
    if (!data || !data->hasUrls())
        return false;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            return true;
    }
    return false;
}

void TComposeForm::AddDroppedFiles(const QMimeData *data)
{
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            AddAttachmentFile(url.toLocalFile());
    }
}

void TComposeForm::dragEnterEvent(QDragEnterEvent *event)
{
    // Drags without local files are left unaccepted, so the cursor shows that no drop is possible.
    if (AcceptsFiles(event->mimeData()))
        event->acceptProposedAction();
}

void TComposeForm::dropEvent(QDropEvent *event)
{
    if (!AcceptsFiles(event->mimeData()))
        return;
    AddDroppedFiles(event->mimeData());
    event->acceptProposedAction();
}

bool TComposeForm::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so this one cast serves both event types.
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (AcceptsFiles(drag->mimeData())) {
            drag->acceptProposedAction();
            // Consuming the event stops the child from taking the file path as text.
            return true;
        }
        break;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        if (AcceptsFiles(drop->mimeData())) {
            AddDroppedFiles(drop->mimeData());
            drop->acceptProposedAction();
            return true;
        }
        break;
    }
    case QEvent::KeyPress:
        // Delete removes the selected attachments only when the attachment list has the key.
        if (watched == lvAttachments && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
            RemoveSelectedAttachments();
            return true;
        }
        break;
    default:
        break;
    }
    // Everything not handled here goes on to TForm's filter.
    return TForm::eventFilter(watched, event);
}
