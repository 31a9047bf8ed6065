#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include "BuildSettings.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempConfigHome.h"

namespace {

const QString kAppId = QStringLiteral(PAWPALIO_APP_ID);

}  // namespace

// `cmake --install` of the build into a prefix of its own, as a distribution would.
class InstallTest : public QObject {
    Q_OBJECT

    QTemporaryDir prefix;
    // Becomes the started program's XDG_CONFIG_HOME, which keeps it off the settings of whoever
    // runs the tests.
    TempConfigHome home;

    QString At(const QString& path) const { return prefix.filePath(path); }

  private slots:
    void initTestCase() {
        const ProgramRun run =
            RunProgram(QStringLiteral(CMAKE_COMMAND),
                       {"--install", QStringLiteral(BUILD_DIR), "--prefix", prefix.path()},
                       QProcessEnvironment::systemEnvironment(), 60000);
        QVERIFY2(run.exitCode == 0, (run.out + run.err).constData());
    }

    void programDataAndDesktopFilesAreInPlace_data() {
        QTest::addColumn<QString>("path");
        for (const char* path : {"bin/pawpalio", "bin/pawpalio-stick", "bin/pawpalio-aibo",
                                 "share/kennelco-pawpalio/images/onboard.r",
                                 "share/kennelco-pawpalio/images/ers-7/base-7.mwc",
                                 "share/kennelco-pawpalio/onboardactions.zip",
                                 "share/kennelco-pawpalio/emoticon/happy.zip",
                                 "share/kennelco-pawpalio/sounds/AU_AiboSound_ID69.wav"}) {
            QTest::newRow(path) << QString::fromLatin1(path);
        }
        // Where the launcher looks for the program, and the program for its session module.
        QTest::newRow("program library")
            << QStringLiteral("bin/" PAWPALIO_MODULE_FROM_BIN "/" PAWPALIO_PROGRAM_LIBRARY);
        QTest::newRow("session module")
            << QStringLiteral("bin/" PAWPALIO_MODULE_FROM_BIN "/" PAWPALIO_SESSION_MODULE);
        QTest::newRow("desktop file") << "share/applications/" + kAppId + ".desktop";
        QTest::newRow("metainfo") << "share/metainfo/" + kAppId + ".metainfo.xml";
    }

    void programDataAndDesktopFilesAreInPlace() {
        QFETCH(QString, path);
        // isFile() is false for a missing path and for a folder alike.
        QVERIFY2(QFileInfo(At(path)).isFile(), qPrintable(path));
    }

