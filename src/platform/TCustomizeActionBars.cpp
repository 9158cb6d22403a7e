#include "TCustomizeActionBars.h"

TCustomizeActionBars::TCustomizeActionBars(QObject *parent) : TAction(parent) {}

bool TCustomizeActionBars::ExecuteTarget()
{
    // The place where the customisation dialog will be created and shown (not modally,
    // centred on the main window, on top when StayOnTop).
    return true;
}
