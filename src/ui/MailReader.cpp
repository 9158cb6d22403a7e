/*
 * Connects the main window's folder tree, mail list, header panel and text box to the mail
 * session. Choosing a folder loads its list and may start a background sync; choosing a row reads
 * the raw message, parses it and shows it. The raw bytes and the parsed form of the shown message
 * are kept, so an encoding change or the source view can render again without reading the store.
 * Delete, mark unread, saving attachments and mbox/Maildir import act on the store and then reload
 * the models, with updateCommands() re-enabling the matching actions. An import runs as a StoreJob
 * with a progress dialog, which the destructor cancels and waits for.
 */
#include "ui/MailReader.h"

#include "mail/mime/MessageParser.h"
#include "mail/models/FolderTreeModel.h"
#include "mail/models/MessageListModel.h"
#include "mail/session/MailSession.h"
#include "platform/kernel/TApplication.h"
#include "ui/ImportMailDialog.h"
#include "ui/MailHeaderStrip.h"
#include "ui/MailItemDelegate.h"
#include "ui/MailStatus.h"
#include "ui/MainUnit.h"

#include <QAbstractSpinBox>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QStringDecoder>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

namespace {

using Mail::FolderTreeModel;
using Mail::MessageListModel;

// In milliseconds: a folder is synced again only once a minute has passed since its last check.
constexpr qint64 FolderCheckInterval = 60 * 1000;

QString progressText(qint64 done, qint64 total)
{
    return MailReader::tr("Обновление списка писем: %1 из %2").arg(done).arg(total);
}

// A file name an attachment may be saved under: no folders, no control characters, no name
// that hides the file or means "this folder".
QString safeFileName(const QString &name, int number)
{
    // Example: "../a:b.txt" becomes ".._a_b.txt" once the slash and colon are replaced. Dropping
    // the leading dots then gives "_a_b.txt".
    QString safe;
    for (const QChar c : name) {
        const bool forbidden = c.category() == QChar::Other_Control || c == QLatin1Char('/') ||
                               c == QLatin1Char('\\') || c == QLatin1Char(':');
        safe += forbidden ? QLatin1Char('_') : c;
    }
    safe = safe.trimmed();
    while (safe.startsWith(QLatin1Char('.')))
        safe.remove(0, 1);
    // A name that is empty or made only of dots falls back to a numbered one, using the
    // attachment's position counted from 1.
    if (safe.isEmpty())
        safe = MailReader::tr("вложение-%1").arg(number);
    return safe.left(200);
}

// "name.ext", "name (2).ext", ...: the first that does not exist yet, created empty so that
// nothing else takes it.
std::optional<QString> createNewFile(const QDir &folder, const QString &name, QFile &file)
{
    // completeBaseName and suffix split at the last dot. So "a.tar.gz" is retried as "a.tar
    // (2).gz", then "a.tar (3).gz".
    const QFileInfo info(name);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    // At most 999 names are tried; if all of them are taken, no file is made.
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const QString candidate =
            attempt == 1 ? name : QStringLiteral("%1 (%2)%3").arg(base).arg(attempt).arg(suffix);
        file.setFileName(folder.filePath(candidate));
        // NewOnly fails when the name already exists, so the check and the creation are one step
        // and an existing file is never overwritten.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return candidate;
        if (!file.exists())
            return std::nullopt; // not a clash: the folder refuses the file
    }
    return std::nullopt;
}

QString sourceText(const QByteArray &raw, Mail::CharsetOverride charset)
{
    const QByteArray name = Mail::charsetOverrideName(charset);
    // Without an override name the text is decoded as UTF-8. A name the decoder does not know
    // falls back to QString::fromUtf8.
    QStringDecoder decoder(name.isEmpty() ? QByteArray("UTF-8") : name);
    if (!decoder.isValid())
        return QString::fromUtf8(raw);
    return decoder(raw);
}

} // namespace

