// The entry of the application library: the UI engine calls it once, with the
// widget to build into and the host's arguments.
#include "app/configs/PelodexApp.h"
#include "engine/include/pelodex_engine.h"
#include "kit/DebugLog.h"
#include "kit/DocumentsFolder.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QVBoxLayout>
#include <cstdio>
#include <exception>

namespace {

// The local store needs the documents folder; without it the application
// still starts, but says so on the console.
void checkDocumentsFolder() {
    if (!kit::documentsFolder()) {
        std::fprintf(stderr,
                     "The documents folder provider kit::documentsFolder failed: no Documents folder can be "
                     "located. The application may not work as expected.\n");
        std::fflush(stderr);
    }
}

// For automated runs: PELODEX_ARGS_FILE=<path> makes the entry write the
// arguments it received, as a JSON array of texts, to that file.
void reportArguments(const QStringList& arguments) {
    const QString path = qEnvironmentVariable("PELODEX_ARGS_FILE");
    if (path.isEmpty()) {
        return;
    }
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact));
    }
}

} // namespace

extern "C" PELODEX_APP_EXPORT int pelodex_app_main(const PelodexAppEntryParams* params) {
    if (!params || params->struct_size < sizeof(PelodexAppEntryParams) || !params->root_widget) {
        std::fprintf(stderr, "pelodex: the application was started without a view\n");
        return 1;
    }
    try {
        checkDocumentsFolder();
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            std::fprintf(stderr, "pelodex: the application needs a widget application object\n");
            return 1;
        }
        QStringList arguments;
        for (int i = 0; i < params->argc; ++i) {
            arguments << QString::fromUtf8(params->argv[i]);
        }
        reportArguments(arguments);

        void* engine = params->engine_context;
        auto hold = params->hold_first_frame;
        auto release = params->release_first_frame;
        auto frameHold = std::make_unique<kit::FrameHold>(
            [engine, hold] {
                if (hold) {
                    hold(engine);
                }
            },
            [engine, release] {
                if (release) {
                    release(engine);
                }
            });
        frameHold->hold();

        auto* root = static_cast<QWidget*>(params->root_widget);
        auto* application = new app::PelodexApp(std::move(frameHold), arguments, root);
        auto* layout = root->layout() ? root->layout() : new QVBoxLayout(root);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(application);
        application->start();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pelodex: start-up failed: %s\n", e.what());
        return 1;
    }
}
