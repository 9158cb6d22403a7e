/*
 * Implements the command manager: it finds its commands among its children, builds the design
 * arrangement from the bars' design lines, merges a saved arrangement from the settings file into
 * it and rebuilds the bar controls from the result. Loaded must run once the window's components
 * exist, because it resolves the image list and bar controls by name before the design arrangement
 * reads them. After that, idle signals refresh the commands, picks record usage in the
 * arrangement, and the arrangement is written once at application teardown. Customising mode keeps
 * each command's enabled state and gives it back on leaving.
 */
#include "platform/actions/TActionManager.h"

#include "platform/actions/AutoHotKeys.h"
#include "platform/actions/ShortCut.h"
#include "platform/actions/TAction.h"
#include "platform/actions/TActionBarsFile.h"
#include "platform/controls/TImageList.h"
#include "platform/core/Exception.h"
#include "platform/core/SettingsFile.h"
#include "platform/kernel/FindComponent.h"
#include "platform/kernel/TApplication.h"
#include "platform/kernel/TForm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QStandardPaths>
#include <algorithm>
#include <climits>

TActionManager::TActionManager(QObject *parent) : QObject(parent)
{
    // Without an application object there is no idle refresh and no write at teardown.
    if (Application) {
        connect(Application, &TApplication::Idle, this, &TActionManager::UpdateActions);
        connect(Application, &TApplication::TooltipsRemoved, this, &TActionManager::SaveOnTeardown);
    }
}

TActionManager::~TActionManager()
{
    // While the window itself is being destroyed it is no TForm any more, and its list of
    // handlers is gone with it; only a manager going first has to sign off.
    auto *form = qobject_cast<TForm *>(OwnerWindow(this));
    if (form && form == form_)
        form->RemoveShortCutHandler(this);
}

void TActionManager::SetImages(TImageList *images)
{
    // The old image list's Changed signal must stop reaching this manager.
    if (images_)
        disconnect(images_, nullptr, this, nullptr);
    images_ = images;
    if (images) {
        imagesName_ = images->objectName();
        connect(images, &TImageList::Changed, this, [this] { emit ActionChanged(nullptr); });
    }
    // The null argument names no single command, as after any change of pictures.
    emit ActionChanged(nullptr);
}

std::vector<TAction *> TActionManager::Actions() const
{
    std::vector<TAction *> actions;
    // Only children that are TAction objects count, in the order children() gives.
    for (QObject *child : children()) {
        if (auto *action = qobject_cast<TAction *>(child))
            actions.push_back(action);
    }
    return actions;
}

TAction *TActionManager::FindAction(const QString &name) const
{
    // A linear search; with duplicate names the first command wins.
    for (TAction *action : Actions()) {
        if (action->objectName() == name)
            return action;
    }
    return nullptr;
}

void TActionManager::Loaded()
{
    // The order matters: bar controls must be resolved before DesignArrangement reads them, the
    // design arrangement must be in place before LoadFromFile copies it, the bars are rebuilt from
    // whatever was loaded, and the session is counted on top of the saved count.
    ResolveComponents();
    WatchActions();
    arrangement_ = DesignArrangement();
    LoadFromFile();
    RebuildBars();
    BeginSession();
    RegisterWithForm();
}

QString TActionManager::StoragePath() const
{
    const QString exeName =
        Application ? Application->ExeName() : QCoreApplication::applicationFilePath();
    return SettingsFilePath(fileName_, QFileInfo(exeName).absolutePath(), UserDataDirectory());
}

QString TActionManager::UserDataDirectory() const
{
    if (userFolder_.isEmpty())
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(userFolder_);
}

void TActionManager::LoadFromFile()
{
    const QString path = StoragePath();
    // With no path or no file the design arrangement stays.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    const std::optional<QByteArray> bytes = ReadSettingsFile(path, TActionBarsFile::MaxFileSize);
    // A file that cannot be opened (no read permission) is left alone: the design arrangement
    // is used, and the end of the run tries to replace it.
    if (!bytes)
        return;
    // The copy is taken before the saved arrangement replaces it; the catch falls back to it and
    // the merge functions read it.
    KeepDesignCopy();
    try {
        const auto findAction = [this](const QString &name) { return FindAction(name); };
        // Two failures land in the catch: Read throws for a damaged file, and WithDesignBars
        // throws for a file naming a bar this window lacks. UpToDesign runs first, so new design
        // entries are added before the bars are aligned.
        arrangement_ = WithDesignBars(UpToDesign(TActionBarsFile::Read(*bytes, findAction)));
    } catch (const EReadError &) {
        arrangement_ = *designCopy_;
        if (Application)
            AskToDeleteDamagedFile(path);
    }
}

