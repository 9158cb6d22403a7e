#pragma once

#include <QObject>
#include <QPixmap>
#include <QStringList>
#include <vector>

class QPainter;

// A list of same-sized pictures named by index, shared by commands and bar entries. Each
// picture also has a greyed variant for disabled entries.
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
    // Draws the picture (greyed when not enabled) with its top-left corner at `topLeft`.
    void Draw(QPainter &painter, const QPoint &topLeft, int index, bool enabled) const;

signals:
    void Changed();

private:
    struct Picture
    {
        QPixmap normal;
        QPixmap disabled;
    };
    Picture Prepare(const QPixmap &source) const;
    void Reload();

    QSize size_{16, 16};
    QStringList paths_;
    std::vector<Picture> pictures_;
};

// A greyed copy of a picture for disabled entries: light grey shades, same transparency.
QPixmap GreyedPixmap(const QPixmap &source);
