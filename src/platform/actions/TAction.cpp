/*
 * Holds a command's shown properties and runs it. Each setter emits Changed only when the value
 * really changes, so the bars repaint only on a change. Execute refuses while the parent manager
 * is customising, refreshes the enabled state with Update, and then calls ExecuteTarget, which
 * calls the OnExecute handler when one is set.
 */
#include "platform/actions/TAction.h"

#include "platform/actions/TActionManager.h"

TAction::TAction(QObject *parent) : QObject(parent) {}

void TAction::SetCategory(const QString &category)
{
    category_ = category;
}

void TAction::SetCaption(const QString &caption)
{
    if (caption == caption_)
        return;
    caption_ = caption;
    emit Changed();
}

void TAction::SetHint(const QString &hint)
{
    if (hint == hint_)
        return;
    hint_ = hint;
    emit Changed();
}

void TAction::SetImageIndex(int index)
{
    if (index == imageIndex_)
        return;
    imageIndex_ = index;
    emit Changed();
}

void TAction::SetShortCut(quint16 code)
{
    if (code == shortCut_)
        return;
    shortCut_ = code;
    emit Changed();
}

void TAction::SetEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    emit Changed();
}

void TAction::SetVisible(bool visible)
{
    if (visible == visible_)
        return;
    visible_ = visible;
    emit Changed();
}

TActionManager *TAction::ActionManager() const
{
    // qobject_cast gives null when the parent is no TActionManager, so Customizing treats a
    // command without a manager as not customising.
    return qobject_cast<TActionManager *>(parent());
}

bool TAction::Customizing() const
{
    const TActionManager *manager = ActionManager();
    return manager && manager->Customizing();
}

void TAction::Update()
{
    // While customising every command is shown enabled; the refresh waits for the end.
    if (Customizing() || ServesItself())
        return;
    if (enabled_ && disableIfNoHandler_ && !OnExecute)
        SetEnabled(false);
}

bool TAction::Execute()
{
    if (Customizing())
        return false;
    // Update runs first so that a command without a handler is disabled and refused in this same
    // call, rather than reaching ExecuteTarget.
    Update();
    if (!enabled_)
        return false;
    return ExecuteTarget();
}

bool TAction::ExecuteTarget()
{
    if (!OnExecute)
        return false;
    // A copy: the handler may replace the command's handler while it runs.
    const TNotifyEvent handler = OnExecute;
    handler(this);
    return true;
}
