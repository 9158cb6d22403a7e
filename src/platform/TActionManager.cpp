/*
 * Connects the TAction children to the command bars that show them. Loaded() runs setup in order:
 * it resolves the image list and bar names to components, watches each action's Changed signal,
 * captures the design arrangement, rebuilds and shows the bars, counts a session, and registers
 * with the owner form for shortcuts. After that, idle updates, item picks and key events pass
 * through it. While customizing, every action is enabled, and picks neither record usage nor
 * execute.
 */
#include "TActionManager.h"

#include "AutoHotKeys.h"
#include "FindComponent.h"
#include "ShortCut.h"
#include "TAction.h"
#include "TCustomActionBar.h"
#include "TImageList.h"

#include <QKeyEvent>
#include <algorithm>
#include <climits>

TActionManager::TActionManager(QObject *parent) : QObject(parent)
{
    // Actions are refreshed on every idle signal, but only if Application exists when the manager
    // is constructed.
    if (Application)
        connect(Application, &TApplication::Idle, this, &TActionManager::UpdateActions);
}

TActionManager::~TActionManager()
{
    // While the window itself is being destroyed it is no TForm any more, and its list of
    // handlers is gone with it; only a manager going first has to sign off.
    auto *form = qobject_cast<TForm *>(OwnerWindow(this));
    // The manager unregisters only from the form it registered with.
    if (form && form == form_)
        form->RemoveShortCutHandler(this);
}

void TActionManager::SetImages(TImageList *images)
{
    // This removes every connection from the old list to this manager, including the Changed
    // lambda.
    if (images_)
        disconnect(images_, nullptr, this, nullptr);
    images_ = images;
    if (images) {
        // The name is kept so that Loaded() can resolve the list again. A null list clears images_
        // but keeps the last name.
        imagesName_ = images->objectName();
        connect(images, &TImageList::Changed, this, [this] { emit ActionChanged(nullptr); });
    }
    // A null action tells listeners that any action may have changed.
    emit ActionChanged(nullptr);
}

std::vector<TAction *> TActionManager::Actions() const
{
    std::vector<TAction *> actions;
    // Only direct children that are TAction count, in child order.
    for (QObject *child : children()) {
        if (auto *action = qobject_cast<TAction *>(child))
            actions.push_back(action);
    }
    return actions;
}

TAction *TActionManager::FindAction(const QString &name) const
{
    // The search is linear, and the first action with the name wins.
    for (TAction *action : Actions()) {
        if (action->objectName() == name)
            return action;
    }
    return nullptr;
}

void TActionManager::Loaded()
{
    // The order matters: DesignArrangement reads the resolved bars, and RebuildBars needs the
    // arrangement.
    ResolveComponents();
    WatchActions();
    arrangement_ = DesignArrangement();
    RebuildBars();
    BeginSession();
    RegisterWithForm();
}

void TActionManager::ResolveComponents()
{
    if (!imagesName_.isEmpty())
        SetImages(qobject_cast<TImageList *>(RequireComponent(this, imagesName_)));
    // Clearing first keeps a repeated Loaded() from listing a bar twice.
    barControls_.clear();
    for (const QString &name : barNames_) {
        auto *bar = qobject_cast<TCustomActionBar *>(RequireComponent(this, name));
        // A name that resolves to a null or to something other than a bar throws.
        if (!bar)
            throw Exception(QStringLiteral("Component %1 is no command bar").arg(name));
        bar->SetActionManager(this);
        barControls_.push_back(bar);
    }
}

void TActionManager::WatchActions()
{
    for (TAction *action : Actions()) {
        // Disconnecting first leaves exactly one connection per action even if this runs again.
        disconnect(action, &TAction::Changed, this, nullptr);
        connect(action, &TAction::Changed, this, [this, action] { emit ActionChanged(action); });
    }
}

void TActionManager::RegisterWithForm()
{
    auto *form = qobject_cast<TForm *>(OwnerWindow(this));
    // This returns early when there is no owning TForm or when the manager is already registered
    // with it.
    if (!form || form == form_)
        return;
    form_ = form;
    form->AddShortCutHandler(this);
}

TActionBars TActionManager::DesignArrangement() const
{
    TActionBars arrangement;
    const auto findAction = [this](const QString &name) { return FindAction(name); };
    for (const TCustomActionBar *bar : barControls_) {
        TActionBarItem item;
        item.barName = bar->objectName();
        item.caption = bar->Caption();
        item.visible = !bar->isHidden();
        item.captionOptions = bar->DesignCaptionOptions();
        // Item names in the bar's design are resolved only against this manager's actions.
        item.items = ParseDesignItems(bar->DesignItems(), findAction);
        arrangement.bars.push_back(std::move(item));
    }
    return arrangement;
}

