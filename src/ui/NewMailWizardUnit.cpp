#include "ui/NewMailWizardUnit.h"

#include "mail/accounts/MailboxSettings.h"
#include "platform/kernel/TApplication.h"

#include <QAction>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStringList>
#include <QStyle>

TNewMailBoxForm *NewMailBoxForm = nullptr;

namespace {

QStringList NamesOf(const std::vector<Mailbox> &mailboxes)
{
    QStringList names;
    for (const Mailbox &mailbox : mailboxes)
        names << mailbox.postBoxName;
    return names;
}

// Blanks around a name or an address are no part of it. Once it has passed its check the field
// drops them, so that it shows what will be stored; a field at fault keeps what was typed.
void DropBlanks(QLineEdit *field)
{
    const QString trimmed = field->text().trimmed();
    if (trimmed != field->text())
        field->setText(trimmed);
}

} // namespace

TNewMailBoxForm::TNewMailBoxForm(QWidget *parent) : TForm(parent)
{
    setupUi(this);
    Loaded();

    pages_ = {Panel1, Panel2};
    nextCaption_ = Button2->text();
    ShowPage(0);
    UpdateSuggestionLine();
    // A problem shown when the user cancelled belongs to that showing; the texts stay.
    OnShow = [this](QObject *) { ClearProblems(); };
    connect(Button2, &QPushButton::clicked, this, [this] {
        const std::size_t pageBefore = page_;
        // An error must not unwind through the button's own code; it goes to the default
        // error handler, and the wizard stays as it is.
        try {
            Button2Click(Button2);
        } catch (const std::exception &error) {
            Application->ShowException(error);
        }
        lastClickTurnedPage_ = page_ != pageBefore;
    });
    Button2->installEventFilter(this);
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(Button3); });
    for (QLineEdit *field : {edPostBoxName, edNickName, edEMailName, edSMTPServer, edPOPServer})
        connect(field, &QLineEdit::textEdited, this, [this, field] {
            if (problemField_ == field)
                ClearProblems();
        });
    for (QLineEdit *field : {edSMTPServer, edPOPServer})
        connect(field, &QLineEdit::textChanged, this, [this] { UpdateSuggestionLine(); });
}

void TNewMailBoxForm::Button2Click(QObject *)
{
    if (OnLastPage()) {
        if (CheckServerPage() && CheckIdentityPage())
            Finish();
    } else if (CheckIdentityPage()) {
        OfferSuggestedServers();
        ShowPage(page_ + 1);
    }
}

void TNewMailBoxForm::Button3Click(QObject *)
{
    if (page_ > 0)
        ShowPage(page_ - 1);
}

void TNewMailBoxForm::ShowPage(std::size_t index)
{
    ClearProblems();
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

bool TNewMailBoxForm::CheckIdentityPage()
{
    return CheckField(edPostBoxName, MailboxNameFieldProblem(edPostBoxName->text(), NamesOf(ReadMailboxes()))) &&
           CheckField(edEMailName, EmailFieldProblem(edEMailName->text()));
}

bool TNewMailBoxForm::CheckServerPage()
{
    return CheckField(edSMTPServer, SmtpServerFieldProblem(edSMTPServer->text())) &&
           CheckField(edPOPServer, PopServerFieldProblem(edPOPServer->text()));
}

// A field with a problem shows it; a good one loses the blanks around its text: names are told
// apart without them, so they are stored without them.
bool TNewMailBoxForm::CheckField(QLineEdit *field, const std::optional<FieldProblem> &problem)
{
    if (problem) {
        ShowProblem(field, problem->text);
        return false;
    }
    DropBlanks(field);
    return true;
}

void TNewMailBoxForm::ShowProblem(QLineEdit *field, const QString &text)
{
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        if (pages_[i] != CurrentPage() && pages_[i]->isAncestorOf(field))
            ShowPage(i);
    }
    ClearProblems();
    QLabel *line = ProblemLineOf(CurrentPage());
    line->setText(text);
    PlaceProblemUnder(field, line);
    line->show();
    MarkField(field, text);
    problemField_ = field;
    field->setFocus();
}

void TNewMailBoxForm::ClearProblems()
{
    for (QLabel *line : {lbIdentityProblem, lbServerProblem}) {
        line->clear();
        line->hide();
    }
    for (const auto &[row, position] : movedRows_)
        row->move(position);
    movedRows_.clear();
    UnmarkField();
    problemField_ = nullptr;
}

