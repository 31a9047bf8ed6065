/*
 * Renders the status images off screen and checks their pixels at one and two device pixels per
 * unit. The pixel checks get their images from Drawn, and the visibility checks reduce them to
 * counts that are held against a share of the image area. Images are picked by enumerators that
 * index the list, so list and enumerators must keep the same order. ImageEmpty is fully
 * transparent and has to come before ImageGroupExpanded, where the loops that expect something
 * visible begin.
 */
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTest>

#include "roster/ui/StatusImages.h"

namespace {

// The size is in device-independent pixels, so a ratio of 2.0 asks for 32 by 32 real ones.
// Converting to one fixed format matters because QImage equality also compares formats.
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

// The opaque pixels for which `which` holds.
template <typename Which>
int Count(const QImage& image, Which which) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // Faint edge pixels are left out: alpha must be at least 192 of 255 before the colour
            // is looked at.
            n += qAlpha(p) >= 192 && which(p) ? 1 : 0;
        }
    }
    return n;
}

// The screen densities the images are drawn for.
void Densities() {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("normal screen") << 1.0;
        QTest::newRow("high density") << 2.0;
}

}  // namespace

class StatusImagesTest : public QObject {
    Q_OBJECT

  private slots:
    void builtOnceInTheirOrder() {
        const QList<QIcon>& images = StatusImages();
        QCOMPARE(images.size(), 11);
        // Equal addresses show that both calls return the same list object, not equal copies.
        QCOMPARE(&StatusImages(), &images);
    }

    void distinctAtEachDensity_data() { Densities(); }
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
            // Starting at i + 1 compares each pair once and never an image with itself.
            for (int j = i + 1; j < drawn.size(); ++j) {
                QVERIFY2(drawn[i] != drawn[j], qPrintable(QStringLiteral("%1 = %2").arg(i).arg(j)));
            }
        }
    }

    void highDensityIsDrawnNotScaledUp() {
        for (int i = ImageGroupExpanded; i < StatusImageCount; ++i) {
            const QImage scaled =
                Drawn(i, 1.0).scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            // Without a mode, scaled() uses the fast transformation, which here repeats each pixel
            // as a 2 by 2 block.
            const QImage doubled = Drawn(i, 1.0).scaled(32, 32);
            QVERIFY2(Drawn(i, 2.0) != scaled && Drawn(i, 2.0) != doubled,
                     qPrintable(QString::number(i)));
        }
    }

    // At 16 pixels the triangles sit on whole pixels: no half-covered edges that would
    // blur them.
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
    }

    // Every image shows on the tree, and each mark stands out from the ball it is on: the
    // white letters and bar from the plain blue ball, the dark question mark from yellow.
    void imagesAndMarksAreVisible_data() { Densities(); }
    void imagesAndMarksAreVisible() {
        QFETCH(qreal, ratio);
        const int area = qRound(16 * ratio) * qRound(16 * ratio);
        for (int i = ImageGroupExpanded; i < StatusImageCount; ++i) {
            QVERIFY2(Count(Drawn(i, ratio), [](QRgb) { return true; }) >= area / 16,
                     qPrintable(QString::number(i)));
        }
        const auto light = [](QRgb p) { return qGray(p) > 230; };
        const auto dark = [](QRgb p) { return qGray(p) < 90; };
        // The plain ball may have light pixels of its own, so they are counted first and
        // subtracted below, leaving what the mark adds.
        const int plain = Count(Drawn(ImageAvailable, ratio), light);
        for (const int marked : {ImageAway, ImageExtendedAway, ImageFreeForChat}) {
            // Integer division sets the least gain at 10 pixels of 256, or 40 of 1024 at high
            // density.
            QVERIFY2(Count(Drawn(marked, ratio), light) - plain >= area / 25,
                     qPrintable(QString::number(marked)));
        }
        QVERIFY(Count(Drawn(ImageRequesting, ratio), dark) >= area / 25);
    }
};

// QPixmap needs a running GUI application, which this main creates before the tests run.
QTEST_MAIN(StatusImagesTest)
#include "StatusImagesTest.moc"
