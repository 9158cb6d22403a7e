/*
 * Lists the manager's action bars with check boxes that show or hide them, and offers a reset
 * button and a caption-option combo for the selected bar. Each change copies the manager's
 * TActionBars, edits the copy and hands the whole copy back through SetActionBars. Rows are tied
 * to bars by the name stored under BarNameRole, not by caption. Refresh rebuilds the list, while
 * ShowVisibility only updates check states when the manager reports a visibility change. Both
 * block the list's signals, so their own updates are not taken as user clicks.
 */
#include "platform/customize/TCustomizeBarsPage.h"

#include "platform/actionbars/TCustomActionBar.h"
#include "platform/actions/ArrangementEdit.h"
#include "platform/actions/TActionManager.h"
#include "platform/customize/TCustomizeTexts.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

namespace {

// Item data role that holds the bar's name; every lookup of a row's bar in the arrangement goes
// through it.
constexpr int BarNameRole = Qt::UserRole;

// Draws a row whose check box the user cannot change (the menu bar's) greyed.
class FixedCheckDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Rows without ItemIsUserCheckable are the ones Refresh made for bars that cannot be hidden;
    // only the painting option loses State_Enabled, so such rows stay selectable.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!(index.flags() & Qt::ItemIsUserCheckable))
            option->state &= ~QStyle::State_Enabled;
    }
};

// Matches by the bar widget's object name and asks that control; a name with no matching control
// counts as hideable, so its row gets a normal check box.
bool CanHideBar(const TActionManager &manager, const QString &barName)
{
    for (const TActionBarView *bar : manager.BarControls()) {
        if (bar->BarWidget()->objectName() == barName)
            return bar->CanHide();
    }
    return true;
}

} // namespace

TCustomizeBarsPage::TCustomizeBarsPage(TActionManager &manager, const TCustomizeTexts &texts,
                                       QWidget *parent)
    : QWidget(parent), manager_(&manager)
{
    auto *layout = new QGridLayout(this);
    auto *barsLabel = new QLabel(texts.barsLabel, this);
    bars_ = new QListWidget(this);
    bars_->setObjectName(QStringLiteral("barsList"));
    bars_->setItemDelegate(new FixedCheckDelegate(bars_));
    barsLabel->setBuddy(bars_);
    reset_ = new QPushButton(texts.resetBar, this);
    reset_->setObjectName(QStringLiteral("resetBarButton"));
    reset_->setToolTip(texts.resetBarHint);
    auto *captionsLabel = new QLabel(texts.captionsLabel, this);
    captionOptions_ = new QComboBox(this);
    captionOptions_->setObjectName(QStringLiteral("captionOptionsCombo"));
    // In the order of TCaptionOptions.
    captionOptions_->addItems(texts.captionOptions);
    captionsLabel->setBuddy(captionOptions_);

    layout->addWidget(barsLabel, 0, 0);
    layout->addWidget(bars_, 1, 0, 3, 1);
    layout->addWidget(reset_, 1, 1);
    layout->addWidget(captionsLabel, 4, 0);
    layout->addWidget(captionOptions_, 5, 0);
    layout->setRowStretch(3, 1);
    layout->setColumnStretch(0, 1);

    connect(bars_, &QListWidget::currentRowChanged, this, &TCustomizeBarsPage::ShowSelectedBar);
    connect(bars_, &QListWidget::itemChanged, this, &TCustomizeBarsPage::BarChecked);
    connect(reset_, &QPushButton::clicked, this, &TCustomizeBarsPage::ResetSelectedBar);
    // activated is emitted only for user choices, so ShowSelectedBar setting the index for a newly
    // selected bar writes nothing back to the manager.
    connect(captionOptions_, &QComboBox::activated, this, &TCustomizeBarsPage::CaptionOptionChosen);
    connect(&manager, &TActionManager::BarVisibilityChanged, this,
            &TCustomizeBarsPage::ShowVisibility);
    Refresh();
}

