#pragma once

#include <QString>
#include <QStringList>

// What the customisation dialog says, in the program's language: the program gives it to the
// customisation command, so that the layer itself holds no text a user reads.
struct TCustomizeTexts
{
    QString title;
    QString barsPage;
    QString commandsPage;
    QString optionsPage;
    QString close;

    // The bars page.
    QString barsLabel;
    QString resetBar;
    QString resetBarHint;
    QString captionsLabel;
    // One per caption option, in the order of TCaptionOptions.
    QStringList captionOptions;

    // The commands page.
    QString dragHowTo;
    QString categoriesLabel;
    QString commandsLabel;
    QString descriptionLabel;
    QString newSeparator;
    QString newSeparatorHint;

    // The options page.
    QString menusGroup;
    QString hideUnused;
    QString resetUsage;
    QString resetUsageQuestion;
    QString menuAnimationLabel;
    // No animation, then the default one.
    QStringList menuAnimations;
    QString toolBarsGroup;
    QString largeIcons;
    QString showHints;
    QString hintShortCuts;
};
