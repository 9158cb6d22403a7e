#pragma once

#include "platform/kernel/TForm.h"
#include "ui_AboutUnit.h"

// The About dialog: the program's title, icon and terms text, closed with OK.
class TAboutForm : public TForm, public Ui::TAboutForm
{
    Q_OBJECT

public:
    explicit TAboutForm(QWidget *parent = nullptr);
};

extern TAboutForm *AboutForm;
