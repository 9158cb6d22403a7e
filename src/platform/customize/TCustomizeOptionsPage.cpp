/*
 * Shows and edits the bar-wide options of the manager's arrangement. Every user change goes
 * through Change: it copies ActionBars, edits the copy, gives it back with SetActionBars, then
 * Refresh reads the arrangement back, so the controls show what the manager kept. Menu bars, told
 * apart as bars that cannot be hidden, take only the hide-unused setting; all other bars take only
 * the large-icons setting. Refresh blocks the check boxes' signals while it sets them, so reading
 * back does not call Change again. The animation box reports through activated, which user choices
 * emit, so Refresh sets its index without a blocker.
 */
#include "platform/customize/TCustomizeOptionsPage.h"

#include "platform/actionbars/TCustomActionBar.h"
#include "platform/actions/ArrangementEdit.h"
#include "platform/actions/TActionManager.h"
#include "platform/customize/TCustomizeTexts.h"
#include "platform/kernel/TApplication.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// The menu bars: the bars that cannot be hidden.
bool IsMenuBar(const TActionManager &manager, const QString &barName)
{
    // Matched by the bar widget's object name; the first match decides, and a name with no bar
    // counts as not a menu bar.
    for (const TActionBarView *bar : manager.BarControls()) {
        if (bar->BarWidget()->objectName() == barName)
            return !bar->CanHide();
    }
    return false;
}

// Positions in the animation box.
constexpr int NoAnimation = 0;
// Any position other than NoAnimation turns the animation on, in MenuAnimationChosen.
constexpr int DefaultAnimation = 1;

} // namespace

TCustomizeOptionsPage::TCustomizeOptionsPage(TActionManager &manager, const TCustomizeTexts &texts,
                                             QWidget *parent)
    : QWidget(parent), manager_(&manager), resetUsageQuestion_(texts.resetUsageQuestion)
{
    auto *menus = new QGroupBox(texts.menusGroup, this);
    hideUnused_ = new QCheckBox(texts.hideUnused, menus);
    hideUnused_->setObjectName(QStringLiteral("hideUnusedCheck"));
    resetUsage_ = new QPushButton(texts.resetUsage, menus);
    resetUsage_->setObjectName(QStringLiteral("resetUsageButton"));
    auto *animationLabel = new QLabel(texts.menuAnimationLabel, menus);
    menuAnimation_ = new QComboBox(menus);
    menuAnimation_->setObjectName(QStringLiteral("menuAnimationCombo"));
    menuAnimation_->addItems(texts.menuAnimations);
    animationLabel->setBuddy(menuAnimation_);
    auto *menuLayout = new QGridLayout(menus);
    menuLayout->addWidget(hideUnused_, 0, 0, 1, 3);
    menuLayout->addWidget(resetUsage_, 1, 0, 1, 2);
    menuLayout->addWidget(animationLabel, 2, 0);
    menuLayout->addWidget(menuAnimation_, 2, 1);
    menuLayout->setColumnStretch(2, 1);

    auto *other = new QGroupBox(texts.toolBarsGroup, this);
    largeIcons_ = new QCheckBox(texts.largeIcons, other);
    largeIcons_->setObjectName(QStringLiteral("largeIconsCheck"));
    showHints_ = new QCheckBox(texts.showHints, other);
    showHints_->setObjectName(QStringLiteral("showHintsCheck"));
    hintShortCuts_ = new QCheckBox(texts.hintShortCuts, other);
    hintShortCuts_->setObjectName(QStringLiteral("hintShortCutsCheck"));
    auto *otherLayout = new QVBoxLayout(other);
    otherLayout->addWidget(largeIcons_);
    otherLayout->addWidget(showHints_);
    otherLayout->addWidget(hintShortCuts_);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(menus);
    layout->addWidget(other);
    layout->addStretch(1);

    connect(hideUnused_, &QCheckBox::toggled, this, &TCustomizeOptionsPage::HideUnusedToggled);
    connect(resetUsage_, &QPushButton::clicked, this, &TCustomizeOptionsPage::ResetUsageData);
    connect(menuAnimation_, &QComboBox::activated, this,
            &TCustomizeOptionsPage::MenuAnimationChosen);
    connect(largeIcons_, &QCheckBox::toggled, this, &TCustomizeOptionsPage::LargeIconsToggled);
    connect(showHints_, &QCheckBox::toggled, this, &TCustomizeOptionsPage::ShowHintsToggled);
    connect(hintShortCuts_, &QCheckBox::toggled, this,
            &TCustomizeOptionsPage::HintShortCutsToggled);
    // Called last so that the controls start out showing the arrangement.
    Refresh();
}