TActionBars TActionManager::WithDesignBars(const TActionBars &saved) const
{
    // Bars are matched by name; a bar the file lacks keeps its design, and a bar this window
    // does not have makes the file foreign.
    TActionBars merged = saved;
    // The saved options (session count, hints, schedule) stay; only the bars are rebuilt in design
    // order.
    merged.bars.clear();
    std::size_t matched = 0;
    for (const TActionBarItem &design : designCopy_->bars) {
        const TActionBarItem *bar = saved.FindBar(design.barName);
        matched += bar ? 1 : 0;
        merged.bars.push_back(bar ? *bar : design);
    }
    // Example: design bars A and B, saved bars A and C: one match against two saved bars, so the
    // file is refused. Saved bars A and A also give one match against two.
    if (matched != saved.bars.size())
        throw EReadError(QStringLiteral("The file names a bar this window does not have"));
    return merged;
}

TActionBars TActionManager::UpToDesign(TActionBars saved) const
{
    // Example: saved version 1 with design version 3 gets the new entries and becomes 3; a saved
    // version 5 stays 5 with nothing added.
    if (saved.designVersion < designVersion_)
        AddNewDesignEntries(saved, *designCopy_);
    saved.designVersion = std::max(saved.designVersion, designVersion_);
    return saved;
}

void TActionManager::AskToDeleteDamagedFile(const QString &path)
{
    // The file is named as the manager holds it at this moment (the design's bare name).
    const QString text = QStringLiteral("Error loading previously saved settings file: ") +
                         fileName_ + QStringLiteral("\nWould you like to delete it?");
    const auto answer = Application->MessageBox(
        {QStringLiteral("Error"), text, QMessageBox::Critical, QMessageBox::Yes | QMessageBox::No});
    // On No the file stays, and the write at the end of the run replaces it.
    if (answer == QMessageBox::Yes)
        QFile::remove(path);
}

void TActionManager::SaveOnTeardown()
{
    // Tooltips also go off during the run when the user switches them off; only the
    // teardown after the loop has ended writes, and only once.
    if (written_ || fileName_.isEmpty() || !Application || !Application->Terminated())
        return;
    // Set before saving, so a failed write is not tried again.
    written_ = true;
    // Leaving customising mode gives the commands back their enabled states before the run ends.
    SetCustomizing(false);
    if (!SaveToFile(StoragePath()))
        Application->MessageBoxAfterTeardown({Application->Title(),
                                              QStringLiteral("Unable to save settings"),
                                              QMessageBox::NoIcon, QMessageBox::Ok});
}

bool TActionManager::SaveToFile(const QString &path) const
{
    QByteArray bytes;
    try {
        // Any Exception from Write reports failure and leaves the file on disk untouched.
        bytes = TActionBarsFile::Write(arrangement_,
                                       [](const TAction *action) { return action->objectName(); });
    } catch (const Exception &) {
        return false;
    }
    return SaveSettingsFile(path, bytes);
}

void TActionManager::ResolveComponents()
{
    if (!imagesName_.isEmpty())
        SetImages(qobject_cast<TImageList *>(RequireComponent(this, imagesName_)));
    // Cleared so that a second Loaded does not list the bars twice.
    barControls_.clear();
    for (const QString &name : barNames_) {
        auto *bar = dynamic_cast<TActionBarView *>(RequireComponent(this, name));
        if (!bar)
            throw Exception(QStringLiteral("Component %1 is no command bar").arg(name));
        bar->SetActionManager(this);
        barControls_.push_back(bar);
    }
}

void TActionManager::WatchActions()
{
    for (TAction *action : Actions()) {
        // Disconnecting first keeps a repeated call from connecting the same command twice.
        disconnect(action, &TAction::Changed, this, nullptr);
        connect(action, &TAction::Changed, this, [this, action] { emit ActionChanged(action); });
    }
}

void TActionManager::RegisterWithForm()
{
    auto *form = qobject_cast<TForm *>(OwnerWindow(this));
    // Already registered with this form: adding again would register the handler twice.
    if (!form || form == form_)
        return;
    form_ = form;
    form->AddShortCutHandler(this);
}