// Both models read the same index path from the session. The header strip is placed inside the
// form's plMailInfo panel.
MailReader::MailReader(TTeskMailerForm &form, Mail::MailSession &session)
    : QObject(&form), m_form(form), m_session(session),
      m_folders(new FolderTreeModel(session.indexPath(), this)),
      m_messages(new MessageListModel(session.indexPath(), this)),
      m_strip(new MailHeaderStrip(form.plMailInfo))
{
    setUpFolderTree();
    setUpMessageList();
    setUpIndexProgress();
    m_strip->setProperty("align", QStringLiteral("alClient"));
    m_strip->show();
    // Store changes reach both the folder model, which handles them itself, and
    // storeFolderChanged(), which decides whether the list is read again.
    connect(&m_session.store(), &Mail::MailStore::folderChanged, m_folders,
            &FolderTreeModel::folderChanged);
    connect(&m_session.store(), &Mail::MailStore::folderChanged, this,
            &MailReader::storeFolderChanged);
    // A focus move can change whether Delete belongs to a text field (see editingText), so the
    // commands are refreshed on each one.
    connect(qApp, &QApplication::focusChanged, this, &MailReader::updateCommands);
    // Starts with no message shown and the text box editable.
    clearShown();
}

MailReader::~MailReader()
{
    // An import still running is told to stop and waited for without a time limit before the
    // reader's members go away.
    if (m_importJob) {
        m_importJob->cancel();
        m_importJob->wait(-1);
    }
}

void MailReader::setUpFolderTree()
{
    QTreeView *tree = m_form.twFolders;
    tree->setModel(m_folders);
    // Folder rows are bold through HasUnreadRole; -1 turns error styling off for the tree.
    tree->setItemDelegate(new MailItemDelegate(FolderTreeModel::HasUnreadRole, -1, tree));
    connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { folderSelected(current); });
}

void MailReader::setUpMessageList()
{
    QTreeView *list = m_form.lwMails;
    // Sorting is switched on only once the indicator says Дата, newest first: switching it on
    // sorts by the indicator at once, which would otherwise be the first column.
    list->setSortingEnabled(false);
    list->setModel(m_messages);
    list->setItemDelegate(
        new MailItemDelegate(MessageListModel::UnreadRole, MessageListModel::SendErrorRole, list));
    QHeaderView *header = list->header();
    header->setSortIndicator(MessageListModel::DateColumn, Qt::DescendingOrder);
    list->setSortingEnabled(true);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(MessageListModel::SubjectColumn, QHeaderView::Stretch);
    header->resizeSection(MessageListModel::PersonColumn, 180);
    header->resizeSection(MessageListModel::DateColumn, 125);
    header->resizeSection(MessageListModel::SizeColumn, 70);
    // A change of current row shows a message. A change of selection, or a model reset, only
    // refreshes the commands.
    connect(list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { messageSelected(current); });
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MailReader::updateCommands);
    connect(m_messages, &QAbstractItemModel::modelReset, this, &MailReader::updateCommands);
}

void MailReader::setUpIndexProgress()
{
    // Indexing progress goes to the status bar. Once the index is ready, the bar is cleared and
    // both models read the index again.
    connect(&m_session, &Mail::MailSession::indexProgress, this, [this](qint64 done, qint64 total) {
        ShowMailStatus(*m_form.StatusBar1, progressText(done, total));
    });
    connect(&m_session, &Mail::MailSession::indexReady, this, [this] {
        ShowMailStatus(*m_form.StatusBar1, QString());
        m_folders->refresh();
        m_messages->reload();
    });
}

void MailReader::loadMailboxes()
{
    QVector<FolderTreeModel::Mailbox> mailboxes;
    for (const Mailbox &mailbox : m_session.mailboxes())
        mailboxes.push_back({static_cast<int>(mailbox.number), mailbox.postBoxName});
    m_folders->setMailboxes(mailboxes);
    m_form.twFolders->expandAll();
    updateCommands();
}

int MailReader::selectedMailbox() const
{
    const QModelIndex current = m_form.twFolders->currentIndex();
    // Gives 0 when no row is current.
    return current.isValid() ? current.data(FolderTreeModel::MailboxRole).toInt() : 0;
}

