// A stand-in application for the engine's tests. Its default entry holds the
// first frame and offers a button that releases it; other entries fail or
// never release.
#include "pelodex_engine.h"

#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

PROBE_EXPORT int pelodex_app_main(const PelodexAppEntryParams* params) {
    auto* root = static_cast<QWidget*>(params->root_widget);
    params->hold_first_frame(params->engine_context);
    auto* layout = new QVBoxLayout(root);
    auto* release = new QPushButton(QStringLiteral("release"), root);
    release->setObjectName(QStringLiteral("releaseButton"));
    layout->addWidget(release);
    const auto callback = params->release_first_frame;
    void* engine = params->engine_context;
    QObject::connect(release, &QPushButton::clicked, release, [callback, engine] { callback(engine); });
    QStringList arguments;
    for (int i = 0; i < params->argc; ++i) {
        arguments << QString::fromUtf8(params->argv[i]);
    }
    root->setProperty("probeArguments", arguments);
    return 0;
}

PROBE_EXPORT int probe_failing_entry(const PelodexAppEntryParams*) {
    return 3;
}
