/*
 * Paints a panel's one-pixel bevel and keeps the contents margins matched to it, so that the
 * contents rect stays clear of the border.
 */
#include "platform/controls/TPanel.h"

#include "platform/kernel/TAlign.h"

#include <QPainter>

void DrawBevel(QPainter &painter, const QRect &rect, TBevelCut cut)
{
    if (cut == bvNone)
        return;
    const QPalette palette;
    const QColor light = palette.color(QPalette::Light);
    const QColor dark = palette.color(QPalette::Dark);
    const QColor topLeft = cut == bvRaised ? light : dark;
    const QColor bottomRight = cut == bvRaised ? dark : light;
    painter.setPen(topLeft);
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
}

TPanel::TPanel(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    // Runs the setter on the default bevel so that the margins match it from the start.
    SetBevelOuter(bevelOuter_);
    new TAligner(this);
}

void TPanel::SetBevelOuter(TBevelCut cut)
{
    bevelOuter_ = cut;
    // A bevel takes one pixel on each side, and bvNone takes none.
    const int width = cut == bvNone ? 0 : 1;
    setContentsMargins(width, width, width, width);
    update();
}

void TPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The bevel traces the widget's outermost pixels, which the margins keep out of the contents
    // rect.
    DrawBevel(painter, rect(), bevelOuter_);
}