void MailReader::folderSelected(const QModelIndex &current)
{
    // A mailbox row is not a folder, so selecting it leaves the list as it was.
    if (!current.isValid() || current.data(FolderTreeModel::IsMailboxRole).toBool())
        return;
    const int mailbox = current.data(FolderTreeModel::MailboxRole).toInt();
    const QString folder = current.data(FolderTreeModel::FolderRole).toString();
    // Selecting the folder already listed again does nothing, which keeps the shown message.
    if (mailbox == m_messages->mailbox() && folder == m_messages->folder())
        return;
    m_messages->setFolder(mailbox, folder);
    clearShown();
    // Files another program put in or took out since the index last looked are found in the
    // background; the list follows when the check changes something.
    // One check at a time, and a folder looked at lately is not looked at again: at 100,000
    // messages a check is a few hundred ms of disk work.
    const std::optional<Mail::Folder> known = Mail::folderFromDirName(folder);
    // operator[] creates an invalid timer for a folder never checked, so its first visit counts as
    // not recent.
    QElapsedTimer &lastCheck = m_folderChecks[qMakePair(mailbox, folder)];
    const bool recent = lastCheck.isValid() && lastCheck.elapsed() < FolderCheckInterval;
    // Only folders whose name maps to a known Folder are synced, and never while the session is
    // indexing.
    if (known && !recent && !m_folderCheck && !m_session.isIndexing()) {
        m_folderCheck = m_session.store().startFolderSync(mailbox, *known);
        if (m_folderCheck) {
            lastCheck.start();
            connect(m_folderCheck, &Mail::StoreJob::finished, m_folderCheck, &QObject::deleteLater);
        }
    }
}

void MailReader::messageSelected(const QModelIndex &current)
{
    if (!current.isValid()) {
        clearShown();
        return;
    }
    const qint64 id = current.data(MessageListModel::MessageIdRole).toLongLong();
    // Selecting the message already shown again does not read it a second time.
    if (m_shownId == id)
        return;
    showMessage(id);
}

void MailReader::showMessage(qint64 id)
{
    const Mail::StoreResult<QByteArray> raw = m_session.store().readMessage(id);
    // On a read failure the error text is shown read-only. m_shownId stays empty, since
    // clearShown() has just reset it.
    if (!raw.ok()) {
        clearShown();
        m_form.mmMail->setPlainText(tr("Письмо не удалось прочитать: %1").arg(raw.error.message()));
        m_form.mmMail->setReadOnly(true);
        return;
    }
    m_shownId = id;
    // The raw bytes are kept for rendering with another charset, for the source view and for
    // saving attachments.
    m_shownRaw = raw.value;
    renderShown();
    emit shownMessageChanged();
    // Marking read renames the file and writes the index: done once the text is on the
    // screen, and only for a message still shown then (Down held skims without marking).
    if (m_form.lwMails->currentIndex().data(MessageListModel::UnreadRole).toBool())
        QTimer::singleShot(0, this, [this, id] { markShownRead(id); });
}

void MailReader::markShownRead(qint64 id)
{
    if (m_shownId != id)
        return;
    const Mail::StoreError error = setSeen(id, true);
    if (!error.ok())
        ShowMailStatus(*m_form.StatusBar1, error.message());
}

Mail::StoreError MailReader::setSeen(qint64 id, bool seen)
{
    // While the store writes the flag, m_flagsChanging lets storeFolderChanged() ignore a folder
    // change raised during the call. Afterwards only this one row is refreshed.
    m_flagsChanging = id;
    const Mail::StoreError error = m_session.store().setSeen(id, seen);
    m_flagsChanging.reset();
    m_messages->messageChanged(id);
    return error;
}

void MailReader::storeFolderChanged(int mailbox, const QString &folder)
{
    // A read mark of our own changes one row, which setSeen() tells the list; a folder of
    // 100,000 rows is not read again for it.
    if (!m_flagsChanging)
        m_messages->folderChanged(mailbox, folder);
}

