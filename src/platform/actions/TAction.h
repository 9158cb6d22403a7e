#pragma once

#include "platform/kernel/TEvents.h"

#include <QObject>

class TActionManager;

// A command: what the menus, the toolbar and the shortcuts run. Created by the design
// description as a child of its command manager, in command order.
class TAction : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString category READ Category WRITE SetCategory)
    Q_PROPERTY(QString caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QString hint READ Hint WRITE SetHint)
    Q_PROPERTY(int imageIndex READ ImageIndex WRITE SetImageIndex)
    Q_PROPERTY(int shortCut READ ShortCutValue WRITE SetShortCutValue)
    Q_PROPERTY(bool enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(bool visible READ Visible WRITE SetVisible)
    Q_PROPERTY(bool disableIfNoHandler READ DisableIfNoHandler WRITE SetDisableIfNoHandler)

public:
    explicit TAction(QObject *parent = nullptr);

    TNotifyEvent OnExecute;

    QString Category() const { return category_; }
    void SetCategory(const QString &category);
    QString Caption() const { return caption_; }
    void SetCaption(const QString &caption);
    QString Hint() const { return hint_; }
    void SetHint(const QString &hint);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int index);
    quint16 ShortCut() const { return shortCut_; }
    void SetShortCut(quint16 code);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    bool DisableIfNoHandler() const { return disableIfNoHandler_; }
    void SetDisableIfNoHandler(bool on) { disableIfNoHandler_ = on; }

    // The command manager the command belongs to (its parent), if any.
    TActionManager *ActionManager() const;

    // Refreshes the enabled state: a command that nothing handles and that disables itself
    // without a handler becomes disabled. The rule never enables.
    void Update();
    // Runs the command unless the manager is customising or the refreshed command is
    // disabled; true when something handled it.
    bool Execute();

signals:
    // A property the bars show (caption, image, shortcut, enabled, visible) has changed.
    void Changed();

protected:
    // Whether the command has behaviour of its own and so counts as handled without a handler.
    virtual bool ServesItself() const { return false; }
    // The command's work once it may run; true when something handled it.
    virtual bool ExecuteTarget();

private:
    int ShortCutValue() const { return shortCut_; }
    void SetShortCutValue(int code) { SetShortCut(static_cast<quint16>(code)); }
    bool Customizing() const;

    QString category_;
    QString caption_;
    QString hint_;
    int imageIndex_ = -1;
    quint16 shortCut_ = 0;
    bool enabled_ = true;
    bool visible_ = true;
    bool disableIfNoHandler_ = true;
};