void TCustomizeOptionsPage::Refresh()
{
    if (!manager_)
        return;
    const TActionBars &bars = manager_->ActionBars();
    bool hideUnused = false;
    bool largeIcons = false;
    // A box is checked when any bar qualifies: of two menu bars, one hiding unused entries is
    // enough to check hideUnused.
    for (const TActionBarItem &bar : bars.bars) {
        if (IsMenuBar(*manager_, bar.barName))
            hideUnused = hideUnused || bar.hideUnused;
        else
            largeIcons = largeIcons || !bar.smallIcons;
    }
    // The blockers last until the function returns and then unblock all four boxes.
    const QSignalBlocker blockers[] = {QSignalBlocker(hideUnused_), QSignalBlocker(largeIcons_),
                                       QSignalBlocker(showHints_), QSignalBlocker(hintShortCuts_)};
    hideUnused_->setChecked(hideUnused);
    largeIcons_->setChecked(largeIcons);
    showHints_->setChecked(bars.showHints);
    hintShortCuts_->setChecked(bars.hintShortCuts);
    // The shortcut option can only be changed while hints are shown; its value is kept while
    // disabled.
    hintShortCuts_->setEnabled(bars.showHints);
    menuAnimation_->setCurrentIndex(bars.menuAnimation ? DefaultAnimation : NoAnimation);
}

void TCustomizeOptionsPage::Change(const std::function<void(TActionBars &)> &change)
{
    if (!manager_)
        return;
    // Working on a copy hands the manager each change as one whole arrangement.
    TActionBars bars = manager_->ActionBars();
    change(bars);
    manager_->SetActionBars(bars);
    Refresh();
}

void TCustomizeOptionsPage::HideUnusedToggled(bool on)
{
    // The lambda runs inside Change, after it has checked that manager_ still exists.
    Change([this, on](TActionBars &bars) {
        for (TActionBarItem &bar : bars.bars) {
            if (IsMenuBar(*manager_, bar.barName))
                bar.hideUnused = on;
        }
    });
}

void TCustomizeOptionsPage::ResetUsageData()
{
    TMessageBoxRequest question;
    question.caption = window()->windowTitle();
    question.text = resetUsageQuestion_;
    question.icon = QMessageBox::Question;
    question.buttons = QMessageBox::Ok | QMessageBox::Cancel;
    // Without an application object, or on any answer but Ok, the usage data stays.
    if (!Application || Application->MessageBox(question) != QMessageBox::Ok)
        return;
    // The global qualifier reaches the free ResetUsageData; the unqualified name would find this
    // member.
    Change([](TActionBars &bars) { ::ResetUsageData(bars); });
}

void TCustomizeOptionsPage::MenuAnimationChosen(int index)
{
    Change([index](TActionBars &bars) { bars.menuAnimation = index != NoAnimation; });
}

void TCustomizeOptionsPage::LargeIconsToggled(bool on)
{
    Change([this, on](TActionBars &bars) {
        for (TActionBarItem &bar : bars.bars) {
            // Unchecking sets smallIcons on every bar that is not a menu bar.
            if (!IsMenuBar(*manager_, bar.barName))
                bar.smallIcons = !on;
        }
    });
}

void TCustomizeOptionsPage::ShowHintsToggled(bool on)
{
    Change([on](TActionBars &bars) { bars.showHints = on; });
}

void TCustomizeOptionsPage::HintShortCutsToggled(bool on)
{
    Change([on](TActionBars &bars) { bars.hintShortCuts = on; });
}
