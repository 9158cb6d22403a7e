#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class TActionManager;
struct TCustomizeTexts;
class TCustomizeDragList;

// The commands page of the customisation dialog: the categories, and the commands of the
// selected one with their pictures and captions, the hint of the selected command below.
// A category, a command or the new separator at the end of the list is dragged onto a bar.
class TCustomizeCommandsPage : public QWidget
{
    Q_OBJECT

public:
    TCustomizeCommandsPage(TActionManager &manager, const TCustomizeTexts &texts,
                           QWidget *parent = nullptr);

    void Refresh();

private:
    void FillCategories();
    void FillCommands();
    void ShowHint();

    QPointer<TActionManager> manager_;
    QString newSeparator_;
    QString newSeparatorHint_;
    TCustomizeDragList *categories_ = nullptr;
    TCustomizeDragList *commands_ = nullptr;
    QLabel *hint_ = nullptr;
};
