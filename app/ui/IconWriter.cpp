// pawpalio-icons: writes the program's icon for the desktop's icon theme, at build time.
//   pawpalio-icons DIR NAME   DIR/hicolor/SIZExSIZE/apps/NAME.png for each size and
//                             DIR/hicolor/scalable/apps/NAME.svg
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>

#include "app/ui/AppIcon.h"

// Ends with 2 for a wrong call and 1 at the first file that cannot be written, so a build step can
// stop on it. Files written before the failure stay.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("Usage: pawpalio-icons DIR NAME\n", stderr);
        return 2;
    }
    // Painting needs no screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString root = QString::fromLocal8Bit(argv[1]) + "/hicolor/";
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (const int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
        // A single arg call replaces both %1, so side 16 gives "16x16/apps/".
        const QString folder = root + QStringLiteral("%1x%1/apps/").arg(side);
        if (!QDir().mkpath(folder) || !ApplicationIconImage(side).save(folder + name + ".png")) {
            std::fprintf(stderr, "pawpalio-icons: cannot write %s\n", qPrintable(folder));
            return 1;
        }
    }
    QFile svg(root + "scalable/apps/" + name + ".svg");
    const std::string text = ApplicationIconSvg();
    // The order matters: the folder must exist before the file can be opened in it. mkpath also
    // succeeds when the folder is already there, and comparing the written size catches a partial
    // write.
    if (!QDir().mkpath(root + "scalable/apps") || !svg.open(QIODevice::WriteOnly) ||
        svg.write(text.data(), qint64(text.size())) != qint64(text.size())) {
        std::fputs("pawpalio-icons: cannot write the SVG\n", stderr);
        return 1;
    }
    return 0;
}
