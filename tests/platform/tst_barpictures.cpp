// What the bars show of pictures: large pictures drawn at 32 x 32 where the program has them
// (doubled pixels elsewhere), and, while an entry is dragged, its picture and caption beside
// the pointer and a pointer that says when letting go would remove the entry.
#include "platform/actionbars/XPStyle.h"
#include "platform/customize/TCustomizeDragList.h"
#include "support/CommandForm.h"
#include "support/TestSupport.h"

#include <QDrag>
#include <QImage>
#include <QTest>

namespace {

// The small picture with every pixel doubled.
QImage Doubled(const QPixmap &small)
{
    return small.toImage()
        .scaled(small.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .convertToFormat(QImage::Format_ARGB32);
}

// The pixels alone, whatever screen density the picture was meant for.
QImage Argb(const QPixmap &pixmap)
{
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    image.setDevicePixelRatio(1.0);
    return image;
}

// Whether no pixel in `area` of the picture is drawn.
bool TransparentIn(const QImage &image, const QRect &area)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.valid(x, y) && qAlpha(image.pixel(x, y)) != 0)
                return false;
        }
    }
    return true;
}

// The one drag the widget made and still holds, or null.
QDrag *HeldDrag(QObject &owner)
{
    const QList<QDrag *> drags = owner.findChildren<QDrag *>();
    return drags.size() == 1 ? drags.front() : nullptr;
}

class ListProbe : public TCustomizeDragList
{
public:
    using TCustomizeDragList::startDrag;
};

} // namespace

class TestBarPictures : public QObject
{
    Q_OBJECT

private slots:
    void largePicturePath_data();
    void largePicturePath();
    void largePicturesDrawnOrDoubled_data();
    void largePicturesDrawnOrDoubled();
    void largePictureOfTheWrongSizeIsNotTaken();
    void toolbarWithLargeIconsPaintsTheDrawnPictures();

    void barEntryDragShowsPictureAndCaptionBesideThePointer_data();
    void barEntryDragShowsPictureAndCaptionBesideThePointer();
    void dialogRowDragShowsPictureAndCaptionBesideThePointer();
};

void TestBarPictures::largePicturePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("large");
    QTest::newRow("resource") << ":/images/image0.xpm"
                              << ":/images/image0@2x.xpm";
    QTest::newRow("dot in a folder") << "/tmp/a.b/pic"
                                     << "/tmp/a.b/pic@2x";
    QTest::newRow("two dots") << "pic.old.png"
                              << "pic.old@2x.png";
}

void TestBarPictures::largePicturePath()
{
    QFETCH(QString, path);
    QFETCH(QString, large);
    QCOMPARE(LargePicturePath(path), large);
}

void TestBarPictures::largePicturesDrawnOrDoubled_data()
{
    QTest::addColumn<int>("picture");
    QTest::addColumn<bool>("drawn");
    for (int i = 0; i <= 6; ++i)
        QTest::addRow("command picture %d", i) << i << true;
    QTest::newRow("mail picture 7") << 7 << false;
    QTest::newRow("mail picture 20") << 20 << false;
}

void TestBarPictures::largePicturesDrawnOrDoubled()
{
    QFETCH(int, picture);
    QFETCH(bool, drawn);
    TImageList images;
    images.SetPictures({QStringLiteral(":/images/image%1.xpm").arg(picture)});
    QCOMPARE(images.HasDrawnLargePicture(0), drawn);
    // Twice the size on the screen, not a picture for a denser screen.
    QCOMPARE(images.LargePixmap(0).deviceIndependentSize(), QSizeF(32, 32));
    QCOMPARE(images.LargeDisabledPixmap(0).size(), QSize(32, 32));
    const QImage large = Argb(images.LargePixmap(0));
    if (drawn) {
        QCOMPARE(large, Argb(QPixmap(QStringLiteral(":/images/image%1@2x.xpm").arg(picture))));
        // Drawn anew, not the small one blown up.
        QVERIFY(large != Doubled(images.Pixmap(0)));
    } else {
        QCOMPARE(large, Doubled(images.Pixmap(0)));
    }
}

void TestBarPictures::largePictureOfTheWrongSizeIsNotTaken()
{
    const QString small = TestWorkDir() + QStringLiteral("/pic.png");
    QPixmap picture(16, 16);
    picture.fill(Qt::red);
    QVERIFY(picture.save(small));
    QPixmap wrong(24, 24);
    wrong.fill(Qt::blue);
    QVERIFY(wrong.save(LargePicturePath(small)));
    TImageList images;
    images.SetPictures({small});
    QVERIFY(!images.HasDrawnLargePicture(0));
    QCOMPARE(Argb(images.LargePixmap(0)), Doubled(picture));
}

