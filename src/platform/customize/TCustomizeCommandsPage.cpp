/*
 * Lists the manager's command categories and, for the current category, its commands followed by a
 * row for a new separator. Each row is added through TCustomizeDragList::AddRow with a TDragKind
 * record and, for commands and the separator, a hint. Choosing a category refills the commands,
 * and choosing a command shows its hint below the lists. Refresh rebuilds the categories and
 * restores both selections by position.
 */
#include "platform/customize/TCustomizeCommandsPage.h"

#include "platform/actions/TAction.h"
#include "platform/actions/TActionManager.h"
#include "platform/controls/TImageList.h"
#include "platform/customize/TCustomizeDragList.h"
#include "platform/customize/TCustomizeTexts.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>

namespace {

// Category names in the order of their first action in manager.Actions(), each once; an empty
// category text counts as a category of its own.
QStringList Categories(const TActionManager &manager)
{
    QStringList categories;
    for (const TAction *action : manager.Actions()) {
        if (!categories.contains(action->Category()))
            categories << action->Category();
    }
    return categories;
}

QSize IconSize(const TActionManager &manager)
{
    // Without an image list, 16 by 16 is used, so blank and separator pictures still get a size.
    return manager.Images() ? manager.Images()->Size() : QSize(16, 16);
}

// A blank picture keeps the captions of commands without one in line with the others.
QIcon BlankIcon(const QSize &size)
{
    QPixmap blank(size);
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

QIcon CommandIcon(const TActionManager &manager, const TAction &action)
{
    const TImageList *images = manager.Images();
    // A negative index or one at or past Count() gets the blank picture instead of a lookup.
    if (!images || action.ImageIndex() < 0 || action.ImageIndex() >= images->Count())
        return BlankIcon(IconSize(manager));
    return QIcon(images->Pixmap(action.ImageIndex()));
}

// A short line, as a separator is drawn on the bars.
QIcon SeparatorIcon(const QSize &size, const QPalette &palette)
{
    QPixmap picture(size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    // Two one-pixel lines, dark above light, one pixel in from each side: for 16 by 16 the middle
    // is 8, so rows 7 and 8 are drawn from x 1 to 14.
    const int middle = size.height() / 2;
    painter.setPen(palette.color(QPalette::Dark));
    painter.drawLine(1, middle - 1, size.width() - 2, middle - 1);
    painter.setPen(palette.color(QPalette::Light));
    painter.drawLine(1, middle, size.width() - 2, middle);
    return QIcon(picture);
}

} // namespace

// The separator texts are copied because FillCommands needs them on every refill, and texts need
// not outlive the constructor.
TCustomizeCommandsPage::TCustomizeCommandsPage(TActionManager &manager,
                                               const TCustomizeTexts &texts, QWidget *parent)
    : QWidget(parent), manager_(&manager), newSeparator_(texts.newSeparator),
      newSeparatorHint_(texts.newSeparatorHint)
{
    auto *layout = new QGridLayout(this);
    auto *howTo = new QLabel(texts.dragHowTo, this);
    howTo->setWordWrap(true);
    auto *categoriesLabel = new QLabel(texts.categoriesLabel, this);
    categories_ = new TCustomizeDragList(this);
    categories_->setObjectName(QStringLiteral("categoryList"));
    categoriesLabel->setBuddy(categories_);
    auto *commandsLabel = new QLabel(texts.commandsLabel, this);
    commands_ = new TCustomizeDragList(this);
    commands_->setObjectName(QStringLiteral("commandList"));
    commands_->setIconSize(IconSize(manager));
    // Rows as high as the bars' menu entries, so the pictures do not touch.
    commands_->setSpacing(1);
    commandsLabel->setBuddy(commands_);
    auto *hintLabel = new QLabel(texts.descriptionLabel, this);
    hint_ = new QLabel(this);
    hint_->setObjectName(QStringLiteral("hintLabel"));
    hint_->setWordWrap(true);
    hint_->setFrameShape(QFrame::StyledPanel);
    hint_->setFrameShadow(QFrame::Sunken);
    // Two lines of text plus a few pixels of frame, so the panel keeps that height even when
    // empty.
    hint_->setMinimumHeight(hint_->fontMetrics().height() * 2 + 6);
    hint_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    layout->addWidget(howTo, 0, 0, 1, 2);
    layout->addWidget(categoriesLabel, 1, 0);
    layout->addWidget(commandsLabel, 1, 1);
    layout->addWidget(categories_, 2, 0);
    layout->addWidget(commands_, 2, 1);
    layout->addWidget(hintLabel, 3, 0, 1, 2);
    layout->addWidget(hint_, 4, 0, 1, 2);
    layout->setColumnStretch(0, 2);
    layout->setColumnStretch(1, 3);
    layout->setRowStretch(2, 1);

    // FillCategories blocks this signal, so Refresh triggers the refill by setting the row
    // afterwards.
    connect(categories_, &QListWidget::currentRowChanged, this,
            &TCustomizeCommandsPage::FillCommands);
    connect(commands_, &QListWidget::currentRowChanged, this, &TCustomizeCommandsPage::ShowHint);
    Refresh();
}

void TCustomizeCommandsPage::Refresh()
{
    const int category = std::max(0, categories_->currentRow());
    const int command = std::max(0, commands_->currentRow());
    FillCategories();
    // After the blocked clear no row is current, so selecting an existing category emits
    // currentRowChanged and FillCommands runs before the command row is restored.
    categories_->setCurrentRow(std::min(category, categories_->count() - 1));
    // A refill always ends with the separator row, so once a category is current min() keeps the
    // old position inside the new list.
    commands_->setCurrentRow(std::min(command, commands_->count() - 1));
}

void TCustomizeCommandsPage::FillCategories()
{
    const QSignalBlocker blocker(categories_);
    categories_->clear();
    // The list is cleared before this check, so a destroyed manager leaves it empty.
    if (!manager_)
        return;
    for (const QString &category : Categories(*manager_))
        categories_->AddRow(QIcon(), category, {TDragKind::Category, category, {}, {}});
}

void TCustomizeCommandsPage::FillCommands()
{
    const QSignalBlocker blocker(commands_);
    commands_->clear();
    const QListWidgetItem *category = categories_->currentItem();
    // ShowHint still runs, so the hint follows the now empty list.
    if (!manager_ || !category) {
        ShowHint();
        return;
    }
    for (const TAction *action : manager_->Actions()) {
        // Matched by the row's text, which is the string Categories produced.
        if (action->Category() != category->text())
            continue;
        commands_->AddRow(CommandIcon(*manager_, *action), action->Caption(),
                          {TDragKind::Command, action->objectName(), {}, {}}, action->Hint());
    }
    // The separator row closes every category's list, so a new separator is offered in each of
    // them.
    commands_->AddRow(SeparatorIcon(IconSize(*manager_), palette()), newSeparator_,
                      {TDragKind::Separator, {}, {}, {}}, newSeparatorHint_);
    // Signals are blocked here, so ShowHint is called directly; Refresh may move the selection
    // afterwards.
    commands_->setCurrentRow(0);
    ShowHint();
}

void TCustomizeCommandsPage::ShowHint()
{
    hint_->setText(TCustomizeDragList::RowHint(commands_->currentItem()));
}
