/*
 * Starts the program the way src/TeskMailer.cpp does, with two differences. The application gets a
 * Russian message text with a %1 placeholder, and Qt's own translations for the Russian locale are
 * installed before any form is created. The start-up steps run inside RunGuarded, and whatever
 * RunGuarded returns becomes the exit code.
 */
#include "platform/kernel/TApplication.h"
#include "ui/AboutUnit.h"
#include "ui/MainUnit.h"
#include "ui/NewMailWizardUnit.h"

int main(int argc, char *argv[])
{
    Q_INIT_RESOURCE(resources);
    TApplication application(
        argc, argv,
        QStringLiteral("нет связи с графическим экраном (%1). Программе нужен рабочий стол: "
                       "запустите её в нём или укажите экран в переменной DISPLAY."));
    // The texts Qt draws itself: edit menus, standard buttons, file dialogs.
    application.InstallPlatformTranslations(QLocale(QLocale::Russian, QLocale::Russia));
    return Application->RunGuarded([] {
        Application->Initialize();
        Application->SetTitle(QStringLiteral("Tesk - Vadederar"));
        Application->CreateForm(TeskMailerForm);
        Application->CreateForm(AboutForm);
        Application->CreateForm(NewMailBoxForm);
        Application->Run();
    });
}
