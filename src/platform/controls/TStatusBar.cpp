/*
 * Paints a row of sunken panels, each holding one line of text cut with an ellipsis to fit, and
 * keeps a size grip in the bottom-right corner. Panels run from the left by their widths, and the
 * last one stretches to the right edge. Widths are read and written as text, one number per panel.
 */
#include "platform/controls/TStatusBar.h"

#include "platform/controls/TPanel.h"

#include <QApplication>
#include <QPainter>
#include <QSizeGrip>

TStatusBar::TStatusBar(QWidget *parent) : QWidget(parent), grip_(new QSizeGrip(this))
{
    // The desktop's status-bar font, not the window's.
    setFont(QApplication::font("QStatusBar"));
    setAutoFillBackground(true);
}

QStringList TStatusBar::PanelWidthTexts() const
{
    QStringList widths;
    for (const Panel &panel : panels_)
        widths << QString::number(panel.width);
    return widths;
}

void TStatusBar::SetPanelWidthTexts(const QStringList &widths)
{
    // New widths keep the texts of the panels that stay: the hint line must survive a resize.
    panels_.resize(static_cast<std::size_t>(widths.size()));
    // toInt gives 0 for text that is not a number, so such a panel has width 0.
    for (std::size_t i = 0; i < panels_.size(); ++i)
        panels_[i].width = widths.at(static_cast<qsizetype>(i)).toInt();
    update();
}

QString TStatusBar::PanelText(int index) const
{
    // at() throws std::out_of_range for a bad index instead of reading past the end.
    return panels_.at(static_cast<std::size_t>(index)).text;
}

void TStatusBar::SetPanelText(int index, const QString &text)
{
    Panel &panel = panels_.at(static_cast<std::size_t>(index));
    if (panel.text == text)
        return;
    panel.text = text;
    // Repaints only the changed panel.
    update(PanelRect(index));
}

QRect TStatusBar::PanelRect(int index) const
{
    int left = 0;
    for (int i = 0; i < index; ++i)
        left += panels_[static_cast<std::size_t>(i)].width;
    // Widths 100 and 50 in a 400-wide bar give the last panel left 100 and width 300.
    const bool last = index == PanelCount() - 1;
    const int width =
        last ? std::max(0, this->width() - left) : panels_[static_cast<std::size_t>(index)].width;
    return QRect(left, 0, width, height());
}

void TStatusBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::ButtonText));
    for (int i = 0; i < PanelCount(); ++i) {
        // Dropping two pixels at the top and at the right leaves a gap between neighbouring
        // panels.
        const QRect box = PanelRect(i).adjusted(0, 2, -2, 0);
        DrawBevel(painter, box, bvLowered);
        // DrawBevel changes the pen, so the text colour is set again for each panel.
        painter.setPen(palette().color(QPalette::ButtonText));
        const QRect textBox = box.adjusted(3, 1, -3, -1);
        const QString text = fontMetrics().elidedText(panels_[static_cast<std::size_t>(i)].text,
                                                      Qt::ElideRight, textBox.width());
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, text);
    }
}

void TStatusBar::resizeEvent(QResizeEvent *)
{
    // The grip is capped at a square of the bar's height and pinned to the bottom-right corner.
    const QSize grip = grip_->sizeHint().boundedTo(QSize(height(), height()));
    grip_->setGeometry(width() - grip.width(), height() - grip.height(), grip.width(),
                       grip.height());
}