void MailReader::renderShown()
{
    // Parsed again on each render with the current charset override, so a change of override takes
    // effect at once.
    m_shown = Mail::parseMessage(m_shownRaw, charsetOverride());
    m_strip->showMessage(m_shown);
    fitHeaderStrip();
    m_form.mmMail->setReadOnly(true);
    // The source view takes precedence over the parsed text. A damaged message keeps its partial
    // text behind a notice.
    if (m_showSource) {
        m_form.mmMail->setPlainText(sourceText(m_shownRaw, charsetOverride()));
    } else if (m_shown.parseFailed) {
        m_form.mmMail->setPlainText(
            tr("[Письмо повреждено: показано то, что удалось прочитать. Исходный текст — в "
               "меню «Кодировка».]\n\n") +
            m_shown.text);
    } else {
        m_form.mmMail->setPlainText(m_shown.text);
    }
    updateCommands();
}

void MailReader::clearShown()
{
    // shownMessageChanged is sent only when a message was shown, so clearing again stays silent.
    const bool wasShown = m_shownId.has_value();
    m_shownId.reset();
    m_shownRaw.clear();
    m_shown = Mail::ParsedMessage();
    m_strip->clear();
    fitHeaderStrip();
    // With no message the text is the free notepad it always was.
    if (m_form.mmMail->isReadOnly()) {
        m_form.mmMail->clear();
        m_form.mmMail->setReadOnly(false);
    }
    updateCommands();
    if (wasShown)
        emit shownMessageChanged();
}

void MailReader::fitHeaderStrip()
{
    // The panel is as tall as the strip's rows; the aligner gives the rest to the text.
    const int height = m_shownId ? m_strip->sizeHint().height() : 33;
    if (m_form.plMailInfo->height() != height)
        m_form.plMailInfo->resize(m_form.plMailInfo->width(), height);
}

// True for a focused editable line edit, text edit or combo box, and for any spin box. Read-only
// fields and other widgets let Delete go to the command.
bool MailReader::editingText() const
{
    // The window's own focus: the one keys go to once it is active.
    const QWidget *focus = m_form.focusWidget();
    if (!focus)
        return false;
    if (const auto *edit = qobject_cast<const QLineEdit *>(focus))
        return !edit->isReadOnly();
    if (const auto *edit = qobject_cast<const QPlainTextEdit *>(focus))
        return !edit->isReadOnly();
    if (const auto *edit = qobject_cast<const QTextEdit *>(focus))
        return !edit->isReadOnly();
    if (const auto *combo = qobject_cast<const QComboBox *>(focus))
        return combo->isEditable();
    return qobject_cast<const QAbstractSpinBox *>(focus) != nullptr;
}

void MailReader::updateCommands()
{
    // The shown message counts as selected: a view given focus makes its first row current
    // (and so shown) without selecting it.
    const bool selected = m_shownId || (m_form.lwMails->selectionModel() &&
                                        m_form.lwMails->selectionModel()->hasSelection());
    // Del is offered to the commands before the focused field: a field being edited keeps it.
    m_form.DeleteMailAction->SetEnabled(selected && !editingText());
    m_form.MarkUnreadAction->SetEnabled(selected);
    m_form.SaveAttachmentsAction->SetEnabled(m_shownId && !m_shown.attachments.isEmpty());
    m_form.EncodingAction->SetEnabled(m_shownId.has_value());
    // Import is offered only while no import is running.
    m_form.ImportMailAction->SetEnabled(!isImporting());
}

QVector<qint64> MailReader::selectedIds() const
{
    QVector<qint64> ids;
    // selectedRows gives one index per row, in column 0, where the message id is read.
    const QModelIndexList rows = m_form.lwMails->selectionModel()->selectedRows();
    ids.reserve(rows.size());
    for (const QModelIndex &row : rows)
        ids.push_back(row.data(MessageListModel::MessageIdRole).toLongLong());
    // With nothing selected, the shown message is used, matching the rule in updateCommands().
    if (ids.isEmpty() && m_shownId)
        ids.push_back(*m_shownId);
    return ids;
}

