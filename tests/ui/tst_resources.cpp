/*
 * Checks each picture compiled into the program's resources using Qt Test's data-driven pattern.
 * pictureIsWellFormed_data builds one row per picture with its path, its expected size and a
 * colour rule, and pictureIsWellFormed runs once per row. initTestCase registers the resource
 * collection first, so the ':/' paths in the rows can load. A row passes if the picture loads, has
 * its size, has four fully transparent corners, has no partly transparent pixel, has at least one
 * opaque pixel, and either uses only listed colours or stays within a colour count.
 */
#include <QImage>
#include <QList>
#include <QSet>
#include <QSize>
#include <QString>
#include <QtTest>

// The pictures compiled into the program: each must load, have its size, keep its
// background fully transparent and stay within its colours.
class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pictureIsWellFormed_data();
    void pictureIsWellFormed();
};

void TestResources::initTestCase()
{
    // Registers the resource collection named resources before any row loads, so that the ':/'
    // paths below can be found.
    Q_INIT_RESOURCE(resources);
}

void TestResources::pictureIsWellFormed_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    // Either the exact opaque colours allowed, or (when empty) a limit on how many
    // colours the picture has, counting the transparent background as one.
    QTest::addColumn<QList<QRgb>>("allowed");
    // maxColours is read only when allowed is empty; rows that give a colour list pass 0 here.
    QTest::addColumn<int>("maxColours");

    // The program icon uses only the four greys of the Windows 16-colour palette.
    const QList<QRgb> iconColours{qRgb(0xFF, 0xFF, 0xFF), qRgb(0xC0, 0xC0, 0xC0),
                                  qRgb(0x80, 0x80, 0x80), qRgb(0x00, 0x00, 0x00)};
    // The about picture is checked against exactly these seven opaque colours; any other opaque
    // colour fails the row.
    const QList<QRgb> aboutColours{qRgb(255, 204, 0), qRgb(255, 153, 0),   qRgb(255, 255, 0),
                                   qRgb(204, 102, 0), qRgb(255, 255, 255), qRgb(119, 119, 119),
                                   qRgb(0, 0, 0)};

    QTest::newRow("program icon") << ":/icons/mainicon.xpm" << QSize(32, 32) << iconColours << 0;
    QTest::newRow("MAINICON alias") << ":/MAINICON" << QSize(32, 32) << iconColours << 0;
    // Rows for image0 to image6, seven pictures of 16 by 16, each named by its own path; up to 16
    // colours means at most 15 opaque ones besides the background.
    for (int i = 0; i <= 6; ++i) {
        const QString path = QStringLiteral(":/images/image%1.xpm").arg(i);
        QTest::newRow(qPrintable(path)) << path << QSize(16, 16) << QList<QRgb>() << 16;
    }
    QTest::newRow("about") << ":/icons/about.xpm" << QSize(32, 32) << aboutColours << 0;
    // Counting the background as one colour, wizard32 may hold 21 distinct opaque colours and
    // wizard16 may hold 7.
    QTest::newRow("wizard32") << ":/icons/wizard32.xpm" << QSize(32, 32) << QList<QRgb>() << 22;
    QTest::newRow("wizard16") << ":/icons/wizard16.xpm" << QSize(16, 16) << QList<QRgb>() << 8;
}

void TestResources::pictureIsWellFormed()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    QFETCH(QList<QRgb>, allowed);
    QFETCH(int, maxColours);

    // A QImage built from a path is null when the file cannot be found or read; the path goes into
    // the failure message.
    const QImage loaded(path);
    QVERIFY2(!loaded.isNull(), qPrintable(path));
    QCOMPARE(loaded.size(), size);
    // Converting to ARGB32 gives every pixel an explicit alpha, so qAlpha and colour comparisons
    // behave the same whatever format the XPM loaded as.
    const QImage image = loaded.convertToFormat(QImage::Format_ARGB32);

    // The corners stand for the background; for 32 by 32 they are (0,0), (31,0), (0,31) and
    // (31,31), taken from the expected size, which the loaded size has just matched.
    const int right = size.width() - 1;
    const int bottom = size.height() - 1;
    for (const QPoint corner :
         {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom)})
        QVERIFY2(
            qAlpha(image.pixel(corner)) == 0,
            qPrintable(
                QStringLiteral("corner %1,%2 is not transparent").arg(corner.x()).arg(corner.y())));

    // Holds the distinct opaque colours; transparent pixels are never collected, whatever their
    // RGB bits hold.
    QSet<QRgb> opaque;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            const int alpha = qAlpha(pixel);
            QVERIFY2(
                alpha == 0 || alpha == 255,
                qPrintable(QStringLiteral("partial alpha %1 at %2,%3").arg(alpha).arg(x).arg(y)));
            if (alpha == 255)
                opaque.insert(pixel);
        }
    }
    // A picture made only of background would pass every colour check trivially, so it is rejected
    // here.
    QVERIFY2(!opaque.isEmpty(), "picture has no opaque pixels");

    if (!allowed.isEmpty()) {
        // The failure message prints the colour as six hex digits: RGB_MASK drops the alpha byte,
        // so (255,153,0) prints as ff9900.
        for (const QRgb colour : opaque)
            QVERIFY2(allowed.contains(colour),
                     qPrintable(QStringLiteral("colour #%1 is not allowed")
                                    .arg(colour & RGB_MASK, 6, 16, QLatin1Char('0'))));
    } else {
        // The +1 counts the transparent background: with maxColours 16, 15 opaque colours give 16
        // and pass, and 16 opaque colours give 17 and fail.
        QVERIFY2(opaque.size() + 1 <= maxColours,
                 qPrintable(QStringLiteral("%1 colours, at most %2 allowed")
                                .arg(opaque.size() + 1)
                                .arg(maxColours)));
    }
}

// QTEST_MAIN supplies main, which creates the application object and runs the private slots in
// declaration order.
QTEST_MAIN(TestResources)
#include "tst_resources.moc"
