/*
 * Starts the program: registers the resources, builds the application object, initialises it, sets
 * the title, creates three forms in that order and runs the event loop. A std::exception thrown by
 * any of these steps is shown and makes the exit code 1.
 */
#include "AboutUnit.h"
#include "MainUnit.h"
#include "NewMailWizardUnit.h"
#include "TApplication.h"

int main(int argc, char *argv[])
{
    Q_INIT_RESOURCE(resources);
    TApplication application(argc, argv);
    try {
        Application->Initialize();
        Application->SetTitle(QStringLiteral("Tesk - Vadederar"));
        Application->CreateForm(TeskMailerForm);
        Application->CreateForm(AboutForm);
        Application->CreateForm(NewMailBoxForm);
        Application->Run();
    } catch (const std::exception &error) {
        // The windows already created are destroyed with the application object.
        Application->ShowStartupException(error);
        return 1;
    }
    return 0;
}
