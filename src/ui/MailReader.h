#pragma once

#include "mail/mime/CharsetOverride.h"
#include "mail/mime/ParsedMessage.h"
#include "mail/store/StoreError.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>

class MailHeaderStrip;
class MailItemDelegate;
class QModelIndex;
class QProgressDialog;
class TTeskMailerForm;

namespace Mail {
class FolderTreeModel;
class MailSession;
class MessageListModel;
class StoreJob;
} // namespace Mail

// The reading side of the main window: the folder tree, the mail list, the header strip and the
// mail text, and the commands on the shown messages (delete, mark unread, save attachments,
// encoding, import).
class MailReader : public QObject
{
    Q_OBJECT

public:
    // What the import asks: the mbox file or Maildir folder, and the receiving mailbox.
    struct ImportChoice
    {
        QString path;
        int mailbox = 0;
    };
    // The dialogs the commands open; replaceable so that the window's tests can answer them.
    using DirectoryChooser = std::function<QString()>;
    using ImportChooser = std::function<std::optional<ImportChoice>()>;

    MailReader(TTeskMailerForm &form, Mail::MailSession &session);
    ~MailReader() override;

    // Fills the folder tree with the stored mailboxes, each with its folders.
    void loadMailboxes();

    // The mailbox of the selected folder or message; 0 when none.
    int selectedMailbox() const;
    // The message shown in the mail text.
    std::optional<qint64> shownMessageId() const { return m_shownId; }
    const Mail::ParsedMessage &shownMessage() const { return m_shown; }
    Mail::FolderTreeModel &folderModel() const { return *m_folders; }
    Mail::MessageListModel &messageModel() const { return *m_messages; }
    MailHeaderStrip &headerStrip() const { return *m_strip; }

    void deleteSelected();
    void markUnread();
    void saveAttachments();
    void chooseEncoding();
    void importMail();

    // The encoding choice for the shown message (it stays with that message for the run).
    void setCharsetOverride(Mail::CharsetOverride charset);
    Mail::CharsetOverride charsetOverride() const;
    // Shows the message as it is stored, headers and all, instead of its text.
    void setShowSource(bool on);
    bool showsSource() const { return m_showSource; }

    void setDirectoryChooser(DirectoryChooser chooser) { m_chooseDirectory = std::move(chooser); }
    void setImportChooser(ImportChooser chooser) { m_chooseImport = std::move(chooser); }
    bool isImporting() const { return !m_importJob.isNull(); }

signals:
    // Another message is shown, or none (reply and forward follow it).
    void shownMessageChanged();
    // An import ended (also when cancelled or failed): the messages taken and those skipped.
    void importFinished(int imported, int skipped);

private:
    void setUpFolderTree();
    void setUpMessageList();
    void setUpIndexProgress();
    void folderSelected(const QModelIndex &current);
    void messageSelected(const QModelIndex &current);
    void showMessage(qint64 id);
    void markShownRead(qint64 id);
    // Marks a message read or unread; the list is told of that one row only.
    Mail::StoreError setSeen(qint64 id, bool seen);
    void storeFolderChanged(int mailbox, const QString &folder);
    void renderShown();
    void clearShown();
    void fitHeaderStrip();
    void updateCommands();
    bool editingText() const;
    QVector<qint64> selectedIds() const;
    void selectRowAfterRemoval(int row);
    void showStoreError(const QString &what, const QString &message);
    void startImport(const ImportChoice &choice);
    void importEnded(Mail::StoreJob *job, const QString &path);
    std::optional<ImportChoice> askImport();
    QString askDirectory();

    TTeskMailerForm &m_form;
    Mail::MailSession &m_session;
    Mail::FolderTreeModel *m_folders = nullptr;
    Mail::MessageListModel *m_messages = nullptr;
    MailHeaderStrip *m_strip = nullptr;

    std::optional<qint64> m_flagsChanging;
    std::optional<qint64> m_shownId;
    QByteArray m_shownRaw;
    Mail::ParsedMessage m_shown;
    QHash<qint64, Mail::CharsetOverride> m_overrides;
    bool m_showSource = false;

    DirectoryChooser m_chooseDirectory;
    ImportChooser m_chooseImport;
    QPointer<Mail::StoreJob> m_importJob;
    QPointer<Mail::StoreJob> m_folderCheck;
    QHash<QPair<int, QString>, QElapsedTimer> m_folderChecks;
    QPointer<QProgressDialog> m_importProgress;
};
