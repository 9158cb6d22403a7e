#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QString>

class QPainter;
class QPalette;

// The colours of the "XP Style" look of one command bar and its drop-downs.
struct TXPColorMap
{
    QColor color;               // face of the bar
    QColor menuColor;           // background of drop-downs
    QColor highlightColor;      // light shade: highlights and separator lines
    QColor btnSelectedColor;    // face of a title while its drop-down is open
    QColor unusedColor;         // image column of entries shown only once expanded
    QColor selectedColor;       // fill of the entry under the pointer or the keyboard
    QColor selectedBorderColor; // frame of that entry
    QColor pressedColor;        // fill of a pressed button
    QColor fontColor;
    QColor disabledFontColor;
    QColor frameColor;     // outline of drop-downs and open titles
    QColor separatorColor; // dark line of separators
    QColor shadowColor;

    // The style's defaults on the given palette.
    static TXPColorMap FromPalette(const QPalette &palette);
};

// Painting of the XP look, shared by the bars and the drop-downs.
namespace XPStyle {

// Extent of the shadow at the right and the bottom of a drop-down.
constexpr int ShadowSize = 4;

void PaintBarFace(QPainter &painter, const QRect &area, const TXPColorMap &colors);
// A flat button or title under the pointer (hot) or pressed.
void PaintHotFrame(QPainter &painter, const QRect &area, const TXPColorMap &colors, bool pressed);
// A title whose drop-down is open: the selected face, framed on every side but the bottom,
// where it joins the drop-down.
void PaintOpenTitle(QPainter &painter, const QRect &area, const TXPColorMap &colors);
void PaintVerticalSeparator(QPainter &painter, const QRect &area, const TXPColorMap &colors);

// The drop-down's face with the shaded image column at the left, and its outline; the part
// of the top edge from `joinLeft` over `joinWidth` pixels stays open towards the title.
void PaintMenuFace(QPainter &painter, const QRect &area, int imageColumnWidth,
                   const TXPColorMap &colors, int joinLeft, int joinWidth);
void PaintMenuSelection(QPainter &painter, const QRect &area, const TXPColorMap &colors);
void PaintMenuSeparator(QPainter &painter, const QRect &area, int textLeft,
                        const TXPColorMap &colors);
// The image column beside an entry that a drop-down shows only once expanded: flat in the
// unused colour, set off against the shaded column of the other entries.
void PaintUnusedImageColumn(QPainter &painter, const QRect &row, int imageColumnWidth,
                            const TXPColorMap &colors);
// The expand button at the end of a shortened drop-down: a double chevron pointing down,
// framed like a selected entry while highlighted.
void PaintExpandButton(QPainter &painter, const QRect &area, const TXPColorMap &colors,
                       bool highlighted);
// A small arrow pointing right, for entries that open a further drop-down.
void PaintSubMenuArrow(QPainter &painter, const QRect &area, const QColor &color);
// The shadow strips at the right and the bottom of `menu` (in the painter's coordinates),
// darkening what was on screen there (`background`, covering `menu` plus the shadow).
void PaintShadow(QPainter &painter, const QRect &menu, const QPixmap &background,
                 const TXPColorMap &colors);

// What follows the pointer while an entry is dragged: the entry's picture (16 x 16; none
// leaves the room empty) and caption on a small framed tile. The tile hangs below and to the
// right of the pointer, which is the pixmap's top-left corner, so that the place it would be
// dropped on (and the insertion mark there) stays in sight.
QPixmap DragPicture(const QPixmap &picture, const QString &caption, const QFont &font,
                    const TXPColorMap &colors);
// Where the tile of DragPicture begins, seen from the pointer.
constexpr int DragPictureOffsetX = 16;
constexpr int DragPictureOffsetY = 20;
// The pointer while a dragged entry would be let go where nothing takes it, and so leave its
// bar: an arrow with a red cross beside it. Its hot spot is the pixmap's centre, as a drag
// cursor's is.
QPixmap RemovalCursor();

} // namespace XPStyle