void MailReader::deleteSelected()
{
    const QVector<qint64> ids = selectedIds();
    if (ids.isEmpty())
        return;
    // In the trash folder, deleting removes messages for good and only after a Yes. Anywhere else
    // they are moved to the trash without asking.
    const bool inTrash = m_messages->folder() == Mail::folderDirName(Mail::Folder::Trash);
    if (inTrash) {
        const QString text = ids.size() == 1
                                 ? tr("Удалить письмо навсегда? Его нельзя будет вернуть.")
                                 : tr("Удалить выбранные письма (%1) навсегда? Их нельзя будет "
                                      "вернуть.")
                                       .arg(ids.size());
        const auto answer = Application->MessageBox(
            {Application->Title(), text, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No});
        if (answer != QMessageBox::Yes)
            return;
    }
    // The current row is taken before clearShown() and the deletions, so the selection can land
    // where that message was.
    const int firstRow = m_form.lwMails->currentIndex().row();
    clearShown();
    // The first store error stops the loop. Messages already handled stay moved or removed, and
    // the list is reloaded anyway.
    for (const qint64 id : ids) {
        const Mail::StoreError error = inTrash
                                           ? m_session.store().removeForGood(id)
                                           : m_session.store().moveToFolder(id, Mail::Folder::Trash);
        if (!error.ok()) {
            showStoreError(tr("Письмо не удалось удалить."), error.message());
            break;
        }
    }
    selectRowAfterRemoval(firstRow);
}

