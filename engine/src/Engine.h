#pragma once

#include "CloseRequest.h"
#include "EngineView.h"
#include "pelodex_engine.h"

#include <QApplication>
#include <QByteArray>
#include <QImage>
#include <QLibrary>
#include <QPointer>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

namespace pelodex_engine {

// One engine: the loaded application library, the process's widget
// application (made here when the host has none) and the frame pacing of the
// view it runs.
class Engine {
public:
    static Engine* create(const PelodexEngineProperties& properties);
    ~Engine();

    // Makes the view and runs the application's entry into it.
    bool startView(int width, int height);
    EngineView* view() const { return m_view.data(); }

    void addNextFrameCallback(PelodexNextFrameCallback callback, void* userData);
    void requestFrame();
    void reloadFonts();
    int run();
    int framesDrawn() const { return m_framesDrawn; }
    bool isHeld() const { return m_held; }

private:
    Engine() = default;
    bool load(const PelodexEngineProperties& properties);
    void log(const QString& line) const;
    void drawFrame();
    void framePainted();

    static void holdFirstFrame(void* context);
    static void releaseFirstFrame(void* context);

    int m_debugFlags = 0;
    QString m_assets;
    QString m_icuData;
    QString m_appLibrary;
    QByteArray m_entryName;
    std::vector<QByteArray> m_arguments;
    std::vector<const char*> m_argumentPointers;

    // The application object, when the engine made it, and what it was given.
    int m_qtArgc = 0;
    std::vector<QByteArray> m_qtArguments;
    std::vector<char*> m_qtArgv;
    std::unique_ptr<QApplication> m_ownApplication;

    std::unique_ptr<QLibrary> m_library;
    PelodexAppEntryPoint m_entry = nullptr;
    QList<int> m_fonts;

    QPointer<EngineView> m_view;
    std::unique_ptr<CloseRequestFilter> m_closeRequests;
    QImage m_frame;
    bool m_held = false;
    bool m_frameScheduled = false;
    bool m_drawing = false;
    int m_framesDrawn = 0;
    std::vector<std::pair<PelodexNextFrameCallback, void*>> m_nextFrame;
};

} // namespace pelodex_engine
