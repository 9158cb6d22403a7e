#pragma once

#include "mail/accounts/MailboxRules.h"
#include "mail/accounts/MailboxStore.h"
#include "platform/kernel/TForm.h"
#include "ui_NewMailWizardUnit.h"

#include <optional>
#include <utility>
#include <vector>

// The new-mailbox wizard: an identity page and a server page, moved between with
// "<< Назад" and "Далее >>"; the last page's next button checks the fields, stores the mailbox
// and finishes.
class TNewMailBoxForm : public TForm, public Ui::TNewMailBoxForm
{
    Q_OBJECT

public:
    explicit TNewMailBoxForm(QWidget *parent = nullptr);

    // The next button: checks the page, then on to the following page, or finish on the last.
    void Button2Click(QObject *Sender);
    // The back button: to the previous page.
    void Button3Click(QObject *Sender);

    QWidget *CurrentPage() const { return pages_[page_]; }
    // The mailbox the last finished showing stored.
    const Mailbox &CreatedMailbox() const { return created_; }

private:
    void ShowPage(std::size_t index);
    bool OnLastPage() const { return page_ + 1 == pages_.size(); }
    // Stores the mailbox and ends the wizard with the OK result; the next showing starts a new
    // mailbox with empty fields on the first page. A failed write leaves everything as it was.
    void Finish();

    // Each check shows the first problem beside its field and puts the focus there.
    bool CheckIdentityPage();
    bool CheckServerPage();
    bool CheckField(QLineEdit *field, const std::optional<FieldProblem> &problem);
    void ShowProblem(QLineEdit *field, const QString &text);
    void ClearProblems();
    QLabel *ProblemLineOf(const QWidget *page) const;
    // The problem line goes right under its field; the rows below make room for it.
    void PlaceProblemUnder(QLineEdit *field, QLabel *line);
    void MarkField(QLineEdit *field, const QString &text);
    void UnmarkField();

protected:
    // The second press of a double click that turned the page is not a press of the button
    // that now stands there ("Готово" in place of "Далее >>").
    bool eventFilter(QObject *watched, QEvent *event) override;

private:

    // Fills the server fields from the provider table while they hold nothing the user typed.
    void OfferSuggestedServers();
    bool ServersAreSuggestion() const;
    void UpdateSuggestionLine();

    Mailbox TypedMailbox() const;
    void ClearFields();

    std::vector<QWidget *> pages_;
    std::size_t page_ = 0;
    QString nextCaption_;
    std::optional<ServerSuggestion> suggestion_;
    QString suggestionDomain_;
    QLineEdit *problemField_ = nullptr;
    QAction *problemMark_ = nullptr;
    // Rows moved down to make room for a problem line, with where they stood.
    std::vector<std::pair<QWidget *, QPoint>> movedRows_;
    bool lastClickTurnedPage_ = false;
    bool swallowRelease_ = false;
    Mailbox created_;
};

extern TNewMailBoxForm *NewMailBoxForm;
