#pragma once

#include <QObject>
#include <optional>

class TTeskMailerForm;

namespace Mail {
class FolderTreeModel;
class MailSession;
class MessageListModel;
} // namespace Mail

// The reading side of the main window: the folder tree, the mail list, the header strip and the
// mail text, and the commands on the shown messages.
class MailReader : public QObject
{
    Q_OBJECT

public:
    MailReader(TTeskMailerForm &form, Mail::MailSession &session);
    ~MailReader() override;

    // Fills the folder tree with the stored mailboxes, each with its folders.
    void loadMailboxes();

    // The mailbox of the selected folder or message; 0 when none.
    int selectedMailbox() const;
    // The message shown in the mail text.
    std::optional<qint64> shownMessageId() const;

    void deleteSelected();
    void markUnread();
    void saveAttachments();
    void chooseEncoding();
    void importMail();

private:
    TTeskMailerForm &m_form;
    Mail::MailSession &m_session;
    Mail::FolderTreeModel *m_folders = nullptr;
    Mail::MessageListModel *m_messages = nullptr;
};
