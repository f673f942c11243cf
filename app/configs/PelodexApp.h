#pragma once

#include "app/configs/AppContext.h"
#include "kit/BackgroundWork.h"
#include "kit/Container.h"
#include "kit/FrameHold.h"
#include "kit/ui/Navigator.h"
#include "kit/ui/ToastNotifier.h"

#include <QStackedWidget>
#include <QStringList>
#include <QWidget>
#include <memory>

namespace app {

// The application object: title, light theme with Lato, United States
// English, the route table, the start-up registrations and the initial
// route. Everything the application registers or shows lives inside it.
class PelodexApp : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QStringList routeStack READ routeStack NOTIFY routeStackChanged)
    Q_PROPERTY(QStringList arguments READ arguments CONSTANT)
public:
    static inline const QString kTitle = QStringLiteral("Pelodex");
    static inline const QString kFontFamily = QStringLiteral("Lato");
    static inline const QString kInitialRoute = QStringLiteral("/splash");

    PelodexApp(std::unique_ptr<kit::FrameHold> frameHold, QStringList arguments, QWidget* parent = nullptr);
    ~PelodexApp() override;

    // Runs the start-up registrations and enters the initial route.
    void start();

    AppContext& context() { return *m_context; }
    kit::Container& container() { return m_container; }
    kit::ui::Navigator& navigator() { return *m_navigator; }
    kit::ui::ToastNotifier& notifier() { return *m_notifier; }
    kit::FrameHold& frameHold() { return *m_frameHold; }

    QStringList routeStack() const;
    QStringList arguments() const { return m_arguments; }

signals:
    void routeStackChanged(const QStringList& names);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyTheme();

    // Goes last of the members: the services and screens, going before it,
    // end their waits, and the code that waited resumes here and frees its
    // frames (the event loop may already have stopped).
    struct ResumeEndedWaits {
        ResumeEndedWaits() = default;
        ResumeEndedWaits(const ResumeEndedWaits&) = delete;
        ResumeEndedWaits& operator=(const ResumeEndedWaits&) = delete;
        ~ResumeEndedWaits() { kit::runQueuedResumptions(); }
    } m_resumeEndedWaits;
    kit::Container m_container;
    std::unique_ptr<kit::FrameHold> m_frameHold;
    QStringList m_arguments;
    QStackedWidget* m_screens;
    std::unique_ptr<kit::ui::ToastNotifier> m_notifier;
    std::unique_ptr<kit::ui::Navigator> m_navigator;
    std::unique_ptr<AppContext> m_context;
};

} // namespace app