    void iconIsThereInEverySize() {
        for (const int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
            // A missing or unreadable file gives a null image, which fails at the size check
            // before a pixel is read.
            const QImage icon(
                At(QStringLiteral("share/icons/hicolor/%1x%1/apps/").arg(side) + kAppId + ".png"));
            QCOMPARE(icon.size(), QSize(side, side));
            QVERIFY(icon.hasAlphaChannel());
            QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);                         // a disc, not a square
            // For side 16 this is the pixel (8, 10), for side 256 it is (128, 160): centred
            // across, a little below the middle.
            QCOMPARE(icon.pixelColor(side / 2, side * 5 / 8), Qt::white);  // on the paw's pad
        }
        QFile svg(At("share/icons/hicolor/scalable/apps/" + kAppId + ".svg"));
        QVERIFY(svg.open(QIODevice::ReadOnly));
        QXmlStreamReader reader(&svg);
        QVERIFY(reader.readNextStartElement());
        QCOMPARE(reader.name(), u"svg");
        // The reader reports a fault only when it gets there, so the whole file is read; an error
        // also makes atEnd() true and ends the loop.
        while (!reader.atEnd()) {
            reader.readNext();
        }
        QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    }

    // The required libraries are linked, so the packaging tools see them: the install
    // lists their packages as dpkg-shlibdeps finds them, and ldd resolves every one. The
    // optional ones (sound, secret store) are opened at first use and listed nowhere; the
    // history's SQLite driver, a plug-in no linker sees, is listed by name.
    void runtimePackagesAreListed() {
        QFile list(At("share/doc/kennelco-pawpalio/runtime-packages"));
        QVERIFY(list.open(QIODevice::ReadOnly));
        const QString packages = QString::fromUtf8(list.readAll());
        for (const char* needed : {"libloudmouth1-0", "libarchive13", "libssl3", "libidn2-0",
                                   "libqt6widgets6", "libqt6sql6-sqlite"}) {
            QVERIFY2(packages.contains(QLatin1String(needed)), qPrintable(packages));
        }
        for (const char* optional : {"libsdl2", "libsecret"}) {
            QVERIFY2(!packages.contains(QLatin1String(optional)), qPrintable(packages));
        }
    }

    // The launcher needs Qt alone, so that it can tell what the program is missing; the
    // program needs no network library before its first login.
    void installedFilesFindTheirLibraries_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("needed");
        QTest::addColumn<QStringList>("notNeeded");
        const QString folder = QStringLiteral("bin/" PAWPALIO_MODULE_FROM_BIN "/");
        QTest::newRow("launcher") << "bin/pawpalio" << QStringList{"libQt6Widgets.so.6"}
                                  << QStringList{"libarchive", "libloudmouth"};
        QTest::newRow("program library")
            << folder + PAWPALIO_PROGRAM_LIBRARY
            << QStringList{"libarchive.so.13", "libidn2.so.0", "libQt6Widgets.so.6"}
            << QStringList{"libloudmouth", "libcrypto", "libgnutls"};
        QTest::newRow("session module") << folder + PAWPALIO_SESSION_MODULE
                                        << QStringList{"libloudmouth-1.so.0", "libcrypto.so.3",
                                                       "libgnutls.so.30", PAWPALIO_PROGRAM_LIBRARY}
                                        << QStringList{};
    }

    void installedFilesFindTheirLibraries() {
        QFETCH(QString, file);
        QFETCH(QStringList, needed);
        QFETCH(QStringList, notNeeded);
        const ProgramRun run = RunProgram("ldd", {At(file)});
        QVERIFY2(run.exitCode == 0, (run.out + run.err).constData());
        QVERIFY2(!run.outText().contains("not found"), run.out.constData());
        for (const QString& library : needed) {
            QVERIFY2(run.outText().contains(library + " => /"), qPrintable(library));
        }
        for (const QString& library : notNeeded) {
            QVERIFY2(!run.outText().contains(library), qPrintable(library));
        }
    }

    // The desktop's own checkers accept the menu entry and the software centre's entry.
    void desktopFilesPassTheirValidators() {
        const QString entry = At("share/applications/" + kAppId + ".desktop");
        ProgramRun run = RunProgram("desktop-file-validate", {entry});
        QVERIFY2(run.exitCode == 0, (run.out + run.err).constData());
        run = RunProgram("appstreamcli", {"validate", "--no-net",
                                          At("share/metainfo/" + kAppId + ".metainfo.xml")});
        QVERIFY2(run.exitCode == 0, (run.out + run.err).constData());

        QSettings desktop(entry, QSettings::IniFormat);
        desktop.beginGroup("Desktop Entry");
        QCOMPARE(desktop.value("Exec").toString(),
                 QStringLiteral("env G_SLICE=always-malloc pawpalio"));
        QCOMPARE(desktop.value("Icon").toString(), kAppId);
    }

    // Started from anywhere, without --data-dir, the installed program works in its data
    // folder, where its images are.
    void installedProgramFindsItsData() {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", home.path());
        program.setProcessEnvironment(env);
        // Starting in the root folder means that a working folder below the prefix can only be the
        // program's own choice.
        program.setWorkingDirectory(QDir::rootPath());
        program.start(At("bin/pawpalio"), {});
        QVERIFY(program.waitForStarted());
        // Both sides are compared as canonical paths, since the temporary folder may lie behind a
        // symbolic link and /proc's cwd is a link itself.
        const QString data = QFileInfo(At("share/kennelco-pawpalio")).canonicalFilePath();
        const QString cwd = QStringLiteral("/proc/%1/cwd").arg(program.processId());
        // The program changes folder some time after waitForStarted() returns, so this polls
        // instead of looking once.
        QTRY_COMPARE(QFileInfo(cwd).canonicalFilePath(), data);
        QVERIFY(QFileInfo(cwd + "/images/onboard.r").isFile());
        QCOMPARE(program.state(), QProcess::Running);
        program.terminate();
        QVERIFY(program.waitForFinished(5000));
    }

    // The installed tools work in the installed data folder, which the user cannot change,
    // and in the user's own: packages of both are listed, a stick is written from the
    // user's copy of the image.
    void installedToolsUseTheInstalledAndTheUsersData() {
        const QString own = home.path() + "/data/kennelco-pawpalio/";
        QVERIFY(QDir().mkpath(own + "emoticon"));
        QVERIFY(QFile::copy(At("share/kennelco-pawpalio/emoticon/happy.zip"),
                            own + "emoticon/mine.zip"));
        // The user's settings and data folders are the test's (TempConfigHome).
        const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        QTemporaryDir elsewhere;
        const ProgramRun list = RunProgram(At("bin/pawpalio-stick"), {"list"}, env);
        QCOMPARE(list.exitCode, 0);
        QVERIFY2(list.outText().contains("package \"happy.zip\"") &&
                     list.outText().contains("package \"mine.zip\""),
                 list.out.constData());
        const ProgramRun build =
            RunProgram(At("bin/pawpalio-stick"),
                       {"build", "--model", "ers-7", "--dest", elsewhere.filePath("stick"),
                        "--select", "mine.zip,wag.zip"},
                       env);
        QVERIFY2(build.exitCode == 0, build.err.constData());
        QVERIFY(QFileInfo(own + "images/ers-7/OPEN-R/APP/PC/AMS/NOAUTH.CFG").isFile());
        const ProgramRun verify =
            RunProgram(At("bin/pawpalio-stick"), {"verify", elsewhere.filePath("stick")}, env);
        QCOMPARE(verify.out, QByteArray("no problems\n"));
    }
};

QTEST_GUILESS_MAIN(InstallTest)
#include "InstallTest.moc"
