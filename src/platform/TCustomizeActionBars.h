#pragma once

#include "TAction.h"

// The ready-made command that opens the customisation of the menus and toolbar. It has
// behaviour of its own, so it counts as handled and stays enabled.
class TCustomizeActionBars : public TAction
{
    Q_OBJECT
    Q_PROPERTY(bool stayOnTop READ StayOnTop WRITE SetStayOnTop)

public:
    explicit TCustomizeActionBars(QObject *parent = nullptr);

    // Whether the customisation dialog stays above other windows.
    bool StayOnTop() const { return stayOnTop_; }
    void SetStayOnTop(bool on) { stayOnTop_ = on; }

protected:
    bool ServesItself() const override { return true; }
    // Opens the customisation dialog. The dialog does not exist yet: executing the command
    // counts as handled and shows nothing until it is built here.
    bool ExecuteTarget() override;

private:
    bool stayOnTop_ = false;
};
