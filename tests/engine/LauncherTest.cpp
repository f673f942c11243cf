/*
 * Starts the built launcher as a separate process and judges it by its exit code, its standard
 * error and the files it leaves behind. runLauncher sets up the environment and returns the
 * outcome as a LauncherRun, while copyLauncher makes a folder whose data folder a test can fill or
 * leave empty. The application library is checked without running it, by listing its dynamic
 * symbols. Every path to a binary starts at kBin, so the launcher, the engine and the library must
 * be built first.
 */
#include "tests/support/BuildPaths.h"
#include "tests/support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kBin = testsupport::binaryPath(QStringLiteral("bin"));

struct LauncherRun {
    // Stays -1 for a run that timed out, did not start or crashed, which matches neither the 0 nor
    // the 1 the tests expect.
    int exitCode = -1;
    QString standardError;
};

// Runs a launcher on the offscreen platform with a home of its own; it closes
// its window after `quitAfterMs`.
LauncherRun runLauncher(const QString& program, const QStringList& arguments, const QString& homePath,
                        const QString& argsFile = {}, int quitAfterMs = 1200) {
    QProcess process;
    // Starts from the inherited environment, so search paths stay as they are; insert replaces a
    // value that is already there.
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("HOME", homePath);
    environment.insert("XDG_CONFIG_HOME", homePath + "/.config");
    environment.insert("PELODEX_QUIT_AFTER_MS", QString::number(quitAfterMs));
    if (!argsFile.isEmpty()) {
        environment.insert("PELODEX_ARGS_FILE", argsFile);
    }
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // False after 30 seconds and also when the program could not be started. The second wait lets
    // the killed process end before its QProcess is destroyed.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    LauncherRun run;
    // exitCode() means something only after a normal exit, so a crash is turned into -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.standardError = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// A copy of the launcher and the engine in a folder of its own, with a data
// folder the test fills.
QString copyLauncher(const QString& folder) {
    QDir().mkpath(folder + "/data");
    QFile::copy(kBin + "/pelodex", folder + "/pelodex");
    QFile::copy(kBin + "/libpelodex_engine.so", folder + "/libpelodex_engine.so");
    // Replaces the whole set of permissions: the owner may read, write and execute, nobody else
    // anything.
    QFile(folder + "/pelodex").setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder + "/pelodex";
}

// The arguments belong to the application, even those the toolkit would
// take for its own options (a "-platform foo" read by it would not start).
TEST(Launcher, HandsItsArgumentsToTheApplicationInOrderAndExitsZeroWhenClosed) {
    // The first case has a space, an empty argument and a letter outside ASCII, which splitting,
    // dropping or a wrong encoding would change. The other two are made of options Qt itself would
    // take out of the list.
    const QStringList cases[] = {
        {"--a", "b c", "", QStringLiteral("caf\u00E9")},
        {"-platform", "foo", "-style", "bar"},
        {"-reverse", "-stylesheet", "x.qss", "-session", "s", "--"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        QTemporaryDir home;
        const QString argsFile = home.filePath("args.json");
        const LauncherRun run = runLauncher(kBin + "/pelodex", arguments, home.path(), argsFile);
        EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
        // Compares whole lists, so order and number count: the first case must come back as four
        // entries, the empty one included.
        EXPECT_EQ(QJsonDocument::fromJson(testsupport::readFile(argsFile)).array().toVariantList(),
                  QVariant(arguments).toList());
        // Shows that the application ran as far as its store, and in the home given to this run.
        EXPECT_TRUE(QFile::exists(home.filePath("Documents/pelodex_store.json")));
    }
}

TEST(Launcher, LoadsTheApplicationFromTheDataFolderBesideIt) {
    QTemporaryDir folder;
    QTemporaryDir home;
    const QString launcher = copyLauncher(folder.path());
    ASSERT_TRUE(QFile::copy(kBin + "/data/app.so", folder.filePath("data/app.so")));
    const QString argsFile = home.filePath("args.json");
    const LauncherRun run = runLauncher(launcher, {"x"}, home.path(), argsFile, 300);
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    EXPECT_TRUE(QFile::exists(argsFile)) << "the copy's own data/app.so ran";
}

TEST(Launcher, ExitsOneWithTheMessageWhenTheViewCannotBeMade) {
    struct Case {
        const char* name;
        QByteArray library; // empty: no file
    };
    // The first case leaves the data folder empty, the second puts a file there that cannot be
    // loaded; both must end the same way.
    const Case cases[] = {{"missing app.so", {}}, {"broken app.so", "not a library"}};
    for (const auto& c : cases) {
        QTemporaryDir folder;
        QTemporaryDir home;
        const QString launcher = copyLauncher(folder.path());
        if (!c.library.isEmpty()) {
            testsupport::writeFile(folder.filePath("data/app.so"), c.library);
        }
        const LauncherRun run = runLauncher(launcher, {}, home.path());
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_TRUE(run.standardError.contains("Failed to create view controller.\n")) << c.name;
    }
}

TEST(Launcher, SaysSoWhenTheDocumentsFolderCannotBeLocatedAndRunsOn) {
    // No folder can be created under /proc, so this home can never come into being. The exit code
    // 0 below shows that the launcher only reports it.
    const LauncherRun run = runLauncher(kBin + "/pelodex", {}, "/proc/pelodex-no-home", {}, 300);
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    EXPECT_TRUE(run.standardError.contains("kit::documentsFolder")) << run.standardError.toStdString();
    EXPECT_TRUE(run.standardError.contains("The application may not work as expected."));
}

} // namespace

namespace {

// The application library offers the engine its entry and nothing else: the
// libraries linked into it stay private to it.
TEST(ApplicationLibrary, ExportsOnlyItsEntry) {
    QProcess nm;
    // -D lists the dynamic symbols, and --defined-only leaves out those the library imports.
    nm.start("nm", {"-D", "--defined-only", kBin + "/data/app.so"});
    if (!nm.waitForFinished(30000) || nm.exitCode() != 0) {
        GTEST_SKIP() << "nm is not available";
    }
    QStringList functions;
    for (const auto& line : QString::fromUtf8(nm.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        const auto fields = line.split(' ', Qt::SkipEmptyParts);
        // A defined symbol has three fields, as in "0000000000001139 T pelodex_app_main": address,
        // type and name. T is a global function and W a weak symbol; other types, such as data,
        // are not looked at.
        if (fields.size() == 3 && (fields[1] == "T" || fields[1] == "W")) {
            functions << fields[2];
        }
    }
    // The whole list is compared, so a second exported function fails the test just as a missing
    // entry does.
    EXPECT_EQ(functions, QStringList{"pelodex_app_main"});
}

} // namespace