void TestBarPictures::toolbarWithLargeIconsPaintsTheDrawnPictures()
{
    CommandForm form;
    // A fourth picture without a large drawing, for a fourth button.
    form.Images->SetPictures(form.Images->Pictures() << QStringLiteral(":/images/image7.xpm"));
    form.About->SetImageIndex(3);
    TActionBars bars = form.Manager->ActionBars();
    for (TActionBarItem &bar : bars.bars)
        bar.smallIcons = false;
    TActionClientItem open;
    open.action = form.Open;
    TActionClientItem about;
    about.action = form.About;
    bars.bars[1].items = {open, about};
    form.Manager->SetActionBars(bars);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.ToolBar->ImageSize(), QSize(32, 32));
    const QImage shown = form.ToolBar->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const auto pictureAt = [&](int entry) {
        const QRect area = form.ToolBar->EntryRect(entry);
        // The picture sits in the middle of its button.
        const QPoint topLeft(area.left() + (form.ToolBar->EntryRect(entry).width() - 32) / 2,
                             area.top() + (area.height() - 32) / 2);
        return shown.copy(QRect(topLeft, QSize(32, 32)));
    };
    // Compared where the pictures are opaque: the button's face shows through elsewhere.
    const auto sameWhereOpaque = [](const QImage &painted, const QImage &picture) {
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (qAlpha(picture.pixel(x, y)) == 255 &&
                    (painted.pixel(x, y) & 0xFFFFFF) != (picture.pixel(x, y) & 0xFFFFFF))
                    return false;
        return true;
    };
    QVERIFY(sameWhereOpaque(pictureAt(0), Argb(form.Images->LargePixmap(0))));
    QVERIFY(!sameWhereOpaque(pictureAt(0), Doubled(form.Images->Pixmap(0))));
    QVERIFY(sameWhereOpaque(pictureAt(1), Doubled(form.Images->Pixmap(3))));
}

void TestBarPictures::barEntryDragShowsPictureAndCaptionBesideThePointer_data()
{
    QTest::addColumn<QString>("bar");
    QTest::addColumn<TItemPath>("path");
    QTest::addColumn<bool>("picture");
    QTest::newRow("toolbar button") << "ToolBar" << TItemPath{0} << true;
    QTest::newRow("menu title") << "MenuBar" << TItemPath{1} << false;
    QTest::newRow("drop-down entry") << "MenuBar" << TItemPath{0, 2} << true;
}

void TestBarPictures::barEntryDragShowsPictureAndCaptionBesideThePointer()
{
    QFETCH(QString, bar);
    QFETCH(TItemPath, path);
    QFETCH(bool, picture);
    CommandForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.Manager->SetCustomizing(true);
    auto *actionBar = form.findChild<TCustomActionBar *>(bar);
    QDrag *drag = nullptr;
    QPixmap removal;
    QObject context;
    connect(actionBar, &TCustomActionBar::EntryDragStarted, &context, [&] {
        drag = HeldDrag(*actionBar);
        if (drag)
            removal = drag->dragCursor(Qt::IgnoreAction);
    });
    actionBar->DragItem(path);
    QVERIFY(drag);
    const QImage shown = Argb(drag->pixmap());
    // The pointer is the picture's corner and nothing is drawn around it: the place under
    // the pointer and its insertion mark stay in sight.
    QCOMPARE(drag->hotSpot(), QPoint(0, 0));
    QVERIFY(TransparentIn(shown,
                          QRect(0, 0, XPStyle::DragPictureOffsetX, XPStyle::DragPictureOffsetY)));
    // A small tile, not a row of a list.
    QVERIFY(shown.width() < 160);
    QVERIFY(shown.height() < 50);
    // The entry's own picture is on it.
    const QPixmap expected = XPStyle::DragPicture(
        picture ? form.Images->Pixmap(path.size() > 1 ? 1 : 0) : QPixmap(),
        path.size() > 1 ? QStringLiteral("Quit") : (bar == "ToolBar" ? "Open" : "Help"),
        actionBar->font(), actionBar->ColorMap());
    QCOMPARE(shown, Argb(expected));
    // Off the bars, the pointer shows that letting go removes the entry.
    QVERIFY(!removal.isNull());
    const QImage cursor = Argb(removal);
    bool red = false;
    for (int y = 0; y < cursor.height() && !red; ++y)
        for (int x = 0; x < cursor.width() && !red; ++x)
            red = qRed(cursor.pixel(x, y)) > 180 && qGreen(cursor.pixel(x, y)) < 80 &&
                  qAlpha(cursor.pixel(x, y)) == 255;
    QVERIFY(red);
    form.Manager->SetCustomizing(false);
}

void TestBarPictures::dialogRowDragShowsPictureAndCaptionBesideThePointer()
{
    ListProbe list;
    list.resize(300, 200);
    TActionDragData data;
    data.kind = TDragKind::Command;
    data.name = QStringLiteral("OpenAction");
    QPixmap icon(16, 16);
    icon.fill(Qt::darkGreen);
    QListWidgetItem *row = list.AddRow(QIcon(icon), QStringLiteral("Open"), data);
    list.setCurrentItem(row);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    list.startDrag(Qt::CopyAction);
    QDrag *drag = HeldDrag(list);
    QVERIFY(drag);
    QCOMPARE(TActionDragData::FromMimeData(drag->mimeData())->name, QStringLiteral("OpenAction"));
    const QImage shown = Argb(drag->pixmap());
    QCOMPARE(drag->hotSpot(), QPoint(0, 0));
    QVERIFY(TransparentIn(shown,
                          QRect(0, 0, XPStyle::DragPictureOffsetX, XPStyle::DragPictureOffsetY)));
    QVERIFY(shown.width() < list.visualItemRect(row).width() / 2);
    QCOMPARE(shown, Argb(XPStyle::DragPicture(icon, QStringLiteral("Open"), list.font(),
                                              TXPColorMap::FromPalette(list.palette()))));
}

TESK_TEST_MAIN(TestBarPictures)
#include "tst_barpictures.moc"
