#pragma once

#include "platform/actionbars/TActionPopup.h"
#include "platform/actionbars/XPStyle.h"
#include "platform/actions/TActionBarView.h"
#include "platform/actions/TActionClient.h"
#include "platform/actions/TActionDragData.h"
#include "platform/actions/TActionManager.h"
#include "platform/kernel/TComponent.h"
#include "platform/kernel/THintSource.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <vector>

class TAction;
class TDropDownDragger;
class TImageList;

// What the menu bar and the toolbar share: the link to the command manager, whose
// arrangement says which entries the bar shows, the design data the arrangement is first
// built from, the colour map of the XP look, and the drop-downs its entries open. While the
// manager is customising, entries are dragged on, along and off the bar.
class TCustomActionBar : public QWidget,
                         public TComponent,
                         public THintSource,
                         public TActionBarView
{
    Q_OBJECT
    Q_PROPERTY(QString actionManager READ ActionManagerName WRITE SetActionManagerName)
    Q_PROPERTY(QString caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QColor highlightColor READ HighlightColor WRITE SetHighlightColor)
    Q_PROPERTY(QColor unusedColor READ UnusedColor WRITE SetUnusedColor)
    Q_PROPERTY(QColor btnSelectedColor READ BtnSelectedColor WRITE SetBtnSelectedColor)
    Q_PROPERTY(int spacing READ Spacing WRITE SetSpacing)
    Q_PROPERTY(int captionOptions READ CaptionOptionsValue WRITE SetCaptionOptionsValue)
    // The design entries, one line each: "-", "CommandName" or "Title: Name, -, Name".
    Q_PROPERTY(QStringList designItems READ DesignItems WRITE SetDesignItems)
    // Milliseconds a shortened drop-down stays open before it shows all its entries, and
    // the pointer rests on its expand button before that; 0 or less: never by itself.
    Q_PROPERTY(int expandDelay READ ExpandDelay WRITE SetExpandDelay)
    Q_PROPERTY(int expandButtonDelay READ ExpandButtonDelay WRITE SetExpandButtonDelay)
    // Milliseconds a drop-down takes to unfold while the menu animation is on; 0: at once.
    Q_PROPERTY(int menuAnimationDuration READ MenuAnimationDuration WRITE SetMenuAnimationDuration)
    // What assistive technology calls the expand button of a shortened drop-down.
    Q_PROPERTY(QString expandButtonCaption READ ExpandButtonCaption WRITE SetExpandButtonCaption)

public:
    explicit TCustomActionBar(QWidget *parent = nullptr);
    ~TCustomActionBar() override;

    TActionManager *ActionManager() const { return manager_; }
    void SetActionManager(TActionManager *manager) override;
    QString ActionManagerName() const { return managerName_; }
    void SetActionManagerName(const QString &name) { managerName_ = name; }

    // The bar's name in the customisation dialog.
    QString Caption() const override { return caption_; }
    void SetCaption(const QString &caption) { caption_ = caption; }
    const TXPColorMap &ColorMap() const { return colors_; }
    QColor HighlightColor() const { return colors_.highlightColor; }
    void SetHighlightColor(const QColor &color);
    QColor UnusedColor() const { return colors_.unusedColor; }
    void SetUnusedColor(const QColor &color);
    QColor BtnSelectedColor() const { return colors_.btnSelectedColor; }
    void SetBtnSelectedColor(const QColor &color);
    // Extra gap between entries.
    int Spacing() const { return spacing_; }
    void SetSpacing(int spacing);
    QStringList DesignItems() const override { return designItems_; }
    void SetDesignItems(const QStringList &items) { designItems_ = items; }
    TCaptionOptions DesignCaptionOptions() const override { return designCaptionOptions_; }
    void SetDesignCaptionOptions(TCaptionOptions options) { designCaptionOptions_ = options; }
    int ExpandDelay() const { return expandDelay_; }
    void SetExpandDelay(int milliseconds) { expandDelay_ = milliseconds; }
    int ExpandButtonDelay() const { return expandButtonDelay_; }
    void SetExpandButtonDelay(int milliseconds) { expandButtonDelay_ = milliseconds; }
    int MenuAnimationDuration() const { return menuAnimationDuration_; }
    void SetMenuAnimationDuration(int milliseconds) { menuAnimationDuration_ = milliseconds; }
    // Once one drop-down was expanded, every drop-down opened before the menu closes
    // opens expanded.
    bool MenusExpanded() const { return menusExpanded_; }
    void SetMenusExpanded(bool expanded) { menusExpanded_ = expanded; }
    QString ExpandButtonCaption() const { return expandButtonCaption_; }
    void SetExpandButtonCaption(const QString &caption) { expandButtonCaption_ = caption; }

    // The bar's part of the manager's arrangement, or null before it is built.
    const TActionBarItem *Client() const;
    TImageList *Images() const;
    // Lays the entries out again from the arrangement; open drop-downs close.
    void RecreateControls() override;
    // Brings the entries up to date after a command changed; drop-downs stay open unless
    // the entries shown are no longer the same.
    void RefreshEntries();

    // Whether the user may hide the bar (the menu bar stays).
    bool CanHide() const override { return true; }
    // The size the bar draws its entries' pictures in.
    QSize ImageSize() const;
    // Whether the entry has a picture in the image list.
    bool HasPicture(const TActionClientItem &item) const;
    // Whether the entry shows its caption: as the bar's caption option says, and always
    // when it has no picture (it would be empty otherwise).
    bool ShowsCaption(const TActionClientItem &item) const;
    std::vector<TAction *> CommandsToRefresh() const override { return {}; }
    bool OpenByAccelerator(QChar key) override;

    QWidget *BarWidget() override { return this; }
    const QWidget *BarWidget() const override { return this; }

    // The top-level entries as laid out: count, place, and which is at a point (-1: none).
    int EntryCount() const { return static_cast<int>(entries_.size()); }
    QRect EntryRect(int entry) const;
    int EntryAt(const QPoint &position) const;
    const TActionClientItem *EntryItem(int entry) const;
    // The caption as drawn, with the accelerator mark when the bar chooses them.
    QString EntryCaption(int entry) const;
    // Entries that can be picked: shown, and either a title or an enabled command.
    bool IsEntryEnabled(int entry) const;
    // Whether picking the entry opens its drop-down (otherwise its command runs).
    virtual bool OpensDropDown(int entry) const;
    // The entry under the pointer or the keyboard (-1: none), and the one whose drop-down is
    // open (-1: none).
    int HotEntry() const { return hotEntry_; }
    int OpenEntry() const { return openEntry_; }
    // Picks a top-level entry as the keyboard does: its drop-down opens with its first entry
    // highlighted, or its command runs.
    void PickEntry(int entry) { ActivateEntry(entry, true); }

    QString HintAt(const QPoint &localPos) const override;

    // Customising: where a drop at `position` puts its entry. {i}: before the entry at
    // index i of the bar (the list's size: at the end); {i, n}: at the end of the
    // drop-down of the title at index i. Empty when the bar has no arrangement.
    TItemPath DropPlaceAt(const QPoint &position) const;
    // Puts the dragged thing at `where` through the manager's arrangement; true when the
    // arrangement changed.
    bool DropOn(const TActionDragData &data, const TItemPath &where);
    // An entry of this bar was dragged off it: it goes.
    bool EntryDraggedOff(const TItemPath &path);
    // Drags the entry at `path` (on the bar or in a drop-down) to wherever the user lets
    // it go; let go where nothing takes it, it goes, and the pointer says so on the way.
    void DragItem(const TItemPath &path);
    // What follows the pointer while the entry at `path` is dragged (its picture and caption),
    // with the pointer at the pixmap's top-left corner.
    QPixmap DragPictureOf(const TItemPath &path) const;
    // The place the insertion mark shows while something is dragged over the bar (empty: none).
    const TItemPath &ShownDropPlace() const { return dropPlace_; }

    // The open drop-down of this bar's entries, if any.
    TActionPopup *Popup() const { return popup_; }
    void CloseMenus();

    // Calls from the bar's drop-downs.
    virtual void PopupPointerMoved(const QPoint &globalPos);
    // A press outside the drop-downs; true when it was on the bar, which then deals with it.
    virtual bool PopupPressedAt(const QPoint &globalPos);
    // Left or Right pressed in the first drop-down: move to the neighbouring title.
    virtual void PopupNavigate(int step);
    // Esc closed the first drop-down.
    virtual void PopupEscaped() {}
    void PopupHidden(TActionPopup *popup);
    // An entry was chosen: the drop-downs close, then the entry's command runs.
    void EntryChosen(const TItemPath &path);

    void Loaded() override;

signals:
    // A drag of one of the bar's entries begins, carrying `data`.
    void EntryDragStarted(const TActionDragData &data);

protected:
    struct Entry
    {
        int index = -1; // in the bar's list of entries
        QRect rect;
        QString caption;
    };
    // Places the shown entries of the arrangement (index and caption filled in).
    virtual void LayoutEntries(std::vector<Entry> &entries) const = 0;
    // The entries have been laid out anew.
    virtual void EntriesLaidOut() {}
    // Paints an entry that is no separator: its frame for the state it is in, its picture and
    // its caption. The bar's face, the separators and the insertion mark are painted around it.
    virtual void PaintEntry(QPainter &painter, int entry, const TActionClientItem &item) const = 0;
    virtual void DropDownEntryPressed(int entry) { OpenPopup(entry, false); }
    // The drop-down of `entry` has closed, and no other opened in its place.
    virtual void DropDownClosed(int entry) { Q_UNUSED(entry) }
    // The entry pressed whose command runs when the button is released over it (-1: none).
    int PressedEntry() const { return pressedEntry_; }
    // Whether the bar draws large pictures when its arrangement asks for them.
    virtual bool CanShowLargeIcons() const { return true; }
    bool Customizing() const;

    // Picks a top-level entry: its drop-down opens, or its command runs.
    void ActivateEntry(int entry, bool byKeyboard);
    void OpenPopup(int entry, bool byKeyboard);
    // Runs the entry's command through the manager, which also records the use.
    void RunEntry(const TItemPath &path);
    void SetHotEntry(int entry);
    // The entry under the pointer or the keyboard has changed.
    virtual void HotEntryChanged() {}
    void DrawEntryImage(QPainter &painter, const QRect &area, const TActionClientItem &item) const;
    // Draws where a dragged entry would land.
    void PaintInsertionMark(QPainter &painter) const;

    // Mouse handling while customising; true when the event was taken.
    bool CustomizingPress(QMouseEvent *event);
    bool CustomizingRelease(QMouseEvent *event);

    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    int CaptionOptionsValue() const { return designCaptionOptions_; }
    void SetCaptionOptionsValue(int value);
    std::vector<Entry> ShownEntries() const;
    void ApplyColors();
    bool IsTitle(int index) const;
    QRect InsertionMarkRect() const;
    void SetDropPlace(const TItemPath &place);
    // Accepts a drag that may land here, with the action it takes: move or copy.
    bool AcceptDrag(QDropEvent *event);
    void DragEntry(int entry);

    QPointer<TActionManager> manager_;
    QString managerName_;
    QString caption_;
    TXPColorMap colors_;
    // Colours the design sets; unset ones follow the palette.
    QColor highlightColor_;
    QColor unusedColor_;
    QColor btnSelectedColor_;
    int spacing_ = 0;
    QStringList designItems_;
    TCaptionOptions designCaptionOptions_ = coSelective;
    int expandDelay_ = 4000;
    int expandButtonDelay_ = 750;
    int menuAnimationDuration_ = 150;
    bool menusExpanded_ = false;
    QString expandButtonCaption_;
    // Set while one drop-down closes for another to open in its place.
    bool replacingPopup_ = false;
    std::vector<Entry> entries_;
    int hotEntry_ = -1;
    int pressedEntry_ = -1;
    int openEntry_ = -1;
    QPointer<TActionPopup> popup_;
    // Customising: the entry pressed (-1: none) and where, and the drop place under a drag.
    int dragEntry_ = -1;
    QPoint dragStart_;
    TItemPath dropPlace_;
    TDropDownDragger *dropDownDragger_ = nullptr;
};
