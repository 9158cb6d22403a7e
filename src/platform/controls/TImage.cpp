/*
 * Holds a pixmap loaded from a resource and paints it unscaled at the top-left. Clicks pass
 * through the widget to whatever lies beneath.
 */
#include "platform/controls/TImage.h"

#include "platform/core/Exception.h"

#include <QPainter>

TImage::TImage(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TImage::SetPicture(const QString &resource)
{
    QPixmap pixmap(resource);
    if (pixmap.isNull())
        throw EResNotFound(QStringLiteral("Resource %1 not found").arg(resource));
    picture_ = resource;
    pixmap_ = pixmap;
    // Reapplies AutoSize so that the box takes the new picture's size.
    SetAutoSize(autoSize_);
    update();
}

void TImage::SetAutoSize(bool on)
{
    autoSize_ = on;
    if (on && !pixmap_.isNull())
        resize(pixmap_.size());
}

void TImage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, pixmap_);
}