void MailReader::selectRowAfterRemoval(int row)
{
    // The next message takes the place of the deleted one, as the reader expects.
    m_messages->reload();
    const int count = m_messages->rowCount();
    // An empty list, or no current row (-1), clears the selection instead of choosing a row.
    if (count == 0 || row < 0) {
        m_form.lwMails->selectionModel()->clear();
        updateCommands();
        return;
    }
    // Clamped to the last row. Deleting the last of 5 rows (row 4) leaves 4 rows, so row 3 is
    // selected.
    const QModelIndex next = m_messages->index(std::min(row, count - 1), 0);
    m_form.lwMails->selectionModel()->setCurrentIndex(
        next, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void MailReader::markUnread()
{
    // Each message is marked through setSeen(), which refreshes its row; the first error stops the
    // rest.
    for (const qint64 id : selectedIds()) {
        const Mail::StoreError error = setSeen(id, false);
        if (!error.ok()) {
            showStoreError(tr("Письмо не удалось отметить."), error.message());
            return;
        }
    }
}

QString MailReader::askDirectory()
{
    // When m_chooseDirectory is set, it replaces the folder dialog.
    if (m_chooseDirectory)
        return m_chooseDirectory();
    return QFileDialog::getExistingDirectory(&m_form, tr("Сохранить вложения в папку"),
                                             QDir::homePath());
}

void MailReader::saveAttachments()
{
    if (!m_shownId || m_shown.attachments.isEmpty())
        return;
    const QString folderPath = askDirectory();
    if (folderPath.isEmpty())
        return;
    const QDir folder(folderPath);
    // A parser over the kept raw bytes gives each attachment's data by its index.
    const Mail::MessageParser parser = Mail::MessageParser::structureOnly(m_shownRaw);
    QStringList saved;
    QStringList renamed;
    int number = 0;
    for (const Mail::AttachmentInfo &attachment : m_shown.attachments) {
        // number counts attachments from 1 and is used only for the fallback name.
        const QString wanted = safeFileName(attachment.name, ++number);
        QFile file;
        const std::optional<QString> name = createNewFile(folder, wanted, file);
        const QByteArray data = parser.attachmentData(attachment.index);
        // Failing to find a name, to write all bytes or to flush stops the whole save. The file
        // opened for this attachment is removed, while attachments saved before it stay.
        if (!name || file.write(data) != data.size() || !file.flush()) {
            if (file.isOpen())
                file.remove();
            showStoreError(tr("Вложение «%1» не удалось сохранить.").arg(wanted),
                           file.errorString());
            return;
        }
        saved << *name;
        // A name changed by createNewFile is listed in the report, for example «a.txt» saved as «a
        // (2).txt».
        if (*name != wanted)
            renamed << tr("«%1» сохранено как «%2»").arg(wanted, *name);
    }
    QString text = tr("Сохранено вложений: %1 в папку %2.")
                       .arg(saved.size())
                       .arg(QDir::toNativeSeparators(folder.absolutePath()));
    if (!renamed.isEmpty())
        text += tr("\nТакие файлы уже были, поэтому:\n") + renamed.join(QLatin1Char('\n'));
    Application->MessageBox({Application->Title(), text, QMessageBox::Information, QMessageBox::Ok});
}

Mail::CharsetOverride MailReader::charsetOverride() const
{
    // Auto unless the shown message has its own entry. Entries are kept per message id for as long
    // as this reader lives.
    return m_shownId ? m_overrides.value(*m_shownId, Mail::CharsetOverride::Auto)
                     : Mail::CharsetOverride::Auto;
}

void MailReader::setCharsetOverride(Mail::CharsetOverride charset)
{
    if (!m_shownId)
        return;
    // Auto is stored as no entry at all, so the map holds only real overrides.
    if (charset == Mail::CharsetOverride::Auto)
        m_overrides.remove(*m_shownId);
    else
        m_overrides.insert(*m_shownId, charset);
    renderShown();
}

void MailReader::setShowSource(bool on)
{
    m_showSource = on;
    if (m_shownId)
        renderShown();
}

void MailReader::chooseEncoding()
{
    if (!m_shownId)
        return;
    QMenu menu(&m_form);
    menu.setObjectName(QStringLiteral("EncodingMenu"));
    auto *group = new QActionGroup(&menu);
    const QStringList titles = Mail::charsetOverrideTitles();
    // Entries follow the order of charsetOverrideTitles(), and each position is cast straight to
    // CharsetOverride, so the two must stay in step.
    for (int choice = 0; choice < titles.size(); ++choice) {
        QAction *entry = menu.addAction(titles[choice]);
        entry->setCheckable(true);
        entry->setChecked(static_cast<int>(charsetOverride()) == choice);
        entry->setActionGroup(group);
        connect(entry, &QAction::triggered, this, [this, choice] {
            setCharsetOverride(static_cast<Mail::CharsetOverride>(choice));
        });
    }
    menu.addSeparator();
    QAction *source = menu.addAction(tr("Исходный текст письма"));
    source->setCheckable(true);
    source->setChecked(m_showSource);
    connect(source, &QAction::toggled, this, &MailReader::setShowSource);
    // exec() blocks until the menu closes. The menu and its action group are destroyed when this
    // function returns.
    menu.exec(QCursor::pos());
}

std::optional<MailReader::ImportChoice> MailReader::askImport()
{
    // When m_chooseImport is set, it replaces the dialog.
    if (m_chooseImport)
        return m_chooseImport();
    QVector<ImportMailDialog::MailboxChoice> choices;
    for (const Mailbox &mailbox : m_session.mailboxes())
        choices.push_back({static_cast<int>(mailbox.number), mailbox.postBoxName});
    // With no mailbox there is nowhere to import to, so the user is told and nothing is asked.
    if (choices.isEmpty()) {
        Application->MessageBox({Application->Title(),
                                 tr("Сначала создайте почтовый ящик: почта импортируется в его "
                                    "папку «Входящие»."),
                                 QMessageBox::Information, QMessageBox::Ok});
        return std::nullopt;
    }
    ImportMailDialog dialog(choices, selectedMailbox(), &m_form);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return ImportChoice{dialog.path(), dialog.mailbox()};
}

void MailReader::importMail()
{
    if (isImporting())
        return;
    const std::optional<ImportChoice> choice = askImport();
    // A choice with an empty path, or a mailbox number of 0 or less, is ignored.
    if (choice && !choice->path.isEmpty() && choice->mailbox > 0)
        startImport(*choice);
}

void MailReader::startImport(const ImportChoice &choice)
{
    const QFileInfo source(choice.path);
    if (!source.exists()) {
        showStoreError(tr("Нечего импортировать: %1 не найден.")
                           .arg(QDir::toNativeSeparators(choice.path)),
                       QString());
        return;
    }
    m_session.store().ensureMailbox(choice.mailbox);
    Mail::MailStore &store = m_session.store();
    // A folder is read as Maildir, anything else as an mbox file.
    Mail::StoreJob *job = source.isDir() ? store.importMaildir(choice.path, choice.mailbox)
                                         : store.importMbox(choice.path, choice.mailbox);
    m_importJob = job;
    auto *progress = new QProgressDialog(tr("Импорт почты из %1...").arg(source.fileName()),
                                         tr("Отмена"), 0, 0, &m_form);
    progress->setObjectName(QStringLiteral("ImportProgress"));
    progress->setWindowTitle(tr("Импорт почты"));
    progress->setMinimumDuration(0);
    // Automatic close and reset are off, so the dialog stays up until importEnded() deletes it.
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    m_importProgress = progress;
    // Cancel only asks the job to stop. The finished signal still arrives, and importEnded()
    // reports the cancel.
    connect(progress, &QProgressDialog::canceled, job, &Mail::StoreJob::cancel);
    // Progress comes in bytes of an mbox or in messages of a Maildir; the bar shows the share.
    connect(job, &Mail::StoreJob::progress, progress, [progress, job](qint64 done, qint64 total) {
        progress->setMaximum(1000);
        // Scaled to 1000 steps: 3 MB done of 12 MB gives 3000/12 = 250. Done beyond total is
        // capped at 1000, and a total of 0 shows 0.
        progress->setValue(total > 0 ? static_cast<int>(std::min<qint64>(done * 1000 / total, 1000)) : 0);
        progress->setLabelText(MailReader::tr("Импортировано писем: %1").arg(job->processed()));
    });
    const QString path = choice.path;
    // The path is copied into the lambda for the closing message.
    connect(job, &Mail::StoreJob::finished, this, [this, job, path] { importEnded(job, path); });
    updateCommands();
    progress->show();
}

void MailReader::importEnded(Mail::StoreJob *job, const QString &path)
{
    // Checked first, since the pointer can be null here.
    if (m_importProgress)
        m_importProgress->deleteLater();
    // Counts and error are read before the job is scheduled for deletion.
    const int imported = job->processed();
    const int skipped = job->skipped();
    const Mail::StoreError error = job->error();
    job->deleteLater();
    // Clearing m_importJob re-enables import in updateCommands() and keeps the destructor from
    // waiting on a finished job.
    m_importJob.clear();
    updateCommands();
    m_folders->refresh();
    m_messages->reload();

    QString text;
    // A cancelled import is reported as interrupted, with the count of messages that did arrive.
    if (error.code == Mail::StoreError::Code::Cancelled)
        text = tr("Импорт прерван. Импортировано писем: %1.").arg(imported);
    else if (!error.ok())
        text = tr("Импорт из %1 не удался: %2\nИмпортировано писем: %3.")
                   .arg(QDir::toNativeSeparators(path), error.message())
                   .arg(imported);
    else
        text = tr("Импортировано писем: %1.").arg(imported);
    if (skipped > 0)
        text += tr("\nПропущено повреждённых писем: %1.").arg(skipped);
    // The signal goes out before the message box, which blocks until it is closed.
    emit importFinished(imported, skipped);
    Application->MessageBox({Application->Title(), text,
                             error.ok() ? QMessageBox::Information : QMessageBox::Warning,
                             QMessageBox::Ok});
}

void MailReader::showStoreError(const QString &what, const QString &message)
{
    // An empty message gives just the first line, as startImport() uses for a missing source.
    const QString text = message.isEmpty() ? what : what + QLatin1Char('\n') + message;
    Application->MessageBox({Application->Title(), text, QMessageBox::Warning, QMessageBox::Ok});
}
