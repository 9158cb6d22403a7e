#pragma once

#include <QDialog>
#include <QString>
#include <QVector>

class QComboBox;
class QLineEdit;
class QPushButton;

// Asks what to import and where: an mbox file or a Maildir folder, and the mailbox whose
// "Входящие" receives it.
class ImportMailDialog : public QDialog
{
    Q_OBJECT

public:
    struct MailboxChoice
    {
        int number = 0;
        QString name;
    };

    ImportMailDialog(const QVector<MailboxChoice> &mailboxes, int preselected,
                     QWidget *parent = nullptr);

    QString path() const;
    int mailbox() const;

private:
    void browseFile();
    void browseFolder();
    void updateOk();

    QComboBox *m_mailboxes = nullptr;
    QLineEdit *m_path = nullptr;
    QPushButton *m_ok = nullptr;
};
