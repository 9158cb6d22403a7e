#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QPushButton;
struct TActionBars;
class TActionManager;
struct TCustomizeTexts;

// The options page of the customisation dialog: hiding rarely used menu entries and the
// reset of the usage data, the menu animation, large pictures, tooltips on the toolbars
// and shortcut keys in them.
class TCustomizeOptionsPage : public QWidget
{
    Q_OBJECT

public:
    TCustomizeOptionsPage(TActionManager &manager, const TCustomizeTexts &texts,
                          QWidget *parent = nullptr);

    void Refresh();

private:
    // Changes a copy of the arrangement and hands it to the manager.
    void Change(const std::function<void(TActionBars &)> &change);
    void HideUnusedToggled(bool on);
    void ResetUsageData();
    void MenuAnimationChosen(int index);
    void LargeIconsToggled(bool on);
    void ShowHintsToggled(bool on);
    void HintShortCutsToggled(bool on);

    QPointer<TActionManager> manager_;
    QString resetUsageQuestion_;
    QCheckBox *hideUnused_ = nullptr;
    QPushButton *resetUsage_ = nullptr;
    QComboBox *menuAnimation_ = nullptr;
    QCheckBox *largeIcons_ = nullptr;
    QCheckBox *showHints_ = nullptr;
    QCheckBox *hintShortCuts_ = nullptr;
};
