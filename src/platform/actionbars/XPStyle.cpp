/*
 * Paints the XP look of command bars and their drop-downs with QPainter, and makes the pixmaps a
 * drag shows. FromPalette derives one colour set, and every painting function takes such a set
 * plus a rectangle in the painter's coordinates, keeping no state between calls. PaintMenuFace
 * fills the whole drop-down, so marks for single entries (selection, separators, unused image
 * column, arrows) must be painted after it or it covers them.
 */
#include "platform/actionbars/XPStyle.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <algorithm>

// Only the bar face, the drop-down background and the text follow the palette; the hot, pressed,
// frame, separator, shadow and disabled colours are fixed values, the same on any palette.
TXPColorMap TXPColorMap::FromPalette(const QPalette &palette)
{
    TXPColorMap colors;
    colors.color = palette.color(QPalette::Button);
    colors.menuColor = palette.color(QPalette::Base);
    // lighter(110) raises the face's brightness by ten percent; the unused image column below
    // takes the same value.
    colors.highlightColor = colors.color.lighter(110);
    colors.btnSelectedColor = palette.color(QPalette::Button);
    colors.unusedColor = colors.highlightColor;
    colors.selectedColor = QColor(193, 210, 238);
    colors.selectedBorderColor = QColor(49, 106, 197);
    colors.pressedColor = QColor(152, 181, 226);
    colors.fontColor = palette.color(QPalette::WindowText);
    colors.disabledFontColor = QColor(141, 141, 141);
    colors.frameColor = QColor(102, 102, 102);
    colors.separatorColor = QColor(166, 166, 166);
    colors.shadowColor = QColor(0, 0, 0);
    return colors;
}

