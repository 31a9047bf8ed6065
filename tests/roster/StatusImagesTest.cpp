#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTest>

#include "roster/ui/StatusImages.h"

namespace {

QImage Drawn(int index, qreal ratio, QIcon::Mode mode = QIcon::Normal) {
    return StatusImages()[index]
        .pixmap(QSize(16, 16), ratio, mode)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

int PixelsOf(const QImage& image, QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            n += image.pixel(x, y) == colour ? 1 : 0;
        }
    }
    return n;
}

}  // namespace

class StatusImagesTest : public QObject {
    Q_OBJECT

  private slots:
    void builtOnceInTheirOrder() {
        const QList<QIcon>& images = StatusImages();
        QCOMPARE(images.size(), 11);
        QCOMPARE(&StatusImages(), &images);
    }

    void distinctAtEachDensity_data() {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("normal screen") << 1.0;
        QTest::newRow("high density") << 2.0;
    }
    void distinctAtEachDensity() {
        QFETCH(qreal, ratio);
        const int side = qRound(16 * ratio);
        QList<QImage> drawn;
        for (int i = 0; i < StatusImageCount; ++i) {
            drawn << Drawn(i, ratio);
            QCOMPARE(drawn.last().size(), QSize(side, side));
            // A selected entry shows its image untinted.
            QCOMPARE(Drawn(i, ratio, QIcon::Selected), drawn.last());
        }
        QCOMPARE(PixelsOf(drawn[ImageEmpty], qRgba(0, 0, 0, 0)), side * side);
        for (int i = 0; i < drawn.size(); ++i) {
            for (int j = i + 1; j < drawn.size(); ++j) {
                QVERIFY2(drawn[i] != drawn[j], qPrintable(QStringLiteral("%1 = %2").arg(i).arg(j)));
            }
        }
    }

    void highDensityIsDrawnNotScaledUp() {
        for (int i = ImageGroupExpanded; i < StatusImageCount; ++i) {
            const QImage scaled =
                Drawn(i, 1.0).scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            const QImage doubled = Drawn(i, 1.0).scaled(32, 32);
            QVERIFY2(Drawn(i, 2.0) != scaled && Drawn(i, 2.0) != doubled,
                     qPrintable(QString::number(i)));
        }
    }

    // At 16 pixels the triangles and the marks sit on whole pixels: no half-covered edges
    // that would blur them.
    void sixteenPixelsAreCrisp() {
        for (const int triangle : {ImageGroupExpanded, ImageGroupCollapsed}) {
            const QImage image = Drawn(triangle, 1.0);
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 16; ++x) {
                    const int alpha = qAlpha(image.pixel(x, y));
                    QVERIFY2(alpha == 0 || alpha == 255,
                             qPrintable(QStringLiteral("%1 at %2,%3").arg(triangle).arg(x).arg(y)));
                }
            }
        }
        const QRgb white = qRgba(255, 255, 255, 255);
        QCOMPARE(PixelsOf(Drawn(ImageAway, 1.0), white), 28);          // the A
        QCOMPARE(PixelsOf(Drawn(ImageExtendedAway, 1.0), white), 21);  // X and A
        QCOMPARE(PixelsOf(Drawn(ImageFreeForChat, 1.0), white), 16);   // the upright bar
        QCOMPARE(PixelsOf(Drawn(ImageRequesting, 1.0), qRgba(0x5a, 0x40, 0x00, 255)), 18);
    }
};

QTEST_MAIN(StatusImagesTest)
#include "StatusImagesTest.moc"
