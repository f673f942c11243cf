#pragma once

// The application's route table in a 1280 × 720 window without the splash
// screen: a fresh home with an open store, real notifications, and a plain
// test screen under "/home" (so that nothing connects anywhere after a
// sign-in). For GUI tests of the screens; header only.

#include "app/configs/AppContext.h"
#include "app/routes/AppPages.h"
#include "app/services/CurlTransport.h"
#include "app/services/LocalStorageService.h"
#include "app/services/UploadGate.h"
#include "app/utils/Dimensions.h"
#include "kit/Container.h"
#include "kit/FrameHold.h"
#include "kit/ui/Navigator.h"
#include "kit/ui/ToastNotifier.h"
#include "tests/support/Await.h"
#include "tests/support/TempHome.h"

#include <QApplication>
#include <QLabel>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

namespace testsupport {

class AppHarness {
public:
    explicit AppHarness(QSize size = QSize(1280, 720)) {
        window.setFont(QFont(QStringLiteral("Lato")));
        window.resize(size);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        host = new QStackedWidget(&window);
        layout->addWidget(host);
        app::Dimensions::setRoot(&window);
        notifier = std::make_unique<kit::ui::ToastNotifier>(&window);
        navigator = std::make_unique<kit::ui::Navigator>(container, host);
        context = std::make_unique<app::AppContext>(
            app::AppContext{container, *navigator, navigator->routes(), *notifier, hold});
        store = &container.put(std::make_unique<app::LocalStorageService>());
        container.put<app::HttpTransport>(std::make_unique<app::CurlTransport>());
        container.put(std::make_unique<app::UploadGate>());
        await(store->init());
        navigator->setPages(app::AppPages::routes(*context));
        navigator->addPage({app::AppPages::kHome,
                            [](kit::Container&) {
                                auto* screen = new QLabel(QStringLiteral("home"));
                                screen->setObjectName(QStringLiteral("testHome"));
                                return screen;
                            },
                            {}});
        window.show();
        QApplication::setActiveWindow(&window);
    }

    ~AppHarness() {
        navigator.reset();
        notifier.reset();
    }

    // Enters `route` as the only screen and gives its widget.
    QWidget* open(const QString& route) {
        navigator->replaceAll(route);
        QApplication::processEvents();
        return navigator->currentScreen();
    }

    template <typename T = QWidget> T* find(const QString& objectName) const {
        return window.findChild<T*>(objectName);
    }

    TempHome home;
    kit::Container container;
    kit::FrameHold hold;
    QWidget window;
    QStackedWidget* host = nullptr;
    std::unique_ptr<kit::ui::ToastNotifier> notifier;
    std::unique_ptr<kit::ui::Navigator> navigator;
    std::unique_ptr<app::AppContext> context;
    app::LocalStorageService* store = nullptr;
};

} // namespace testsupport
