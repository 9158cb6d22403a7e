/*
 * Asks for an mbox file or a Maildir folder and the mailbox to import into, and hands both back
 * through path() and mailbox() once accepted. The path field takes typed text or the result of one
 * of the two browse buttons. The combo box holds each mailbox's name, with its number as item
 * data. updateOk() runs on every edit of the path and keeps Импортировать disabled while the path
 * is empty or there is no mailbox.
 */
#include "ui/ImportMailDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ImportMailDialog::ImportMailDialog(const QVector<MailboxChoice> &mailboxes, int preselected,
                                   QWidget *parent)
    : QDialog(parent), m_mailboxes(new QComboBox(this)), m_path(new QLineEdit(this))
{
    setWindowTitle(tr("Импорт почты"));
    for (const MailboxChoice &choice : mailboxes)
        m_mailboxes->addItem(choice.name, choice.number);
    // findData gives -1 when no entry has the preselected number, for example 0 when no folder row
    // is current. The combo then keeps its first item, or none if the list is empty.
    const int preselectedRow = m_mailboxes->findData(preselected);
    if (preselectedRow >= 0)
        m_mailboxes->setCurrentIndex(preselectedRow);
    m_mailboxes->setObjectName(QStringLiteral("cbMailbox"));
    m_path->setObjectName(QStringLiteral("edPath"));
    m_path->setMinimumWidth(320);
    m_path->setFocus();

    auto *fileButton = new QPushButton(tr("Файл mbox..."), this);
    auto *folderButton = new QPushButton(tr("Папка Maildir..."), this);
    connect(fileButton, &QPushButton::clicked, this, &ImportMailDialog::browseFile);
    connect(folderButton, &QPushButton::clicked, this, &ImportMailDialog::browseFolder);
    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(m_path, 1);
    pathRow->addWidget(fileButton);
    pathRow->addWidget(folderButton);

    auto *form = new QFormLayout;
    form->addRow(new QLabel(tr("Откуда (файл mbox или папка Maildir):"), this));
    form->addRow(pathRow);
    form->addRow(tr("В ящик (папка «Входящие»):"), m_mailboxes);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setText(tr("Импортировать"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_path, &QLineEdit::textChanged, this, &ImportMailDialog::updateOk);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // Run once here so the button starts disabled while the path field is empty.
    updateOk();
}

QString ImportMailDialog::path() const
{
    // The text is trimmed and turned back to forward slashes, undoing the native separators that
    // browseFile() and browseFolder() put in the field.
    return QDir::fromNativeSeparators(m_path->text().trimmed());
}

int ImportMailDialog::mailbox() const
{
    // Gives 0 when the list is empty, since the invalid current data converts to 0.
    return m_mailboxes->currentData().toInt();
}

void ImportMailDialog::browseFile()
{
    // Browsing starts from whatever is typed. A cancelled dialog returns an empty name and leaves
    // the field as it was.
    const QString file = QFileDialog::getOpenFileName(this, tr("Файл mbox"), path());
    if (!file.isEmpty())
        m_path->setText(QDir::toNativeSeparators(file));
}

void ImportMailDialog::browseFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Папка Maildir"), path());
    if (!folder.isEmpty())
        m_path->setText(QDir::toNativeSeparators(folder));
}

void ImportMailDialog::updateOk()
{
    // Without a mailbox there is nowhere to import to, so the button stays off even when a path is
    // typed.
    m_ok->setEnabled(!path().isEmpty() && m_mailboxes->count() > 0);
}