void TActionManager::SetActionBars(const TActionBars &arrangement)
{
    arrangement_ = arrangement;
    RebuildBars();
}

const TActionBarItem *TActionManager::BarItemFor(const TCustomActionBar &bar) const
{
    return arrangement_.FindBar(bar.objectName());
}

void TActionManager::RebuildBars()
{
    for (TCustomActionBar *bar : barControls_) {
        bar->RecreateControls();
        const TActionBarItem *item = BarItemFor(*bar);
        // A bar with no arrangement entry stays visible, and a bar that cannot hide is always
        // shown. For example, an entry marked hidden on a bar whose CanHide() is false still shows
        // it.
        const bool visible = !item || item->visible || !bar->CanHide();
        // setVisible is called only when the state actually changes.
        if (bar->isHidden() == visible)
            bar->setVisible(visible);
    }
}

void TActionManager::BeginSession()
{
    // The count stops at INT_MAX instead of wrapping.
    if (arrangement_.sessionCount < INT_MAX)
        ++arrangement_.sessionCount;
}

void TActionManager::SetCustomizing(bool on)
{
    if (on == customizing_)
        return;
    if (on) {
        // The enabled states are saved before everything is enabled.
        enabledBeforeCustomizing_.clear();
        for (TAction *action : Actions())
            enabledBeforeCustomizing_[action] = action->Enabled();
        customizing_ = true;
        for (TAction *action : Actions())
            action->SetEnabled(true);
        return;
    }
    customizing_ = false;
    for (TAction *action : Actions()) {
        const auto saved = enabledBeforeCustomizing_.find(action);
        // An action missing from the snapshot, such as one added while customizing, keeps its
        // current state and only gets Update().
        if (saved != enabledBeforeCustomizing_.end())
            action->SetEnabled(saved->second);
        action->Update();
    }
    enabledBeforeCustomizing_.clear();
}

void TActionManager::UpdateActions()
{
    if (customizing_)
        return;
    std::vector<TAction *> refreshed;
    for (const TCustomActionBar *bar : barControls_) {
        // An action shown on several bars is updated once per idle.
        for (TAction *action : bar->CommandsToRefresh()) {
            if (std::find(refreshed.begin(), refreshed.end(), action) != refreshed.end())
                continue;
            refreshed.push_back(action);
            action->Update();
        }
    }
}

void TActionManager::ItemPicked(const TCustomActionBar &bar, const TItemPath &path)
{
    if (customizing_)
        return;
    // Usage is recorded against the current session count. A bar absent from the arrangement
    // records nothing.
    if (TActionBarItem *item = arrangement_.FindBar(bar.objectName()))
        RecordUsage(*item, path, arrangement_.sessionCount);
}

bool TActionManager::ExecuteItem(const TCustomActionBar &bar, const TItemPath &path)
{
    const TActionBarItem *barItem = BarItemFor(bar);
    const TActionClientItem *item = barItem ? barItem->Find(path) : nullptr;
    if (!item || !item->action || customizing_)
        return false;
    TAction *action = item->action;
    // A pick that cannot run the command is no use of the entry.
    action->Update();
    if (action->Enabled())
        ItemPicked(bar, path);
    return action->Execute();
}

bool TActionManager::IsShortCut(const QKeyEvent &key)
{
    const quint16 code = ShortCutFromKeyEvent(key);
    // A code of 0 means the key maps to no shortcut.
    if (code == 0)
        return false;
    for (TAction *action : Actions()) {
        // The first action with this shortcut decides the outcome, even when Execute() returns
        // false, and no accelerator is tried after it.
        if (action->ShortCut() == code)
            return action->Execute();
    }
    // The bits outside scKeyMask must equal scAlt exactly, so Alt+F qualifies while Shift+Alt+F
    // does not. The first visible bar that accepts the character wins.
    const bool altOnly = (code & ~scKeyMask) == scAlt;
    const QChar accelerator = QChar(code & scKeyMask);
    if (!altOnly || !IsAutoHotKeyCandidate(accelerator))
        return false;
    for (TCustomActionBar *bar : barControls_) {
        if (bar->isVisible() && bar->OpenByAccelerator(accelerator))
            return true;
    }
    return false;
}
