#include "NewMailWizardUnit.h"

TNewMailBoxForm *NewMailBoxForm = nullptr;

TNewMailBoxForm::TNewMailBoxForm(QWidget *parent) : TForm(parent)
{
    setupUi(this);
    Loaded();

    pages_ = {Panel1, Panel2};
    nextCaption_ = Button2->text();
    ShowPage(0);
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(Button2); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(Button3); });
}

void TNewMailBoxForm::Button2Click(QObject *)
{
    if (OnLastPage())
        Finish();
    else
        ShowPage(page_ + 1);
}

void TNewMailBoxForm::Button3Click(QObject *)
{
    if (page_ > 0)
        ShowPage(page_ - 1);
}

void TNewMailBoxForm::ShowPage(std::size_t index)
{
    page_ = index;
    CurrentPage()->show();
    // Only the shown page's fields are in the tab cycle; the focus moves onto the page before
    // the others hide, so it never stays in a field out of sight.
    SelectFirst(CurrentPage());
    for (QWidget *page : pages_) {
        if (page != CurrentPage())
            page->hide();
    }
    Button3->setEnabled(page_ > 0);
    Button2->setText(OnLastPage() ? Button2->property("lastPageCaption").toString() : nextCaption_);
}

void TNewMailBoxForm::Finish()
{
    SetModalResult(mrOk);
    ShowPage(0);
}