TActionBars TActionManager::DesignArrangement() const
{
    TActionBars arrangement;
    arrangement.designVersion = designVersion_;
    const auto findAction = [this](const QString &name) { return FindAction(name); };
    for (const TActionBarView *bar : barControls_) {
        TActionBarItem item;
        item.barName = bar->BarWidget()->objectName();
        item.caption = bar->Caption();
        item.visible = !bar->BarWidget()->isHidden();
        item.captionOptions = bar->DesignCaptionOptions();
        // An unknown command name in a design line throws, so a broken design stops loading.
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

const TActionBarItem *TActionManager::BarItemFor(const TActionBarView &bar) const
{
    return arrangement_.FindBar(bar.BarWidget()->objectName());
}

bool TActionManager::HidesUnusedEntries(const TActionBarView &bar) const
{
    for (const TActionBarView *control : barControls_) {
        // A bar that cannot hide counts as the menu bar; the first one with an arrangement entry
        // decides for all bars.
        const TActionBarItem *menu = control->CanHide() ? nullptr : BarItemFor(*control);
        if (menu)
            return menu->hideUnused;
    }
    const TActionBarItem *own = BarItemFor(bar);
    // A bar with no arrangement entry hides nothing.
    return own && own->hideUnused;
}

void TActionManager::RebuildBars()
{
    for (TActionBarView *bar : barControls_) {
        bar->RecreateControls();
        const TActionBarItem *item = BarItemFor(*bar);
        // A bar with no entry is shown, and a bar that cannot hide is always shown whatever its
        // entry says.
        const bool visible = !item || item->visible || !bar->CanHide();
        // Visibility is set only when it differs, so an unchanged bar gets no show or hide event.
        if (bar->BarWidget()->isHidden() == visible)
            bar->BarWidget()->setVisible(visible);
    }
}

void TActionManager::BarShownOrHidden(const TActionBarView &bar)
{
    TActionBarItem *item = arrangement_.FindBar(bar.BarWidget()->objectName());
    const bool visible = !bar.BarWidget()->isHidden();
    // Equal states return early, so the visibility RebuildBars sets itself emits no signal.
    if (!item || !bar.CanHide() || item->visible == visible)
        return;
    item->visible = visible;
    emit BarVisibilityChanged();
}

void TActionManager::BeginSession()
{
    // Saturates at INT_MAX instead of overflowing.
    if (arrangement_.sessionCount < INT_MAX)
        ++arrangement_.sessionCount;
}

void TActionManager::SetCustomizing(bool on)
{
    if (on == customizing_)
        return;
    if (on) {
        // States are taken before any command is forced on, so leaving restores the user's states.
        enabledBeforeCustomizing_.clear();
        for (TAction *action : Actions())
            enabledBeforeCustomizing_[action] = action->Enabled();
        customizing_ = true;
        for (TAction *action : Actions())
            action->SetEnabled(true);
        return;
    }
    customizing_ = false;
    // A command created while customising has no kept state; it only gets Update.
    for (TAction *action : Actions()) {
        const auto saved = enabledBeforeCustomizing_.find(action);
        if (saved != enabledBeforeCustomizing_.end())
            action->SetEnabled(saved->second);
        action->Update();
    }
    enabledBeforeCustomizing_.clear();
}

void TActionManager::UpdateActions()
{
    // While customising no refresh runs, so the commands stay forced on.
    if (customizing_)
        return;
    std::vector<TAction *> refreshed;
    for (const TActionBarView *bar : barControls_) {
        for (TAction *action : bar->CommandsToRefresh()) {
            // A command shown on several bars is updated once per idle pass.
            if (std::find(refreshed.begin(), refreshed.end(), action) != refreshed.end())
                continue;
            refreshed.push_back(action);
            action->Update();
        }
    }
}

void TActionManager::ItemPicked(const TActionBarView &bar, const TItemPath &path)
{
    // Picks made while customising are not counted.
    if (customizing_)
        return;
    if (TActionBarItem *item = arrangement_.FindBar(bar.BarWidget()->objectName()))
        RecordUsage(*item, path, arrangement_.sessionCount);
}

bool TActionManager::ExecuteItem(const TActionBarView &bar, const TItemPath &path)
{
    const TActionBarItem *barItem = BarItemFor(bar);
    const TActionClientItem *item = barItem ? barItem->Find(path) : nullptr;
    // A title entry has no command, and in customising mode nothing runs.
    if (!item || !item->action || customizing_)
        return false;
    TAction *action = item->action;
    // A pick that cannot run the command is no use of the entry.
    action->Update();
    // The use is counted before Execute, so it stays counted even when Execute returns false.
    if (action->Enabled())
        ItemPicked(bar, path);
    return action->Execute();
}

bool TActionManager::IsShortCut(const QKeyEvent &key)
{
    const quint16 code = ShortCutFromKeyEvent(key);
    if (code == 0)
        return false;
    for (TAction *action : Actions()) {
        // The first match decides: its result is returned even when false, and later commands with
        // the same key are not tried.
        if (action->ShortCut() == code)
            return action->Execute();
    }
    // Example: Alt+F leaves exactly the Alt bit above the key, so the accelerator is 'F';
    // Ctrl+Alt+F does not.
    const bool altOnly = (code & ~scKeyMask) == scAlt;
    const QChar accelerator = QChar(code & scKeyMask);
    if (!altOnly || !IsAutoHotKeyCandidate(accelerator))
        return false;
    for (TActionBarView *bar : barControls_) {
        // Only visible bars are asked, and the first that opens a title takes the key.
        if (bar->BarWidget()->isVisible() && bar->OpenByAccelerator(accelerator))
            return true;
    }
    return false;
}
