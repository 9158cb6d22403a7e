/*
 * Lays out the visible child controls of a control bar as bands in rows, each band framing its
 * control with a grab handle on the left. LayOutBands puts each band into the row under its
 * vertical middle and packs the bands of a row from left to right without overlap; ApplyBandLayout
 * moves the controls there and can fit the bar's height. ArrangeBands reruns it whenever a child
 * moves, resizes, is shown, hidden or removed, and when the bar resizes or shows, taking up
 * requests that arrive during a run. Dragging a handle moves the control freely, and the resulting
 * move snaps it into a row.
 */
#include "platform/controls/TControlBar.h"

#include "platform/controls/TPanel.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

QRect BandAround(const QRect &control)
{
    // A band is the control plus the grab strip on its left and an edge on the other three sides.
    return control.adjusted(-BandGrabWidth, -BandEdge, BandEdge, BandEdge);
}

namespace {

struct Band
{
    std::size_t index; // of the control in the caller's list
    QRect rect;
    int requestedRow;
};

int RowUnderMiddle(const QRect &band, int rowSize)
{
    const int middle = band.top() + band.height() / 2;
    // A band reaching above the top counts as row 0. Example: row size 26, band top 30 and height
    // 26: the middle is 43, row 1.
    return middle < 0 ? 0 : middle / rowSize;
}

// A row is as high as its tallest band, in whole rows.
int RowHeight(std::vector<Band>::const_iterator first, std::vector<Band>::const_iterator last,
              int rowSize)
{
    int tallest = 0;
    for (auto band = first; band != last; ++band)
        tallest = std::max(tallest, band->rect.height());
    // Rounded up to whole rows, at least one. Example: tallest band 30, row size 26: two rows,
    // height 52.
    return std::max(1, (tallest + rowSize - 1) / rowSize) * rowSize;
}

} // namespace

TBandLayout LayOutBands(const std::vector<QRect> &controls, int containerWidth, int rowSize)
{
    // Guards the divisions by the row size against zero or negative values.
    rowSize = std::max(1, rowSize);
    std::vector<Band> bands;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const QRect band = BandAround(controls[i]);
        bands.push_back({i, band, RowUnderMiddle(band, rowSize)});
    }
    // The stable sort keeps bands with equal row and left edge in the callers' order.
    std::stable_sort(bands.begin(), bands.end(), [](const Band &a, const Band &b) {
        if (a.requestedRow != b.requestedRow)
            return a.requestedRow < b.requestedRow;
        return a.rect.left() < b.rect.left();
    });

    TBandLayout layout;
    layout.positions.resize(controls.size());
    int rowTop = 0;
    for (auto first = bands.cbegin(); first != bands.cend();) {
        // After the sort, the bands of one requested row lie next to each other.
        const auto last = std::find_if(first, bands.cend(), [&](const Band &band) {
            return band.requestedRow != first->requestedRow;
        });
        int right = 0;
        for (auto band = first; band != last; ++band) {
            // Pulls a band left so that it ends inside the container. Example: width 200, band
            // left 150, band width 80: wanted is 120.
            const int wanted = std::min(band->rect.left(), containerWidth - band->rect.width());
            // A band never overlaps the one before it; it is pushed right instead, even past the
            // container's edge.
            const int left = std::max(right, wanted);
            // Row tops only grow by rows that hold bands, so empty requested rows collapse. The
            // control sits inside its band, past the grip strip and edge.
            layout.positions[band->index] = QPoint(left + BandGrabWidth, rowTop + BandEdge);
            right = left + band->rect.width();
        }
        rowTop += RowHeight(first, last, rowSize);
        first = last;
    }
    // Room for the frame at the top and bottom.
    layout.height = rowTop + 2 * ControlBarFrame;
    return layout;
}

TControlBar::TControlBar(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
}

void TControlBar::SetAutoSize(bool on)
{
    autoSize_ = on;
    ArrangeBands();
}

void TControlBar::SetRowSize(int size)
{
    // The same guard as in LayOutBands.
    rowSize_ = std::max(1, size);
    ArrangeBands();
}

void TControlBar::Loaded()
{
    ArrangeBands();
}

std::vector<QWidget *> TControlBar::BandControls() const
{
    std::vector<QWidget *> controls;
    for (QObject *object : children()) {
        auto *child = qobject_cast<QWidget *>(object);
        // Windows and hidden children take no band.
        if (child && !child->isWindow() && !child->isHidden())
            controls.push_back(child);
    }
    return controls;
}

