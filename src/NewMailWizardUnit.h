#pragma once

#include "TForm.h"
#include "ui_NewMailWizardUnit.h"

#include <vector>

// The new-mailbox wizard: an identity page and a server page, moved between with
// "<< Назад" and "Далее >>"; the last page's next button finishes.
class TNewMailBoxForm : public TForm, public Ui::TNewMailBoxForm
{
    Q_OBJECT

public:
    explicit TNewMailBoxForm(QWidget *parent = nullptr);

    // The next button: on to the following page, or finish on the last one.
    void Button2Click(QObject *Sender);
    // The back button: to the previous page.
    void Button3Click(QObject *Sender);

    QWidget *CurrentPage() const { return pages_[page_]; }

private:
    void ShowPage(std::size_t index);
    bool OnLastPage() const { return page_ + 1 == pages_.size(); }
    // Ends the wizard with the OK result; the next showing starts a new mailbox on the first
    // page. Checking and storing the mailbox belong here.
    void Finish();

    std::vector<QWidget *> pages_;
    std::size_t page_ = 0;
    QString nextCaption_;
};

extern TNewMailBoxForm *NewMailBoxForm;
