#include "ui/AboutUnit.h"

#include "ui/ProjectInfo.h"

TAboutForm *AboutForm = nullptr;

namespace {

// The terms text: its last line names the project's web site, which the design cannot hold.
QString TermsText()
{
    return QStringLiteral(" \n \n \n \n\n\n \n \nсообщить об этом на нашем сайте ") +
           HomePageAddress + QLatin1Char('.');
}

} // namespace

TAboutForm::TAboutForm(QWidget *parent) : TForm(parent)
{
    setupUi(this);
    Memo1->setPlainText(TermsText());
    Loaded();
}
