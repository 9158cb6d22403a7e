#include "platform/kernel/TApplication.h"
#include "ui/AboutUnit.h"
#include "ui/MainUnit.h"
#include "ui/NewMailWizardUnit.h"

int main(int argc, char *argv[])
{
    Q_INIT_RESOURCE(resources);
    TApplication application(argc, argv);
    return Application->RunGuarded([] {
        Application->Initialize();
        Application->SetTitle(QStringLiteral("Tesk - Vadederar"));
        Application->CreateForm(TeskMailerForm);
        Application->CreateForm(AboutForm);
        Application->CreateForm(NewMailBoxForm);
        Application->Run();
    });
}
