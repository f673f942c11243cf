// pelodex-screenshots [--out DIR] [--window WxH] [SCENE...]: renders the
// application's scenes into DIR (docs/screens by default) as PNG files, in a
// window of W × H physical pixels (1280 × 720 by default), against the
// terminal simulator and the server stand-in on 127.0.0.1. Exits 1 when a
// scene fails or a picture shows a problem (a text not in Lato, clipped, or
// outside the window).
#include "Scene.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/TempHome.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QTemporaryFile>
#include <cstdio>
#include <cstring>
#include <exception>

namespace {

// The application's fonts, as the engine registers them from its assets.
void registerFonts() {
    for (const QString& folder : {testsupport::binaryPath(QStringLiteral("bin/data/tambrix_assets")),
                                  QStringLiteral("/usr/share/fonts/truetype/lato")}) {
        const QDir dir(folder);
        for (const QString& file : dir.entryList({QStringLiteral("*.ttf")}, QDir::Files)) {
            QFontDatabase::addApplicationFont(dir.filePath(file));
        }
    }
}

// The offscreen platform's screen is 800 × 600 pixels unless told otherwise,
// and a dialog is kept on its screen: at 150 % and 200 % the dialogs would be
// pushed into the window's corner. The screen is made as large as the window.
void screenAsLargeAsTheWindow(int argc, char** argv, QTemporaryFile& config) {
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen") {
        return;
    }
    QSize window(1280, 720);
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--window") == 0) {
            const QList<QByteArray> sides = QByteArray(argv[i + 1]).split('x');
            window = QSize(sides.value(0).toInt(), sides.value(1).toInt());
        }
    }
    if (window.isEmpty() || !config.open()) {
        return;
    }
    config.write(
        QStringLiteral(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": %1, "height": %2,)"
                       R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
            .arg(window.width())
            .arg(window.height())
            .toUtf8());
    config.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config.fileName()));
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryFile screenConfig;
    screenAsLargeAsTheWindow(argc, argv, screenConfig);
    QApplication application(argc, argv);
    QStringList wanted = application.arguments().mid(1);
    QDir output(testsupport::sourcePath(QStringLiteral("docs/screens")));
    if (const qsizetype at = wanted.indexOf(QStringLiteral("--out")); at >= 0 && at + 1 < wanted.size()) {
        output = QDir(wanted[at + 1]);
        wanted.remove(at, 2);
    }
    QSize window(1280, 720);
    if (const qsizetype at = wanted.indexOf(QStringLiteral("--window")); at >= 0 && at + 1 < wanted.size()) {
        const QStringList sides = wanted[at + 1].split(QLatin1Char('x'));
        window = QSize(sides.value(0).toInt(), sides.value(1).toInt());
        wanted.remove(at, 2);
        if (window.isEmpty()) {
            std::fprintf(stderr, "pelodex-screenshots: --window takes WIDTHxHEIGHT\n");
            return 2;
        }
    }
    output.mkpath(QStringLiteral("."));
    registerFonts();

    testsupport::TempHome home;
    QDir().mkpath(home.documents());
    int failures = 0;
    try {
        testsupport::StandinProcess::Options options;
        options.fixedTokens << QStringLiteral("7|pelodex-screens-token-0123456789abcdef");
        testsupport::StandinProcess standin(options);
        // The demo terminal: users named after the staff, so that the
        // company's staff members not linked yet are suggested by name. Its
        // punches reach to the first of next month, so the screens' default
        // range, the current month, holds punches on every day of it (the
        // first too).
        const QDate today = QDate::currentDate();
        const QDate firstOfNextMonth = QDate(today.year(), today.month(), 1).addMonths(1);
        testsupport::SimProcess sim({QStringLiteral("--profile"), QStringLiteral("demo"),
                                     QStringLiteral("--today"), firstOfNextMonth.toString(Qt::ISODate)});
        if (!sim.isRunning()) {
            std::fprintf(stderr, "the terminal simulator did not start: %s\n", qPrintable(sim.startError()));
            return 1;
        }
        screens::SceneContext context(standin, sim, output, window);
        for (const auto& scene : screens::scenes()) {
            if (!wanted.isEmpty() && !wanted.contains(scene.name)) {
                continue;
            }
            try {
                scene.run(context);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "scene %s failed: %s\n", qPrintable(scene.name), e.what());
                ++failures;
            }
            context.finish();
        }
        failures += context.problems();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pelodex-screenshots: %s\n", e.what());
        return 1;
    }
    return failures == 0 ? 0 : 1;
}
