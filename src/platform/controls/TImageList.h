#pragma once

#include <QObject>
#include <QPixmap>
#include <QStringList>
#include <vector>

class QPainter;

// A list of same-sized pictures named by index, shared by commands and bar entries. Each
// picture also has a greyed variant for disabled entries, and a large one at twice the size:
// the picture drawn at that size where its file has a sibling named with "@2x" before the
// extension ("image0@2x.xpm" beside "image0.xpm"), else the small one with each pixel doubled.
class TImageList : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int width READ Width WRITE SetWidth)
    Q_PROPERTY(int height READ Height WRITE SetHeight)
    // Resource paths of the pictures, in index order.
    Q_PROPERTY(QStringList pictures READ Pictures WRITE SetPictures)

public:
    explicit TImageList(QObject *parent = nullptr);

    int Width() const { return size_.width(); }
    void SetWidth(int width);
    int Height() const { return size_.height(); }
    void SetHeight(int height);
    QSize Size() const { return size_; }

    QStringList Pictures() const { return paths_; }
    // Loads the pictures; throws EResNotFound for one that cannot be read.
    void SetPictures(const QStringList &paths);
    // Appends a picture (brought to the list's size) and returns its index.
    int Add(const QPixmap &picture);

    int Count() const { return static_cast<int>(pictures_.size()); }
    // The picture at `index`, or a null pixmap when there is none.
    QPixmap Pixmap(int index) const;
    QPixmap DisabledPixmap(int index) const;
    // The picture at twice the list's size.
    QPixmap LargePixmap(int index) const;
    QPixmap LargeDisabledPixmap(int index) const;
    // Whether the large picture was drawn at its size rather than doubled from the small one.
    bool HasDrawnLargePicture(int index) const;
    // Draws the picture (greyed when not enabled) with its top-left corner at `topLeft`.
    void Draw(QPainter &painter, const QPoint &topLeft, int index, bool enabled) const;
    void DrawLarge(QPainter &painter, const QPoint &topLeft, int index, bool enabled) const;

signals:
    void Changed();

private:
    struct Picture
    {
        QPixmap normal;
        QPixmap disabled;
        QPixmap large;
        QPixmap largeDisabled;
        bool drawnLarge = false;
    };
    // `largeSource` is the picture drawn at twice the size, or null.
    Picture Prepare(const QPixmap &source, const QPixmap &largeSource = QPixmap()) const;
    void Reload();
    static QPixmap LoadLargePicture(const QString &path);

    QSize size_{16, 16};
    QStringList paths_;
    std::vector<Picture> pictures_;
};

// A greyed copy of a picture for disabled entries: light grey shades, same transparency.
QPixmap GreyedPixmap(const QPixmap &source);
// Where the picture drawn at twice the size of the one at `path` would be: "@2x" before the
// extension.
QString LargePicturePath(const QString &path);
