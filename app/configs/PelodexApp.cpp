#include "PelodexApp.h"

#include "app/configs/InitialBindings.h"
#include "app/routes/AppPages.h"
#include "app/utils/Dimensions.h"
#include "kit/ui/AccessibleRoles.h"

#include <QApplication>
#include <QEvent>
#include <QLocale>
#include <QStyle>
#include <QVBoxLayout>

namespace app {

PelodexApp::PelodexApp(std::unique_ptr<kit::FrameHold> frameHold, QStringList arguments, QWidget* parent)
    : QWidget(parent), m_frameHold(std::move(frameHold)), m_arguments(std::move(arguments)) {
    kit::ui::installAccessibleRoles();
    setObjectName(QStringLiteral("pelodexApp"));
    setWindowTitle(kTitle);
    applyTheme();
    Dimensions::setRoot(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_screens = new QStackedWidget(this);
    m_screens->setObjectName(QStringLiteral("screens"));
    layout->setSpacing(0);
    layout->addWidget(m_screens, 1);
    // Notifications take room below the screens instead of covering them.
    auto* notifications = new QWidget(this);
    notifications->setObjectName(QStringLiteral("notifications"));
    notifications->setContentsMargins(0, 8, 0, 8);
    notifications->hide();
    layout->addWidget(notifications);

    m_notifier = std::make_unique<kit::ui::ToastNotifier>(this, notifications);
    m_navigator = std::make_unique<kit::ui::Navigator>(m_container, m_screens);
    m_context = std::make_unique<AppContext>(
        AppContext{m_container, *m_navigator, m_navigator->routes(), *m_notifier, *m_frameHold});
    m_navigator->setPages(AppPages::routes(*m_context));
    connect(m_navigator.get(), &kit::ui::Navigator::stackChanged, this, &PelodexApp::routeStackChanged);
    if (parent) {
        window()->installEventFilter(this);
    }
}

// Closing the window cancels every open dialog first: the window goes with
// them, in one close.
bool PelodexApp::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && watched == window() && m_navigator) {
        m_navigator->closeAllDialogs();
    }
    return QWidget::eventFilter(watched, event);
}

PelodexApp::~PelodexApp() {
    // Screens and route registrations first, then the notifications; the
    // start-up registrations go with the container.
    m_navigator.reset();
    m_notifier.reset();
}

void PelodexApp::start() {
    InitialBindings(*m_context).dependencies();
    m_navigator->push(kInitialRoute);
}

QStringList PelodexApp::routeStack() const {
    return m_navigator->routes().names();
}

void PelodexApp::applyTheme() {
    // The light theme: the style's own light palette, whatever the desktop's
    // colour scheme, and Lato throughout.
    QPalette palette = style()->standardPalette();
    setPalette(palette);
    setAutoFillBackground(true);
    QFont font(kFontFamily);
    setFont(font);
    // Dialogs are windows of their own: they take the application's font.
    QApplication::setFont(font);
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    QLocale::setDefault(locale);
    setLocale(locale);
}

} // namespace app