void TCustomizeBarsPage::Refresh()
{
    if (!manager_)
        return;
    const QSignalBlocker blocker(bars_);
    // The selection is kept by position across the rebuild; -1 (no selection) becomes 0.
    const int current = std::max(0, bars_->currentRow());
    bars_->clear();
    for (const TActionBarItem &bar : manager_->ActionBars().bars) {
        auto *item = new QListWidgetItem(bar.caption, bars_);
        item->setData(BarNameRole, bar.barName);
        const bool canHide = CanHideBar(*manager_, bar.barName);
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled |
                       (canHide ? Qt::ItemIsUserCheckable : Qt::NoItemFlags));
        // A bar that cannot be hidden is always shown checked, whatever its stored visible flag.
        item->setCheckState(bar.visible || !canHide ? Qt::Checked : Qt::Unchecked);
    }
    // With three bars and row 5 selected before, min(5, 2) selects row 2; an empty list gives -1,
    // which clears the selection. The blocker swallows currentRowChanged, so ShowSelectedBar is
    // called by hand.
    bars_->setCurrentRow(std::min(current, bars_->count() - 1));
    ShowSelectedBar();
}

void TCustomizeBarsPage::ShowVisibility()
{
    if (!manager_)
        return;
    const QSignalBlocker blocker(bars_);
    for (int row = 0; row < bars_->count(); ++row) {
        QListWidgetItem *item = bars_->item(row);
        const TActionBarItem *bar =
            manager_->ActionBars().FindBar(item->data(BarNameRole).toString());
        // Fixed rows keep the check Refresh gave them; a row whose bar has left the arrangement
        // stays as it is until the next Refresh.
        if (bar && (item->flags() & Qt::ItemIsUserCheckable))
            item->setCheckState(bar->visible ? Qt::Checked : Qt::Unchecked);
    }
}

QString TCustomizeBarsPage::SelectedBar() const
{
    const QListWidgetItem *item = bars_->currentItem();
    return item ? item->data(BarNameRole).toString() : QString();
}

void TCustomizeBarsPage::ShowSelectedBar()
{
    // Reset is offered only when the selected bar also exists in the design copy it would be reset
    // to; the caption combo needs only a selected bar.
    const TActionBarItem *bar = manager_ ? manager_->ActionBars().FindBar(SelectedBar()) : nullptr;
    const TActionBars *design = manager_ ? manager_->DesignCopy() : nullptr;
    reset_->setEnabled(bar && design && design->FindBar(bar->barName));
    captionOptions_->setEnabled(bar != nullptr);
    // Setting the index here emits no activated signal, so showing a bar never changes it.
    if (bar)
        captionOptions_->setCurrentIndex(bar->captionOptions);
}

void TCustomizeBarsPage::BarChecked(QListWidgetItem *item)
{
    // Clicks on fixed rows are ignored; for other rows the check state is read afresh on each
    // itemChanged.
    if (!manager_ || !(item->flags() & Qt::ItemIsUserCheckable))
        return;
    // The click edits a copy; if the bar has left the arrangement meanwhile, nothing is applied.
    TActionBars bars = manager_->ActionBars();
    TActionBarItem *bar = bars.FindBar(item->data(BarNameRole).toString());
    if (!bar)
        return;
    bar->visible = item->checkState() == Qt::Checked;
    manager_->SetActionBars(bars);
}

void TCustomizeBarsPage::ResetSelectedBar()
{
    if (!manager_ || !manager_->DesignCopy())
        return;
    TActionBars bars = manager_->ActionBars();
    // The edited copy is applied only when ResetBar returns true; Refresh runs either way and
    // redraws captions, check boxes and the selected bar's controls.
    if (ResetBar(bars, *manager_->DesignCopy(), SelectedBar()))
        manager_->SetActionBars(bars);
    Refresh();
}

void TCustomizeBarsPage::CaptionOptionChosen(int option)
{
    if (!manager_)
        return;
    TActionBars bars = manager_->ActionBars();
    TActionBarItem *bar = bars.FindBar(SelectedBar());
    // An index outside coNone..coAll is ignored, so the cast below only yields values of the enum.
    if (!bar || option < coNone || option > coAll)
        return;
    bar->captionOptions = static_cast<TCaptionOptions>(option);
    manager_->SetActionBars(bars);
}