QWidget *TControlBar::ControlAtHandle(const QPoint &pos) const
{
    for (QWidget *control : BandControls()) {
        const QRect band = BandAround(control->geometry());
        // Only the grab strip on a band's left picks its control.
        if (QRect(band.topLeft(), QSize(BandGrabWidth, band.height())).contains(pos))
            return control;
    }
    return nullptr;
}

void TControlBar::ArrangeBands()
{
    // Moving the bands raises events that ask for another arrangement; they are taken up
    // once this one is done.
    if (arranging_) {
        arrangeAgain_ = true;
        return;
    }
    arranging_ = true;
    // The layout is stable, so a second pass settles what the first pass set off.
    for (int pass = 0; pass < 3; ++pass) {
        // Cleared each pass, so only requests raised by this pass's moves ask for another one.
        arrangeAgain_ = false;
        ApplyBandLayout();
        if (!arrangeAgain_)
            break;
    }
    arranging_ = false;
}

void TControlBar::ApplyBandLayout()
{
    const std::vector<QWidget *> controls = BandControls();
    std::vector<QRect> geometries;
    for (const QWidget *control : controls)
        geometries.push_back(control->geometry());
    const TBandLayout layout = LayOutBands(geometries, width(), rowSize_);
    for (std::size_t i = 0; i < controls.size(); ++i)
        controls[i]->move(layout.positions[i]);
    // The parent's realignment follows this resize and moves the controls below.
    if (autoSize_ && height() != layout.height)
        resize(width(), layout.height);
    update();
}

bool TControlBar::eventFilter(QObject *watched, QEvent *event)
{
    // Only events of direct children rearrange the bands.
    if (watched->parent() == this) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
            ArrangeBands();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TControlBar::childEvent(QChildEvent *event)
{
    QWidget::childEvent(event);
    // Only widget children take part in the layout.
    if (!event->child()->isWidgetType())
        return;
    if (event->added()) {
        // An added child is arranged once its own move, resize or show events arrive through the
        // filter.
        event->child()->installEventFilter(this);
    } else if (event->removed()) {
        event->child()->removeEventFilter(this);
        // A removed child sends no further events, so the layout is redone here.
        ArrangeBands();
    }
}

void TControlBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    ArrangeBands();
}

void TControlBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    ArrangeBands();
}

void TControlBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    for (const QWidget *control : BandControls())
        DrawBand(painter, BandAround(control->geometry()));
    DrawFrame(painter);
}

void TControlBar::DrawBand(QPainter &painter, const QRect &band) const
{
    DrawBevel(painter, band, bvRaised);
    // The grab handle: two raised grip lines.
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    const int top = band.top() + 3;
    const int bottom = band.bottom() - 3;
    // Two grip lines three pixels apart, each light with a dark line beside it.
    for (const int x : {band.left() + 3, band.left() + 6}) {
        painter.setPen(light);
        painter.drawLine(x, top, x, bottom);
        painter.setPen(dark);
        painter.drawLine(x + 1, top, x + 1, bottom);
    }
}

void TControlBar::DrawFrame(QPainter &painter) const
{
    // An etched edge above and below the rows.
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    const int right = width() - 1;
    const int bottom = height() - 1;
    painter.setPen(dark);
    painter.drawLine(0, 0, right, 0);
    // A dark line over a light one at each edge gives the etched look.
    painter.drawLine(0, bottom - 1, right, bottom - 1);
    painter.setPen(light);
    painter.drawLine(0, 1, right, 1);
    painter.drawLine(0, bottom, right, bottom);
}

void TControlBar::mousePressEvent(QMouseEvent *event)
{
    // Only a left press on a handle starts a drag; anything else goes to the base class.
    QWidget *control =
        event->button() == Qt::LeftButton ? ControlAtHandle(event->position().toPoint()) : nullptr;
    if (!control) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The press point and the control's start position let each move apply the mouse's offset.
    drag_ = BandDrag{control, event->position().toPoint(), control->pos()};
    setCursor(Qt::SizeAllCursor);
    event->accept();
}

void TControlBar::mouseMoveEvent(QMouseEvent *event)
{
    if (!drag_ || !drag_->control) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // The control asks for where the mouse took it; the arrangement puts it into a row.
    drag_->control->move(drag_->startPos + event->position().toPoint() - drag_->pressPos);
    event->accept();
}

void TControlBar::mouseReleaseEvent(QMouseEvent *event)
{
    // A release of another button leaves the drag going.
    if (!drag_ || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    drag_.reset();
    unsetCursor();
    event->accept();
}
