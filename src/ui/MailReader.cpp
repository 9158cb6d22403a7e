#include "ui/MailReader.h"

#include "mail/models/FolderTreeModel.h"
#include "mail/models/MessageListModel.h"
#include "mail/session/MailSession.h"
#include "ui/MainUnit.h"

MailReader::MailReader(TTeskMailerForm &form, Mail::MailSession &session)
    : QObject(&form), m_form(form), m_session(session),
      m_folders(new Mail::FolderTreeModel(session.indexPath(), this)),
      m_messages(new Mail::MessageListModel(session.indexPath(), this))
{
    m_form.twFolders->setModel(m_folders);
    m_form.lwMails->setModel(m_messages);
    connect(&m_session.store(), &Mail::MailStore::folderChanged, m_folders,
            &Mail::FolderTreeModel::folderChanged);
    connect(&m_session.store(), &Mail::MailStore::folderChanged, m_messages,
            &Mail::MessageListModel::folderChanged);
}

MailReader::~MailReader() = default;

void MailReader::loadMailboxes()
{
    QVector<Mail::FolderTreeModel::Mailbox> mailboxes;
    for (const Mailbox &mailbox : m_session.mailboxes())
        mailboxes.push_back({static_cast<int>(mailbox.number), mailbox.postBoxName});
    m_folders->setMailboxes(mailboxes);
}

int MailReader::selectedMailbox() const
{
    const QModelIndex current = m_form.twFolders->currentIndex();
    return current.isValid() ? current.data(Mail::FolderTreeModel::MailboxRole).toInt() : 0;
}

std::optional<qint64> MailReader::shownMessageId() const
{
    return std::nullopt;
}

void MailReader::deleteSelected() {}
void MailReader::markUnread() {}
void MailReader::saveAttachments() {}
void MailReader::chooseEncoding() {}
void MailReader::importMail() {}
