/*
 * Opens the customisation dialog for this command's action manager, keeping the manager and the
 * dialog so that later runs reuse them.
 */
#include "platform/customize/TCustomizeActionBars.h"

#include "platform/actions/TActionManager.h"
#include "platform/customize/TCustomizeDlg.h"
#include "platform/kernel/FindComponent.h"

TCustomizeActionBars::TCustomizeActionBars(QObject *parent) : TAction(parent) {}

TCustomizeDlg *TCustomizeActionBars::CustomizeDlg() const
{
    return dialog_;
}

bool TCustomizeActionBars::ExecuteTarget()
{
    if (!customized_)
        customized_ = ActionManager();
    if (!customized_)
        return true;
    // Through QPointer a destroyed dialog leaves dialog_ null, so a new one is made here.
    if (!dialog_)
        dialog_ = new TCustomizeDlg(*customized_, OwnerWindow(customized_), stayOnTop_, texts_);
    dialog_->Open();
    return true;
}
