#pragma once

#include "platform/actions/TActionClient.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <vector>

class QWidget;
class TAction;
class TActionManager;

// A bar as the command manager sees it: the design its part of the arrangement is first built
// from, whether it may be hidden, and the few calls that bring it up to date. The bars implement
// it, so that the manager needs nothing of how they paint or take input.
class TActionBarView
{
public:
    virtual ~TActionBarView() = default;

    // The bar control; its name matches it with its part of the arrangement.
    virtual QWidget *BarWidget() = 0;
    virtual const QWidget *BarWidget() const = 0;
    virtual void SetActionManager(TActionManager *manager) = 0;
    virtual QString Caption() const = 0;
    virtual TCaptionOptions DesignCaptionOptions() const = 0;
    virtual QStringList DesignItems() const = 0;
    virtual bool CanHide() const = 0;
    // Lays the entries out again from the arrangement.
    virtual void RecreateControls() = 0;
    // The commands that the idle refresh keeps up to date because this bar shows them.
    virtual std::vector<TAction *> CommandsToRefresh() const = 0;
    // Opens the entry whose accelerator is `key` (Alt+key); false when the bar has none.
    virtual bool OpenByAccelerator(QChar key) = 0;
};
