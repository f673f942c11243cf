#include "Engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <filesystem>

#ifdef _WIN32
#include "win/ExecutablePath.h"
#endif

namespace pelodex_engine {

namespace {

QString text16(const char16_t* value) {
    return value ? QString::fromUtf16(value) : QString();
}

void error(const QString& line) {
    std::fprintf(stderr, "pelodex engine: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

QString executablePath() {
#ifdef _WIN32
    const std::wstring path = win::executablePath();
    return path.empty() ? QStringLiteral("pelodex") : QString::fromStdWString(path);
#else
    std::error_code failed;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", failed);
    return failed ? QStringLiteral("pelodex") : QString::fromStdString(path.string());
#endif
}

} // namespace

Engine* Engine::create(const PelodexEngineProperties& properties) {
    std::unique_ptr<Engine> engine(new Engine);
    // On failure the unique_ptr runs the destructor, which also takes down an application object
    // that load had already made.
    if (!engine->load(properties)) {
        return nullptr;
    }
    return engine.release();
}

bool Engine::load(const PelodexEngineProperties& properties) {
    m_debugFlags = properties.debug_flags;
    for (int i = 0; i < properties.argc; ++i) {
        // A null argv or a null element becomes an empty argument, so the count and the positions
        // still match argc.
        m_arguments.emplace_back(properties.argv && properties.argv[i] ? QByteArray(properties.argv[i])
                                                                       : QByteArray());
    }
    for (const auto& argument : m_arguments) {
        // These pointers borrow from m_arguments, which must stay unchanged as long as the
        // application may read argv.
        m_argumentPointers.push_back(argument.constData());
    }
    m_entryName = properties.entry_point && *properties.entry_point ? QByteArray(properties.entry_point)
                                                                    : QByteArray(PELODEX_APP_DEFAULT_ENTRY);

    if (!QCoreApplication::instance()) {
        // The arguments belong to the application: the toolkit gets the
        // program path alone, so that "-platform foo" or "-style bar" reach
        // the application unread. Toolkit options come from the environment
        // only (QT_QPA_PLATFORM, QT_STYLE_OVERRIDE, ...).
        m_qtArguments.push_back(executablePath().toLocal8Bit());
        // QApplication keeps referring to argc and argv, so the count, pointers and bytes are
        // members that outlive it. With the path alone, m_qtArgc is 1 while m_qtArgv has two
        // entries, the last being the null terminator.
        for (auto& argument : m_qtArguments) {
            m_qtArgv.push_back(argument.data());
        }
        m_qtArgv.push_back(nullptr);
        m_qtArgc = static_cast<int>(m_qtArguments.size());
        m_ownApplication = std::make_unique<QApplication>(m_qtArgc, m_qtArgv.data());
    } else if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // Qt allows one application object per process, so a widgetless one made by the host
        // cannot be replaced here.
        error(QStringLiteral("the process already has an application object without widgets"));
        return false;
    }

    // Needs the application object from above. With the program in /opt/x, "data/app.so" becomes
    // "/opt/x/data/app.so"; absolute and empty paths pass through unchanged.
    const QDir base(QCoreApplication::applicationDirPath());
    const auto resolve = [&](const QString& path) {
        return path.isEmpty() || QDir::isAbsolutePath(path) ? path : QDir::cleanPath(base.filePath(path));
    };
    m_assets = resolve(text16(properties.assets_path));
    m_icuData = resolve(text16(properties.icu_data_path));
    m_appLibrary = resolve(text16(properties.app_library_path));

    if (!QFileInfo::exists(m_icuData)) {
        log(QStringLiteral("no ICU data at %1; not needed").arg(m_icuData));
    }
    // Must follow both the application object, which the font database needs, and m_assets; it
    // precedes the entry, so the application's first widgets can use the fonts.
    reloadFonts();

    m_library = std::make_unique<QLibrary>(m_appLibrary);
    if (!m_library->load()) {
        error(QStringLiteral("cannot load the application library %1: %2")
                  .arg(m_appLibrary, m_library->errorString()));
        return false;
    }
    m_entry = reinterpret_cast<PelodexAppEntryPoint>(m_library->resolve(m_entryName.constData()));
    if (!m_entry) {
        error(QStringLiteral("the application library %1 has no entry %2")
                  .arg(m_appLibrary, QString::fromUtf8(m_entryName)));
        return false;
    }
    log(QStringLiteral("loaded %1").arg(m_appLibrary));
    return true;
}

Engine::~Engine() {
    if (m_closeRequests && QCoreApplication::instance()) {
        QCoreApplication::instance()->removeNativeEventFilter(m_closeRequests.get());
    }
    m_closeRequests.reset();
    delete m_view.data();
    if (QCoreApplication::instance()) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The application library stays mapped: objects it registered with Qt
    // may be looked at until the process ends.
    m_ownApplication.reset();
}

void Engine::log(const QString& line) const {
    // Only the lowest bit counts: flags 1 and 3 turn logging on, 2 does not.
    if (m_debugFlags & 1) {
        std::fprintf(stderr, "pelodex engine: %s\n", line.toLocal8Bit().constData());
    }
}

void Engine::reloadFonts() {
    // Dropping the earlier registrations first keeps a repeated call from adding the same fonts
    // twice. If the folder has disappeared, the engine ends up with no fonts of its own.
    for (const int id : std::as_const(m_fonts)) {
        QFontDatabase::removeApplicationFont(id);
    }
    m_fonts.clear();
    const QDir assets(m_assets);
    if (!assets.exists()) {
        log(QStringLiteral("no assets folder at %1").arg(m_assets));
        return;
    }
    const auto files = assets.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files);
    for (const auto& file : files) {
        const int id = QFontDatabase::addApplicationFont(assets.filePath(file));
        if (id < 0) {
            log(QStringLiteral("font %1 not usable").arg(file));
        } else {
            m_fonts << id;
        }
    }
}

bool Engine::startView(int width, int height) {
    auto* view = new EngineView;
    m_view = view;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    view->resize(qRound(width / ratio), qRound(height / ratio));
    view->onPainted = [this] {
        framePainted();
    };
    QObject::connect(view, &EngineView::closed, view, [] {
        if (QCoreApplication::instance()) {
            QCoreApplication::exit(0);
        }
    });
    m_closeRequests = std::make_unique<CloseRequestFilter>(view);
    QCoreApplication::instance()->installNativeEventFilter(m_closeRequests.get());

    PelodexAppEntryParams params{};
    params.struct_size = sizeof(params);
    params.root_widget = view;
    params.argc = static_cast<int>(m_argumentPointers.size());
    params.argv = m_argumentPointers.empty() ? nullptr : m_argumentPointers.data();
    params.engine_context = this;
    params.hold_first_frame = &Engine::holdFirstFrame;
    params.release_first_frame = &Engine::releaseFirstFrame;
    const int result = m_entry(&params);
    if (result != 0) {
        error(QStringLiteral("the application's entry failed with %1").arg(result));
        delete m_view.data();
        return false;
    }
    requestFrame();
    return true;
}

void Engine::holdFirstFrame(void* context) {
    auto* engine = static_cast<Engine*>(context);
    // A flag, not a counter: two holds are ended by one release.
    engine->m_held = true;
    if (engine->m_view) {
        engine->m_view->setUpdatesEnabled(false);
    }
}

void Engine::releaseFirstFrame(void* context) {
    auto* engine = static_cast<Engine*>(context);
    if (!engine->m_held) {
        return;
    }
    engine->m_held = false;
    if (engine->m_view) {
        engine->m_view->setUpdatesEnabled(true);
    }
    // The flag has to be cleared before this call, since requestFrame refuses while a hold is on.
    engine->requestFrame();
}

void Engine::addNextFrameCallback(PelodexNextFrameCallback callback, void* userData) {
    if (callback) {
        // Each registration serves one frame only; several may wait together and run in the order
        // they were added.
        m_nextFrame.emplace_back(callback, userData);
    }
}

void Engine::requestFrame() {
    // Requests made before the timer fires collapse into one frame.
    if (m_held || !m_view || m_frameScheduled) {
        return;
    }
    m_frameScheduled = true;
    // The view is the timer's context, so drawFrame is not called once the view has been deleted.
    QTimer::singleShot(0, m_view.data(), [this] { drawFrame(); });
}

void Engine::drawFrame() {
    // Cleared before drawing, so a request made while painting schedules another frame instead of
    // being lost.
    m_frameScheduled = false;
    // A hold may have begun between the request and this turn of the event loop.
    if (m_held || !m_view) {
        return;
    }
    const int before = m_framesDrawn;
    if (m_view->isVisible()) {
        // Paints synchronously, so framePainted has already run when this returns and the count
        // below can be compared.
        m_view->repaint();
    } else {
        // Hidden (the host shows it after the first frame): draw off screen.
        const qreal ratio = m_view->devicePixelRatioF();
        // Sized in device pixels: 853x480 at 1.5 rounds to 1280x720. Setting the ratio lets the
        // view paint in logical units, and the fill is needed because a new QImage holds undefined
        // pixels.
        m_frame = QImage(m_view->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        m_frame.setDevicePixelRatio(ratio);
        m_frame.fill(Qt::transparent);
        m_view->render(&m_frame);
    }
    // No paint event arrived, so the frame is reported by hand; otherwise a host waiting to show
    // the window would wait on.
    if (m_framesDrawn == before) {
        framePainted();
    }
}

void Engine::framePainted() {
    // Paints during a hold are not counted and leave the callbacks queued.
    if (m_held) {
        return;
    }
    ++m_framesDrawn;
    if (m_nextFrame.empty()) {
        return;
    }
    // Emptying the queue first means a callback that registers another one gets it on a later
    // frame, not in this round.
    auto callbacks = std::move(m_nextFrame);
    m_nextFrame.clear();
    // Run after the paint has finished, not inside it; not at all once the
    // view is gone.
    QMetaObject::invokeMethod(
        m_view.data(),
        [callbacks] {
            for (const auto& [callback, userData] : callbacks) {
                callback(userData);
            }
        },
        Qt::QueuedConnection);
}

int Engine::run() {
    if (!m_view) {
        return 1;
    }
    bool ok = false;
    const int quitAfter = qEnvironmentVariableIntValue("PELODEX_QUIT_AFTER_MS", &ok);
    // Unset or non-numeric values leave ok false and negative ones are ignored; 2000 closes the
    // view after two seconds. Closing takes the same path as a user's close, so exec returns 0.
    if (ok && quitAfter >= 0) {
        QTimer::singleShot(quitAfter, m_view.data(), [view = m_view] {
            if (view) {
                view->close();
            }
        });
    }
    return QApplication::exec();
}

} // namespace pelodex_engine