void TNewMailBoxForm::PlaceProblemUnder(QLineEdit *field, QLabel *line)
{
    const int gap = std::max(1, field->height() / 10);
    const int height = line->heightForWidth(field->width());
    line->setGeometry(field->x(), field->geometry().bottom() + 1 + gap, field->width(),
                      height > 0 ? height : line->sizeHint().height());
    // Everything that starts below the field (labels, fields, the suggestion line) moves down
    // by the height of the problem line.
    const int shift = line->height() + gap;
    for (QObject *object : field->parentWidget()->children()) {
        auto *row = qobject_cast<QWidget *>(object);
        if (!row || row == line || row->y() <= field->geometry().bottom())
            continue;
        movedRows_.emplace_back(row, row->pos());
        row->move(row->x(), row->y() + shift);
    }
}

void TNewMailBoxForm::MarkField(QLineEdit *field, const QString &text)
{
    // A red frame and the warning sign inside the field: the mark does not rest on colour alone.
    field->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #c00000; }"));
    problemMark_ = field->addAction(style()->standardIcon(QStyle::SP_MessageBoxWarning),
                                    QLineEdit::TrailingPosition);
    problemMark_->setToolTip(text);
    field->setToolTip(text);
    field->setAccessibleDescription(text);
}

void TNewMailBoxForm::UnmarkField()
{
    if (!problemField_)
        return;
    problemField_->setStyleSheet(QString());
    problemField_->setToolTip(QString());
    problemField_->setAccessibleDescription(QString());
    delete problemMark_;
    problemMark_ = nullptr;
}

bool TNewMailBoxForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Button2) {
        switch (event->type()) {
        case QEvent::MouseButtonDblClick:
            // Qt reports the second press of a double click as a press, then as this event.
            if (lastClickTurnedPage_) {
                swallowRelease_ = true;
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (swallowRelease_) {
                swallowRelease_ = false;
                Button2->setDown(false);
                return true;
            }
            break;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            // A held key repeats: holding Enter must not run through the pages to the end.
            if (static_cast<QKeyEvent *>(event)->isAutoRepeat())
                return true;
            break;
        default:
            break;
        }
    }
    return TForm::eventFilter(watched, event);
}

QLabel *TNewMailBoxForm::ProblemLineOf(const QWidget *page) const
{
    return page == Panel1 ? lbIdentityProblem : lbServerProblem;
}

void TNewMailBoxForm::OfferSuggestedServers()
{
    const bool nothingTyped = edSMTPServer->text().isEmpty() && edPOPServer->text().isEmpty();
    if (!nothingTyped && !ServersAreSuggestion())
        return;
    // With the provider's port where the port rule would not give its security.
    suggestion_ = SuggestedServerSettings(edEMailName->text());
    suggestionDomain_ = DomainOf(edEMailName->text());
    // An earlier suggestion that no longer fits the address goes, as nobody typed it.
    edSMTPServer->setText(suggestion_ ? suggestion_->smtpServer : QString());
    edPOPServer->setText(suggestion_ ? suggestion_->pop3Server : QString());
    UpdateSuggestionLine();
}

bool TNewMailBoxForm::ServersAreSuggestion() const
{
    return suggestion_ && edSMTPServer->text() == suggestion_->smtpServer &&
           edPOPServer->text() == suggestion_->pop3Server;
}

void TNewMailBoxForm::UpdateSuggestionLine()
{
    const bool shown = ServersAreSuggestion();
    lbServerSuggestion->setText(
        shown ? QStringLiteral("Серверы подставлены для адресов @%1, их можно изменить.")
                    .arg(suggestionDomain_.toLower())
              : QString());
    lbServerSuggestion->setVisible(shown);
}

Mailbox TNewMailBoxForm::TypedMailbox() const
{
    return {edPostBoxName->text(), edNickName->text(), edEMailName->text(), edSMTPServer->text(),
            edPOPServer->text()};
}

void TNewMailBoxForm::ClearFields()
{
    for (QLineEdit *field : {edPostBoxName, edNickName, edEMailName, edSMTPServer, edPOPServer})
        field->clear();
    suggestion_.reset();
    suggestionDomain_.clear();
    UpdateSuggestionLine();
}

void TNewMailBoxForm::Finish()
{
    Mailbox mailbox = TypedMailbox();
    mailbox.number = StoreMailbox(mailbox);
    created_ = mailbox;
    ClearFields();
    SetModalResult(mrOk);
    ShowPage(0);
}
