#pragma once

#include <QPointer>
#include <QWidget>

class QComboBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class TActionManager;
struct TCustomizeTexts;

// The bars page of the customisation dialog: each bar by its caption with a check box that
// shows or hides it (the menu bar's cannot be cleared), the reset of the selected bar to
// its design arrangement, and which of its entries show captions.
class TCustomizeBarsPage : public QWidget
{
    Q_OBJECT

public:
    TCustomizeBarsPage(TActionManager &manager, const TCustomizeTexts &texts,
                       QWidget *parent = nullptr);

    // Shows the arrangement as it is now.
    void Refresh();

private:
    QString SelectedBar() const;
    void ShowSelectedBar();
    // The check boxes only: a bar was shown or hidden from elsewhere while the page is open.
    void ShowVisibility();
    void BarChecked(QListWidgetItem *item);
    void ResetSelectedBar();
    void CaptionOptionChosen(int option);

    QPointer<TActionManager> manager_;
    QListWidget *bars_ = nullptr;
    QPushButton *reset_ = nullptr;
    QComboBox *captionOptions_ = nullptr;
};
