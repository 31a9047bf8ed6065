/*
 * Checks that a LazyIcon puts off its drawing function until pixels are needed, runs it once for
 * all copies, and then behaves like the icon drawn directly. Drawn supplies the same two-density
 * icon to both sides, and Image makes their pixmaps comparable.
 */
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTest>

#include "platform/ui/LazyIcon.h"

namespace {

// An icon with a pixmap of its own for each density, each in a colour of its own.
QIcon Drawn() {
    QIcon icon;
    for (const auto& [scale, colour] : {std::pair{1.0, Qt::red}, std::pair{2.0, Qt::blue}}) {
        // Both pixmaps cover 16 logical pixels: 16 real ones at ratio 1 and 32 at ratio 2. The
        // colour thus tells which density was picked.
        QPixmap pixmap(qRound(16 * scale), qRound(16 * scale));
        pixmap.fill(colour);
        pixmap.setDevicePixelRatio(scale);
        icon.addPixmap(pixmap);
    }
    return icon;
}

// Brings both sides to one pixel format, so that only the picture is compared.
QImage Image(const QPixmap& pixmap) {
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

class LazyIconTest : public QObject {
    Q_OBJECT

  private slots:
    void drawnOnceWhenFirstAskedForAllCopies() {
        int drawings = 0;
        const QIcon icon = LazyIcon([&] {
            ++drawings;
            return Drawn();
        });
        QIcon copy = icon;
        // Asking whether the icon is null must not draw it.
        QVERIFY(!copy.isNull());
        QCOMPARE(drawings, 0);
        copy.pixmap(16, 16);
        icon.pixmap(QSize(16, 16), 2.0);
        QImage painted(16, 16, QImage::Format_ARGB32);
        QPainter painter(&painted);
        icon.paint(&painter, painted.rect());
        painter.end();
        QCOMPARE(drawings, 1);
        QCOMPARE(painted.pixelColor(8, 8), QColor(Qt::red));
    }

    // What the drawn icon would answer, for every density and mode.
    void answersAsTheDrawnIcon() {
        const QIcon lazy = LazyIcon(Drawn);
        const QIcon drawn = Drawn();
        QCOMPARE(lazy.availableSizes(), drawn.availableSizes());
        QCOMPARE(lazy.actualSize(QSize(64, 64)), drawn.actualSize(QSize(64, 64)));
        // There is no pixmap for 1.5 and 3.0, so the choice of a substitute has to agree as well.
        for (const qreal ratio : {1.0, 1.5, 2.0, 3.0}) {
            for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Selected}) {
                const QPixmap mine = lazy.pixmap(QSize(16, 16), ratio, mode);
                const QPixmap theirs = drawn.pixmap(QSize(16, 16), ratio, mode);
                QCOMPARE(mine.devicePixelRatio(), theirs.devicePixelRatio());
                QCOMPARE(Image(mine), Image(theirs));
            }
        }
    }
};

QTEST_MAIN(LazyIconTest)
#include "LazyIconTest.moc"
