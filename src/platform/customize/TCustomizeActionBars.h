#pragma once

#include "platform/actions/TAction.h"
#include "platform/customize/TCustomizeTexts.h"

#include <QPointer>

class TActionManager;
class TCustomizeDlg;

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

    // What the dialog says; given by the program, in its language. A dialog already open
    // keeps the texts it was made with.
    const TCustomizeTexts &Texts() const { return texts_; }
    void SetTexts(const TCustomizeTexts &texts) { texts_ = texts; }

    // The open customisation dialog, or null.
    TCustomizeDlg *CustomizeDlg() const;

protected:
    bool ServesItself() const override { return true; }
    // Connects the dialog to the command's manager the first time, creates the dialog when
    // none is open and shows it, not modally. Without a manager there is nothing to
    // customise and nothing shows.
    bool ExecuteTarget() override;

private:
    bool stayOnTop_ = false;
    TCustomizeTexts texts_;
    QPointer<TActionManager> customized_;
    QPointer<TCustomizeDlg> dialog_;
};
