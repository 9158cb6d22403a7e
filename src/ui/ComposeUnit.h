#pragma once

#include "mail/accounts/MailboxStore.h"
#include "mail/compose/OutgoingMessage.h"
#include "platform/kernel/TForm.h"
#include "ui_ComposeUnit.h"

#include <functional>
#include <optional>
#include <vector>

// A window to write one message in: not modal, several may be open. "От" picks the mailbox;
// "Кому", "Копия", "Скрытая копия" take addresses as the user types them (checked on sending);
// the attachments are files chosen or dropped on the window, listed with their sizes.
// The window does not send or store anything itself: OnSend and OnSaveDraft do.
class TComposeForm : public TForm, public Ui::TComposeForm
{
    Q_OBJECT

public:
    explicit TComposeForm(QWidget *parent = nullptr);
    ~TComposeForm() override;

    // Asked to send: the handler checks the message, and closes the window when it is queued.
    std::function<void(TComposeForm &)> OnSend;
    // Asked to keep the message as a draft; returns whether it was saved.
    std::function<bool(TComposeForm &)> OnSaveDraft;

    void SetMailboxes(const std::vector<Mailbox> &mailboxes, qint64 selected);
    qint64 SelectedMailbox() const;
    // Fills the fields from a reply's or a forward's draft; the window counts as unchanged.
    void Fill(const Mail::OutgoingMessage &message);
    // The message being answered, which gets its "replied" flag when the answer goes out.
    void SetAnsweredMessage(qint64 id) { answered_ = id; }
    std::optional<qint64> AnsweredMessage() const { return answered_; }
    // The copy last saved in "Черновики", replaced by the next save and removed once sent.
    void SetDraftId(std::optional<qint64> id) { draftId_ = id; }
    std::optional<qint64> DraftId() const { return draftId_; }

    // The message as typed: the sender's address is not set (the mailbox gives it). A wrong
    // address is shown beside the window's fields, its field gets the focus, nothing is returned.
    std::optional<Mail::OutgoingMessage> TypedMessage();
    // Every field as typed, bad addresses included: what a draft keeps.
    Mail::OutgoingMessage DraftMessage() const;

    void AddAttachmentFile(const QString &path);
    const QList<Mail::OutgoingAttachment> &Attachments() const { return attachments_; }

    void ShowProblem(QWidget *field, const QString &text);
    void ClearProblem();

    bool IsModified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }
    // Closes the window without asking about a draft (after it was sent or saved).
    void CloseAfterDone();

    void btSendClick(QObject *Sender);
    void btAttachClick(QObject *Sender);
    void btSaveDraftClick(QObject *Sender);
    void edSubjectChange(QObject *Sender);
    void FormClose(QObject *Sender, TCloseAction &Action);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // Reads one address field; false (with the problem shown) when an entry is wrong.
    bool ReadAddresses(QLineEdit *field, const QString &caption, QList<Mail::OutgoingAddress> *out);
    static QString AddressesText(const QList<Mail::OutgoingAddress> &addresses);
    bool AcceptsFiles(const QMimeData *data) const;
    void AddDroppedFiles(const QMimeData *data);
    void AddAttachment(const Mail::OutgoingAttachment &attachment, qint64 size);
    void RemoveSelectedAttachments();
    void UpdateAttachmentList();

    QList<Mail::OutgoingAttachment> attachments_;
    QList<qint64> attachmentSizes_;
    std::optional<qint64> answered_;
    std::optional<qint64> draftId_;
    bool modified_ = false;
    bool closingDone_ = false;
    // An answer's In-Reply-To and References, which the fields do not show.
    QString inReplyTo_;
    QStringList references_;
};
