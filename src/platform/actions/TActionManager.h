#pragma once

#include "platform/actions/TActionBarView.h"
#include "platform/actions/TActionClient.h"
#include "platform/controls/TImageList.h"
#include "platform/kernel/TComponent.h"
#include "platform/kernel/TShortCutHandler.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

class TAction;
class TForm;
class TImageList;

// The command manager: its commands (its child TAction objects, in creation order), their
// pictures, and the arrangement of the bars that present them. It refreshes the commands
// when the application is idle, runs them for the bars and for shortcut keys, and records
// which bar entries the user picks.
class TActionManager : public QObject, public TComponent, public TShortCutHandler
{
    Q_OBJECT
    Q_PROPERTY(QString images READ ImagesName WRITE SetImagesName)
    Q_PROPERTY(QString styleName READ StyleName WRITE SetStyleName)
    Q_PROPERTY(QString fileName READ FileName WRITE SetFileName)
    // The folder, under the user's data directory, that holds the file when the executable's
    // directory is not writable; empty: the application's own data directory.
    Q_PROPERTY(QString userFolder READ UserFolder WRITE SetUserFolder)
    // The names of the bar controls, in arrangement order.
    Q_PROPERTY(QStringList actionBars READ ActionBarNames WRITE SetActionBarNames)
    // The version of the bars' design: raised when a version of the program adds commands, so
    // that an arrangement saved before gets them at their design places.
    Q_PROPERTY(int designVersion READ DesignVersion WRITE SetDesignVersion)

public:
    explicit TActionManager(QObject *parent = nullptr);
    ~TActionManager() override;

    TImageList *Images() const { return images_; }
    void SetImages(TImageList *images);
    QString ImagesName() const { return imagesName_; }
    void SetImagesName(const QString &name) { imagesName_ = name; }
    QString StyleName() const { return styleName_; }
    void SetStyleName(const QString &name) { styleName_ = name; }
    // Where the arrangement is kept between runs; assigning it reads nothing.
    QString FileName() const { return fileName_; }
    void SetFileName(const QString &name) { fileName_ = name; }
    QString UserFolder() const { return userFolder_; }
    void SetUserFolder(const QString &folder) { userFolder_ = folder; }
    // Where FileName is read from and written to: a bare name lies in the executable's
    // directory, or in the user's data folder when that directory is not writable.
    QString StoragePath() const;
    int DesignVersion() const { return designVersion_; }
    void SetDesignVersion(int version) { designVersion_ = version; }
    QStringList ActionBarNames() const { return barNames_; }
    void SetActionBarNames(const QStringList &names) { barNames_ = names; }

    // The commands in command order.
    std::vector<TAction *> Actions() const;
    TAction *FindAction(const QString &name) const;

    // The bar controls, in arrangement order.
    const std::vector<TActionBarView *> &BarControls() const { return barControls_; }
    const TActionBars &ActionBars() const { return arrangement_; }
    // Replaces the arrangement (a saved one, say) and rebuilds the bars from it.
    void SetActionBars(const TActionBars &arrangement);
    const TActionBarItem *BarItemFor(const TActionBarView &bar) const;
    // Whether the drop-downs of `bar` leave rarely used entries out: the menu bar's switch
    // decides for the drop-downs of every bar; without a menu bar, the bar's own does.
    bool HidesUnusedEntries(const TActionBarView &bar) const;
    // Rebuilds every bar's entries and visibility from the arrangement.
    void RebuildBars();
    // A bar was shown or hidden (by anyone, the window's own settings say): the arrangement
    // follows, so that later rebuilds and the file keep what is on the screen.
    void BarShownOrHidden(const TActionBarView &bar);
    // The arrangement the bars' design descriptions give.
    TActionBars DesignArrangement() const;
    // Keeps a copy of the current arrangement as the design one (before a saved one
    // replaces it), for putting bars back later; DesignCopy() is null until then.
    void KeepDesignCopy() { designCopy_ = arrangement_; }
    const TActionBars *DesignCopy() const { return designCopy_ ? &*designCopy_ : nullptr; }

    // The run counter of the arrangement.
    int SessionCount() const { return arrangement_.sessionCount; }
    void BeginSession();

    // In customising mode every command is shown enabled and none runs.
    bool Customizing() const { return customizing_; }
    void SetCustomizing(bool on);

    // Refreshes the commands that a visible toolbar shows (the idle work).
    void UpdateActions();
    // The user picked the entry at `path` on `bar`: one more use for it.
    void ItemPicked(const TActionBarView &bar, const TItemPath &path);
    // Runs the command of the entry at `path`, recording the use when it can run; true when
    // the command ran.
    bool ExecuteItem(const TActionBarView &bar, const TItemPath &path);

    // The first command (in command order) whose shortcut is the key runs; true only when it
    // ran. Alt with a letter or digit then opens the bar title with that accelerator.
    bool IsShortCut(const QKeyEvent &key) override;

    void Loaded() override;

signals:
    void ActionChanged(TAction *action);
    // Whether a bar is shown changed in the arrangement from outside the customisation.
    void BarVisibilityChanged();

private:
    void LoadFromFile();
    TActionBars WithDesignBars(const TActionBars &saved) const;
    // A saved arrangement of an older design gets the commands added since; either way it
    // counts as made from the design it was merged with.
    TActionBars UpToDesign(TActionBars saved) const;
    void AskToDeleteDamagedFile(const QString &path);
    // The one write of a run, when the application tears down after the loop has ended.
    void SaveOnTeardown();
    bool SaveToFile(const QString &path) const;
    QString UserDataDirectory() const;
    void ResolveComponents();
    void WatchActions();
    void RegisterWithForm();

    QPointer<TImageList> images_;
    QString imagesName_;
    QString styleName_;
    QString fileName_;
    QString userFolder_;
    bool written_ = false;
    int designVersion_ = 1;
    QStringList barNames_;
    std::vector<TActionBarView *> barControls_;
    TActionBars arrangement_;
    std::optional<TActionBars> designCopy_;
    bool customizing_ = false;
    std::map<TAction *, bool> enabledBeforeCustomizing_;
    TForm *form_ = nullptr;
};