namespace XPStyle {

void PaintBarFace(QPainter &painter, const QRect &area, const TXPColorMap &colors)
{
    painter.fillRect(area, colors.color);
    painter.setPen(colors.highlightColor);
    painter.drawLine(area.topLeft(), area.topRight());
}

void PaintHotFrame(QPainter &painter, const QRect &area, const TXPColorMap &colors, bool pressed)
{
    painter.fillRect(area, pressed ? colors.pressedColor : colors.selectedColor);
    painter.setPen(colors.selectedBorderColor);
    // A one-pixel pen outlines one pixel beyond a QRect's right and bottom edges, so the rectangle
    // is shrunk to keep the frame inside `area`.
    painter.drawRect(area.adjusted(0, 0, -1, -1));
}

void PaintOpenTitle(QPainter &painter, const QRect &area, const TXPColorMap &colors)
{
    painter.fillRect(area, colors.btnSelectedColor);
    painter.setPen(colors.frameColor);
    painter.drawLine(area.bottomLeft(), area.topLeft());
    painter.drawLine(area.topLeft(), area.topRight());
    painter.drawLine(area.topRight(), area.bottomRight());
}

void PaintVerticalSeparator(QPainter &painter, const QRect &area, const TXPColorMap &colors)
{
    // Dark line on the centre column and light line one pixel to its right, both two pixels short
    // of top and bottom, giving an etched groove.
    const int x = area.center().x();
    painter.setPen(colors.separatorColor);
    painter.drawLine(x, area.top() + 2, x, area.bottom() - 2);
    painter.setPen(colors.highlightColor);
    painter.drawLine(x + 1, area.top() + 2, x + 1, area.bottom() - 2);
}

void PaintMenuFace(QPainter &painter, const QRect &area, int imageColumnWidth,
                   const TXPColorMap &colors, int joinLeft, int joinWidth)
{
    painter.fillRect(area, colors.menuColor);
    // The column sits inside the one-pixel outline drawn below, hence the offset of one at left
    // and top and the height reduced by two.
    const QRect column(area.left() + 1, area.top() + 1, imageColumnWidth, area.height() - 2);
    // Shaded clearly enough that the flat unused colour of expanded entries stands apart.
    QLinearGradient shade(column.topLeft(), column.topRight());
    shade.setColorAt(0, colors.highlightColor);
    shade.setColorAt(1, colors.color.darker(110));
    painter.fillRect(column, shade);

    painter.setPen(colors.frameColor);
    painter.drawLine(area.bottomLeft(), area.topLeft());
    painter.drawLine(area.bottomLeft(), area.bottomRight());
    painter.drawLine(area.bottomRight(), area.topRight());
    // Last pixel of the open part. Example: area left 0, right 99, joinLeft 10, joinWidth 30 gives
    // joinRight 39; the frame goes over 0..10 and 39..99, then 11..38 is redrawn in the open
    // title's face.
    const int joinRight = joinLeft + joinWidth - 1;
    // With nothing to join (zero width, or a join wholly outside the top edge) the top edge is
    // closed like the other sides.
    if (joinWidth <= 0 || joinLeft > area.right() || joinRight < area.left()) {
        painter.drawLine(area.topLeft(), area.topRight());
        return;
    }
    // A join starting at or before the left corner leaves no frame segment on that side; the same
    // holds at the right.
    if (joinLeft > area.left())
        painter.drawLine(area.topLeft(), QPoint(joinLeft, area.top()));
    if (joinRight < area.right())
        painter.drawLine(QPoint(joinRight, area.top()), area.topRight());
    // The open part takes the title's face, so title and drop-down read as one.
    painter.setPen(colors.btnSelectedColor);
    // Clamped one pixel inside both ends of the join and of the drop-down, so the frame pixels at
    // joinLeft and joinRight stay, continuing the title's side lines, and the corners stay framed.
    painter.drawLine(QPoint(std::max(joinLeft + 1, area.left() + 1), area.top()),
                     QPoint(std::min(joinRight - 1, area.right() - 1), area.top()));
}

void PaintMenuSelection(QPainter &painter, const QRect &area, const TXPColorMap &colors)
{
    PaintHotFrame(painter, area, colors, false);
}

void PaintMenuSeparator(QPainter &painter, const QRect &area, int textLeft,
                        const TXPColorMap &colors)
{
    // Dark line on the centre row and light line below it, starting at textLeft so the image
    // column is not crossed.
    const int y = area.center().y();
    painter.setPen(colors.separatorColor);
    painter.drawLine(textLeft, y, area.right(), y);
    painter.setPen(colors.highlightColor);
    painter.drawLine(textLeft, y + 1, area.right(), y + 1);
}

void PaintUnusedImageColumn(QPainter &painter, const QRect &row, int imageColumnWidth,
                            const TXPColorMap &colors)
{
    // Fills only the image column's width of the row, from its left edge, flat over the gradient
    // PaintMenuFace painted.
    painter.fillRect(QRect(row.left(), row.top(), imageColumnWidth, row.height()),
                     colors.unusedColor);
}

void PaintExpandButton(QPainter &painter, const QRect &area, const TXPColorMap &colors,
                       bool highlighted)
{
    // The selection goes down first so the chevrons stay on top of it.
    if (highlighted)
        PaintMenuSelection(painter, area, colors);
    // Two chevrons, each two pixels thick, pointing down.
    const QPoint centre = area.center();
    painter.setPen(colors.fontColor);
    // Each chevron is a V from centre.x() - 3 to centre.x() + 3 with its point three rows lower,
    // drawn at y and y + 1. With centre y 10 the first spans rows 6 to 10 and the second rows 10
    // to 14.
    for (const int top : {centre.y() - 4, centre.y()}) {
        for (int thickness = 0; thickness < 2; ++thickness) {
            const int y = top + thickness;
            painter.drawLine(centre.x() - 3, y, centre.x(), y + 3);
            painter.drawLine(centre.x(), y + 3, centre.x() + 3, y);
        }
    }
}

void PaintSubMenuArrow(QPainter &painter, const QRect &area, const QColor &color)
{
    const QPoint centre = area.center();
    painter.setPen(color);
    // Four vertical strokes of heights 7, 5, 3 and 1 from centre.x() - 2 to centre.x() + 1 make a
    // solid triangle pointing right.
    for (int i = 0; i < 4; ++i)
        painter.drawLine(centre.x() - 2 + i, centre.y() - 3 + i, centre.x() - 2 + i,
                         centre.y() + 3 - i);
}

void PaintShadow(QPainter &painter, const QRect &menu, const QPixmap &background,
                 const TXPColorMap &colors)
{
    // The right strip starts ShadowSize below the top and the bottom strip ShadowSize right of the
    // left edge, so the shadow sits offset down and right; the right strip reaches ShadowSize
    // below the bottom and covers the corner.
    const QRect right(menu.right() + 1, menu.top() + ShadowSize, ShadowSize, menu.height());
    const QRect bottom(menu.left() + ShadowSize, menu.bottom() + 1, menu.width() - ShadowSize,
                       ShadowSize);
    // `background` is read at the same rectangles as the target, so it must be in the painter's
    // coordinates; without it the strips start from the bar face colour.
    if (!background.isNull()) {
        painter.drawPixmap(right, background, right);
        painter.drawPixmap(bottom, background, bottom);
    } else {
        painter.fillRect(right, colors.color);
        painter.fillRect(bottom, colors.color);
    }
    // Darker near the drop-down, fading outwards.
    for (int i = 0; i < ShadowSize; ++i) {
        QColor shade = colors.shadowColor;
        // With ShadowSize 4 the one-pixel lines get alpha 90, 70, 50 and 30, fading away from the
        // drop-down.
        shade.setAlpha(90 - i * 20);
        painter.fillRect(QRect(right.left() + i, right.top(), 1, right.height()), shade);
        painter.fillRect(QRect(bottom.left(), bottom.top() + i, bottom.width(), 1), shade);
    }
}

QPixmap DragPicture(const QPixmap &picture, const QString &caption, const QFont &font,
                    const TXPColorMap &colors)
{
    constexpr int Padding = 3;
    constexpr int Image = 16;
    const QFontMetrics metrics(font);
    // An empty caption adds no text room and no padding. Example: a caption 40 pixels wide in a
    // 13-pixel font gives a tile of 3 + 16 + 3 + 43 = 65 by 16 + 6 = 22 and a pixmap of 81 by 42.
    const int textWidth = caption.isEmpty() ? 0 : metrics.horizontalAdvance(caption) + Padding;
    const QSize tile(Padding + Image + Padding + textWidth,
                     std::max(Image, metrics.height()) + 2 * Padding);
    // The pixmap spans from the pointer to the tile's far corner; the offset part stays
    // transparent.
    QPixmap result(DragPictureOffsetX + tile.width(), DragPictureOffsetY + tile.height());
    result.fill(Qt::transparent);
    QPainter painter(&result);
    const QRect area(QPoint(DragPictureOffsetX, DragPictureOffsetY), tile);
    PaintHotFrame(painter, area, colors, false);
    // A null picture leaves its 16-pixel room empty; the text still starts after it.
    if (!picture.isNull())
        painter.drawPixmap(
            QRect(area.left() + Padding, area.top() + (tile.height() - Image) / 2, Image, Image),
            picture);
    painter.setFont(font);
    painter.setPen(colors.fontColor);
    painter.drawText(area.adjusted(Padding + Image + Padding, 0, 0, 0),
                     Qt::AlignLeft | Qt::AlignVCenter, caption);
    return result;
}

QPixmap RemovalCursor()
{
    constexpr int Size = 48;
    // Tip is the centre, 24 in a 48-pixel square; the arrow and disc are drawn down and right of
    // it, so the upper-left half only pads out the square around the hot spot.
    constexpr int Tip = Size / 2;
    QPixmap cursor(Size, Size);
    cursor.fill(Qt::transparent);
    QPainter painter(&cursor);
    painter.setRenderHint(QPainter::Antialiasing);
    // The usual arrow, its tip on the hot spot.
    QPainterPath arrow;
    arrow.moveTo(Tip, Tip);
    arrow.lineTo(Tip, Tip + 16);
    arrow.lineTo(Tip + 4, Tip + 12);
    arrow.lineTo(Tip + 7, Tip + 18);
    arrow.lineTo(Tip + 9, Tip + 17);
    arrow.lineTo(Tip + 6, Tip + 11);
    arrow.lineTo(Tip + 11, Tip + 11);
    arrow.closeSubpath();
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::white);
    painter.drawPath(arrow);
    // A red disc with a white cross above and to the right of it.
    const QRectF disc(Tip + 9, Tip - 6, 13, 13);
    painter.setPen(QPen(QColor(128, 0, 0), 1));
    painter.setBrush(QColor(220, 30, 30));
    painter.drawEllipse(disc);
    painter.setPen(QPen(Qt::white, 2));
    // Inset 4 pixels in the 13-pixel disc, the cross spans a 5-pixel square.
    const QRectF cross = disc.adjusted(4, 4, -4, -4);
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.topRight(), cross.bottomLeft());
    return cursor;
}

} // namespace XPStyle
