/*
 * Builds four pixmaps for each picture: the picture scaled to the list size, a greyed copy, a
 * large one at twice the size, and a greyed copy of that. SetPictures reads every path before
 * replacing anything, and a change of width or height reloads from the stored paths. Accessors
 * return a null pixmap for an out-of-range index, and Draw and DrawLarge then draw nothing.
 */
#include "platform/controls/TImageList.h"

#include "platform/core/Exception.h"

#include <QFile>
#include <QImage>
#include <QPainter>

TImageList::TImageList(QObject *parent) : QObject(parent) {}

void TImageList::SetWidth(int width)
{
    // An unchanged size skips the reload, which would read and rescale every file again.
    if (width == size_.width())
        return;
    size_.setWidth(width);
    Reload();
}

void TImageList::SetHeight(int height)
{
    if (height == size_.height())
        return;
    size_.setHeight(height);
    Reload();
}

void TImageList::SetPictures(const QStringList &paths)
{
    // Builds into a local vector, so a throw partway through leaves paths_ and pictures_ as they
    // were and emits no Changed.
    std::vector<Picture> loaded;
    for (const QString &path : paths) {
        QPixmap picture(path);
        if (picture.isNull())
            throw EResNotFound(QStringLiteral("Resource %1 not found").arg(path));
        loaded.push_back(Prepare(picture, LoadLargePicture(path)));
    }
    paths_ = paths;
    pictures_ = std::move(loaded);
    emit Changed();
}

QPixmap TImageList::LoadLargePicture(const QString &path)
{
    const QString largePath = LargePicturePath(path);
    // With no sibling file this returns a null pixmap, and Prepare then doubles the small picture
    // instead.
    if (!QFile::exists(largePath))
        return QPixmap();
    QPixmap large(largePath);
    // Qt reads "@2x" in a name as a picture for a screen of twice the density; here it is a
    // picture twice the size on the same screen.
    large.setDevicePixelRatio(1.0);
    return large;
}

void TImageList::Reload()
{
    // Pictures given only through Add have no paths, so with no paths nothing is reloaded.
    if (!paths_.isEmpty())
        SetPictures(paths_);
}

int TImageList::Add(const QPixmap &picture)
{
    pictures_.push_back(Prepare(picture));
    emit Changed();
    // The new picture is last, so with two pictures already present this returns 2.
    return Count() - 1;
}

TImageList::Picture TImageList::Prepare(const QPixmap &source, const QPixmap &largeSource) const
{
    QPixmap normal = source;
    // Smooth scaling ignores the aspect ratio, so a 32x24 source in a 16x16 list becomes 16x16.
    if (!normal.isNull() && normal.size() != size_)
        normal = normal.scaled(size_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    Picture picture{normal, GreyedPixmap(normal), {}, {}, false};
    // A drawn large picture counts only at exactly twice the size; doubling whole pixels keeps
    // the others crisp.
    picture.drawnLarge = !largeSource.isNull() && largeSource.size() == size_ * 2;
    picture.large = picture.drawnLarge
                        ? largeSource
                        : normal.scaled(size_ * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    picture.largeDisabled = GreyedPixmap(picture.large);
    return picture;
}

QPixmap TImageList::Pixmap(int index) const
{
    // Negative or past-the-end indexes give a null pixmap rather than failing.
    if (index < 0 || index >= Count())
        return QPixmap();
    return pictures_[static_cast<std::size_t>(index)].normal;
}

QPixmap TImageList::DisabledPixmap(int index) const
{
    if (index < 0 || index >= Count())
        return QPixmap();
    return pictures_[static_cast<std::size_t>(index)].disabled;
}

QPixmap TImageList::LargePixmap(int index) const
{
    if (index < 0 || index >= Count())
        return QPixmap();
    return pictures_[static_cast<std::size_t>(index)].large;
}

QPixmap TImageList::LargeDisabledPixmap(int index) const
{
    if (index < 0 || index >= Count())
        return QPixmap();
    return pictures_[static_cast<std::size_t>(index)].largeDisabled;
}

bool TImageList::HasDrawnLargePicture(int index) const
{
    return index >= 0 && index < Count() && pictures_[static_cast<std::size_t>(index)].drawnLarge;
}

void TImageList::Draw(QPainter &painter, const QPoint &topLeft, int index, bool enabled) const
{
    const QPixmap picture = enabled ? Pixmap(index) : DisabledPixmap(index);
    if (!picture.isNull())
        painter.drawPixmap(topLeft, picture);
}

void TImageList::DrawLarge(QPainter &painter, const QPoint &topLeft, int index, bool enabled) const
{
    const QPixmap picture = enabled ? LargePixmap(index) : LargeDisabledPixmap(index);
    if (!picture.isNull())
        painter.drawPixmap(topLeft, picture);
}

QString LargePicturePath(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const qsizetype at = dot > slash ? dot : path.size();
    return path.left(at) + QStringLiteral("@2x") + path.mid(at);
}

QPixmap GreyedPixmap(const QPixmap &source)
{
    if (source.isNull())
        return source;
    // ARGB32 makes each scanline an array of QRgb values that can be read and rewritten in place.
    QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(line[x]);
            // Dark parts stay visible as mid grey, light parts fade towards the face.
            const int grey = 128 + qGray(line[x]) / 2;
            line[x] = qRgba(grey, grey, grey, alpha);
        }
    }
    return QPixmap::fromImage(image);
}
