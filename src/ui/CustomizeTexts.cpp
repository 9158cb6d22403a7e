/*
 * Builds the Russian captions, hints and questions for the platform's dialog that customises menus
 * and toolbars. It fills one TCustomizeTexts value field by field and returns it, covering the
 * bars, commands and options pages.
 */
#include "ui/CustomizeTexts.h"

TCustomizeTexts CustomizeDialogTexts()
{
    TCustomizeTexts texts;
    texts.title = QStringLiteral("Настройка");
    texts.barsPage = QStringLiteral("Панели");
    texts.commandsPage = QStringLiteral("Команды");
    texts.optionsPage = QStringLiteral("Параметры");
    texts.close = QStringLiteral("Закрыть");

    texts.barsLabel = QStringLiteral("Панели:");
    texts.resetBar = QStringLiteral("Восстановить");
    texts.resetBarHint = QStringLiteral("Вернуть выбранной панели исходный вид");
    texts.captionsLabel = QStringLiteral("Подписи кнопок:");
    // An ordered list of three entries: none, selective and all. Changing their order or count
    // changes what each position reads.
    texts.captionOptions = {QStringLiteral("Нет"), QStringLiteral("Выборочно"),
                            QStringLiteral("Все")};

    texts.dragHowTo =
        QStringLiteral("Чтобы добавить команду на панель, перетащите её из списка на панель.");
    texts.categoriesLabel = QStringLiteral("Категории:");
    texts.commandsLabel = QStringLiteral("Команды:");
    texts.descriptionLabel = QStringLiteral("Описание:");
    texts.newSeparator = QStringLiteral("Новый разделитель");
    texts.newSeparatorHint = QStringLiteral("Разделительная черта между командами");

    texts.menusGroup = QStringLiteral("Меню");
    texts.hideUnused = QStringLiteral("Скрывать редко используемые команды");
    texts.resetUsage = QStringLiteral("Сбросить сведения об использовании");
    // The question says what the reset means to the user: the menus show every command again.
    texts.resetUsageQuestion = QStringLiteral("Сбросить сведения об использовании команд? "
                                              "Меню снова будут показывать все команды.");
    texts.menuAnimationLabel = QStringLiteral("Анимация меню:");
    // Two animation entries, none and default, in that order.
    texts.menuAnimations = {QStringLiteral("Нет"), QStringLiteral("По умолчанию")};
    texts.toolBarsGroup = QStringLiteral("Панели инструментов");
    texts.largeIcons = QStringLiteral("Крупные значки");
    texts.showHints = QStringLiteral("Показывать подсказки");
    texts.hintShortCuts = QStringLiteral("Показывать в подсказках сочетания клавиш");
    // Returned by value, so each call builds a fresh set of texts.
    return texts;
}
