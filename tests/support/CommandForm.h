/*
 * Builds, in its constructor, a form whose menu bar and toolbar refer to their action manager, and
 * the manager to its image list, only by object name. The bars receive their items as text naming
 * actions that do not yet exist; the four actions are then created under the manager. Loaded()
 * resolves all these names, so it must run after every component and action exists. Tests drive
 * the form and then inspect the public pointers and Ran.
 */
#pragma once

// A small window with its own command manager, image list, menu bar and toolbar, built the
// way a design description builds one: components first, names resolved in Loaded().
#include "platform/actionbars/TActionMainMenuBar.h"
#include "platform/actionbars/TActionToolBar.h"
#include "platform/actions/ShortCut.h"
#include "platform/actions/TAction.h"
#include "platform/actions/TActionManager.h"
#include "platform/controls/TImageList.h"
#include "platform/kernel/TForm.h"

class CommandForm : public TForm
{
public:
    explicit CommandForm(const QStringList &menuItems = DefaultMenu(),
                         const QStringList &toolItems = DefaultTools())
    {
        setObjectName(QStringLiteral("CommandForm"));
        resize(400, 300);
        // Three pictures, so image indexes 0 to 2 are valid; About is given -1.
        Images = new TImageList(this);
        Images->setObjectName(QStringLiteral("Images"));
        Images->SetPictures({QStringLiteral(":/images/image0.xpm"),
                             QStringLiteral(":/images/image1.xpm"),
                             QStringLiteral(":/images/image2.xpm")});
        MenuBar = new TActionMainMenuBar(this);
        MenuBar->setObjectName(QStringLiteral("MenuBar"));
        MenuBar->setGeometry(0, 0, 400, 24);
        MenuBar->SetActionManagerName(QStringLiteral("Manager"));
        MenuBar->SetCaption(QStringLiteral("Menu"));
        // Items name actions by object name before any action exists; the names are looked up only
        // by Loaded().
        MenuBar->SetDesignItems(menuItems);
        ToolBar = new TActionToolBar(this);
        ToolBar->setObjectName(QStringLiteral("ToolBar"));
        ToolBar->setGeometry(0, 24, 200, 26);
        ToolBar->SetActionManagerName(QStringLiteral("Manager"));
        ToolBar->SetCaption(QStringLiteral("Tools"));
        ToolBar->SetDesignCaptionOptions(coNone);
        ToolBar->SetDesignItems(toolItems);
        Manager = new TActionManager(this);
        Manager->setObjectName(QStringLiteral("Manager"));
        Manager->SetImagesName(QStringLiteral("Images"));
        Manager->SetActionBarNames({QStringLiteral("MenuBar"), QStringLiteral("ToolBar")});
        Open = AddAction(QStringLiteral("OpenAction"), QStringLiteral("Open"),
                         QStringLiteral("Open a file"), 0, scCtrl | 'O');
        Quit = AddAction(QStringLiteral("QuitAction"), QStringLiteral("Quit"),
                         QStringLiteral("Leave the program"), 1, scAlt | 0x73);
        Help = AddAction(QStringLiteral("HelpAction"), QStringLiteral("Help"),
                         QStringLiteral("How to use it"), 2, 0x70);
        About = AddAction(QStringLiteral("AboutAction"), QStringLiteral("About"),
                          QStringLiteral("About the program"), -1, 0);
        // Help gets no OnExecute; the other three append the sender they are called with to Ran,
        // so a test can check which commands ran and in what order.
        for (TAction *action : {Open, Quit, About})
            action->OnExecute = [this](QObject *sender) { Ran.push_back(sender); };
        // Must stay last: it resolves the bar, manager and image names set above.
        Loaded();
    }

    static QStringList DefaultMenu()
    {
        return {QStringLiteral("File: OpenAction, -, QuitAction"),
                QStringLiteral("Help: HelpAction, AboutAction")};
    }
    static QStringList DefaultTools()
    {
        return {QStringLiteral("OpenAction"), QStringLiteral("-"), QStringLiteral("HelpAction"),
                QStringLiteral("QuitAction")};
    }

    // Passes Manager to the action's constructor, so Manager must already exist; the constructor
    // calls this only after creating it.
    TAction *AddAction(const QString &name, const QString &caption, const QString &hint, int image,
                       quint16 shortCut)
    {
        auto *action = new TAction(Manager);
        action->setObjectName(name);
        action->SetCaption(caption);
        action->SetHint(hint);
        action->SetImageIndex(image);
        action->SetShortCut(shortCut);
        return action;
    }

    TImageList *Images = nullptr;
    TActionMainMenuBar *MenuBar = nullptr;
    TActionToolBar *ToolBar = nullptr;
    TActionManager *Manager = nullptr;
    TAction *Open = nullptr;
    TAction *Quit = nullptr;
    TAction *Help = nullptr; // no handler: disabled at its first refresh
    TAction *About = nullptr;
    // The commands whose handlers ran, in order.
    std::vector<QObject *> Ran;
};
