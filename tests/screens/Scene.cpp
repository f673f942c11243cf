/*
 * Keeps the table of registered scenes and gives each scene a running application to drive and
 * photograph. launch() prepares a store on disk, builds a window around a new application and
 * waits for it to leave the splash screen; the waiting, finding and input methods then work on
 * that window and the dialogs over it. grab() composes the picture, saves it and hands over to
 * check(), which measures the texts of the widgets still on screen. Calls that need the
 * application raise SceneError before launch(), and finish() takes it down again. The count of
 * problems is not reset between launches, so it adds up over a whole run.
 */
#include "Scene.h"

#include "app/data/User.h"
#include "app/modules/home/controllers/HomeController.h"
#include "app/services/LocalStorageService.h"
#include "kit/FrameHold.h"
#include "tests/support/Await.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

namespace screens {

namespace {

// The table is a local static because registerScene() is called while the statics of other source
// files are initialised, in an order the language leaves open. It is built on first use, whichever
// file comes first.
std::vector<Scene>& table() {
    static std::vector<Scene> all;
    return all;
}

// Text is cut to 40 characters, and a widget that is neither label nor button gets an empty one.
// The three values go in through one arg() call, so a "%1" inside a label's text is not taken for
// a placeholder.
QString describe(const QWidget* widget) {
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        text = label->text();
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        text = button->text();
    }
    return QStringLiteral("%1 \"%2\" (%3)")
        .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(), text.left(40));
}

bool insideScrollArea(const QWidget* widget) {
    // The walk begins at the parent, so a scroll area standing on its own does not count as inside
    // itself and must still fit the window.
    for (const QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea*>(w)) {
            return true;
        }
    }
    return false;
}

// The room a widget gives its text: a push button's contents inside its
// border and padding (as its style sheet draws them, focused or not), any
// other widget's contents rectangle.
QRect textRoom(QWidget* widget, bool focused = false) {
    if (auto* push = qobject_cast<QPushButton*>(widget)) {
        QStyleOptionButton option;
        // initFrom() copies the button's present state, focus included. The flag added below lets
        // the style answer for a focused button without moving the real focus.
        option.initFrom(push);
        option.features = QStyleOptionButton::None;
        option.text = push->text();
        option.icon = push->icon();
        option.iconSize = push->iconSize();
        if (focused) {
            option.state |= QStyle::State_HasFocus;
        }
        return push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push);
    }
    return widget->contentsRect();
}

} // namespace

bool registerScene(Scene scene) {
    table().push_back(std::move(scene));
    // The value carries no news; it lets PELODEX_SCENE call this from the initialiser of a static.
    return true;
}

std::vector<Scene> scenes() {
    // A copy is sorted, so the table keeps its registration order. Scenes with equal numbers stay
    // in that order, while one registered late with 406 still runs before one with 410.
    auto all = table();
    std::stable_sort(all.begin(), all.end(),
                     [](const Scene& a, const Scene& b) { return a.order < b.order; });
    return all;
}

// Both helpers are held by reference and must outlive the context; main.cpp declares them before
// it. Nothing is started until launch().
SceneContext::SceneContext(testsupport::StandinProcess& standin, testsupport::SimProcess& sim, QDir output,
                           QSize window)
    : m_standin(standin), m_sim(sim), m_output(std::move(output)), m_physicalWindow(window) {}

SceneContext::~SceneContext() {
    finish();
}

app::PelodexApp& SceneContext::launch(bool signedIn) {
    // The application of an earlier launch is closed before its store files are removed and
    // written anew.
    finish();
    m_standin.reset();
    // A fresh store: the terminal is the simulator on loopback.
    for (const auto& name :
         {app::LocalStorageService::kFileName, app::LocalStorageService::kBackupFileName}) {
        // The backup goes too, so no value of an earlier scene stays on disk. A missing file is no
        // error here: remove() just returns false.
        QFile::remove(QDir(QDir::homePath() + QStringLiteral("/Documents")).filePath(name));
    }
    {
        // The inner block ends this service before the application is built, and the flush has
        // written the values by then.
        app::LocalStorageService store;
        testsupport::await(store.init());
        store.ipAddress(m_sim.host());
        store.port(QString::number(m_sim.tcpPort()));
        store.useTcp(true);
        if (signedIn) {
            store.user(app::User{"Demo Admin", "admin@demo.pelodex.test",
                                 "7|pelodex-screens-token-0123456789abcdef", "Demo Company"});
        }
        store.store()->flush();
    }

    // The window as the host makes it, in physical pixels.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Qt sizes widgets in logical pixels, so the physical size is divided by the screen's ratio:
    // 1920 × 1080 at 1.5 becomes 1280 × 720. Without a screen the sizes are taken as equal.
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;
    m_window = std::make_unique<QWidget>();
    m_window->setObjectName(QStringLiteral("screensWindow"));
    m_window->resize(qRound(m_physicalWindow.width() / ratio), qRound(m_physicalWindow.height() / ratio));
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto hold = std::make_unique<kit::FrameHold>();
    hold->hold();
    // The window is the parent and deletes the application; m_app only points at it.
    m_app = new app::PelodexApp(std::move(hold), {}, m_window.get());
    layout->addWidget(m_app);
    // The screens see the evening of the month's last day: the simulator's
    // punches reach to the end of the month, and none of them is later than
    // the read (which would hold it back as dated in the future).
    {
        const QDate today = QDate::currentDate();
        // From the first of this month, one month on and one day back: 15 February 2024 gives 1
        // February, 1 March, then 29 February. Month lengths and leap years need no table.
        const QDate last = QDate(today.year(), today.month(), 1).addMonths(1).addDays(-1);
        app::HomeController::Options options;
        options.clock = std::make_shared<kit::FixedClock>(QDateTime(last, QTime(23, 50)));
        m_app->container().put(std::make_unique<app::HomeController::Options>(std::move(options)));
    }
    // The clock above and this server address are both set before start(), so the application does
    // not begin without them.
    m_app->context().apiConfig =
        app::ApiConfig{m_standin.url(), std::chrono::seconds(20), m_standin.caCertificates()};
    m_window->show();
    m_app->start();
    waitFor([this] { return m_app->routeStack().size() > 1 || m_app->routeStack().value(0) != "/splash"; },
            QStringLiteral("the splash screen moves on"));
    settle();
    return *m_app;
}

app::PelodexApp& SceneContext::application() {
    if (!m_app) {
        throw SceneError("no application started");
    }
    return *m_app;
}

QWidget& SceneContext::window() {
    if (!m_window) {
        throw SceneError("no application started");
    }
    return *m_window;
}

void SceneContext::finish() {
    if (m_window) {
        m_window.reset();
        m_app = nullptr;
        QApplication::processEvents();
    }
}

void SceneContext::waitFor(const std::function<bool()>& done, const QString& what,
                           std::chrono::milliseconds limit) {
    // The condition is asked again and again while events are processed, so it should only look
    // and change nothing.
    if (!QTest::qWaitFor(done, static_cast<int>(limit.count()))) {
        throw SceneError(("timed out waiting until " + what).toStdString());
    }
}

void SceneContext::waitForRoute(const QString& route) {
    // The last entry of the stack is the route on top. On an empty stack the index is -1, for
    // which value() gives an empty string, so the wait simply goes on.
    waitFor([&] { return application().routeStack().value(application().routeStack().size() - 1) == route; },
            QStringLiteral("%1 is shown").arg(route));
    settle();
}

void SceneContext::settle(std::chrono::milliseconds time) {
    QTest::qWait(static_cast<int>(time.count()));
}

QWidget* SceneContext::find(const QString& name) const {
    if (!m_window) {
        return nullptr;
    }
    // The window's tree is searched before the other dialogs, and the first visible match wins
    // when a name occurs twice. Hidden widgets, such as those of a covered screen, are passed
    // over.
    QList<QWidget*> roots{m_window.get()};
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != m_window.get() && top->isVisible() && qobject_cast<QDialog*>(top)) {
            roots << top;
        }
    }
    for (QWidget* root : roots) {
        for (QWidget* widget : root->findChildren<QWidget*>()) {
            if (widget->isVisible() && (widget->objectName() == name || widget->accessibleName() == name)) {
                return widget;
            }
        }
    }
    return nullptr;
}

void SceneContext::click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    QApplication::processEvents();
}

// Real key events are sent because setText() would not emit textEdited. Selecting all and pressing
// Backspace empties the field first, so an empty text leaves it empty.
void SceneContext::type(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

void SceneContext::grab(const QString& name) {
    QWidget& root = window();
    // The pointer rests in a corner where it hovers over nothing.
    QTest::mouseMove(&root, QPoint(root.width() - 2, root.height() - 2));
    settle();
    // grab() renders the window and its child widgets, but not separate top-level windows, so the
    // dialogs are painted in afterwards.
    QPixmap picture = root.grab();
    QPainter painter(&picture);
    // The dialogs over the window, the topmost modal one (a question asked
    // from another dialog) drawn last.
    QList<QWidget*> dialogs;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != &root && top->isVisible() && qobject_cast<QDialog*>(top)) {
            dialogs << top;
        }
    }
    // topLevelWidgets() promises no stacking order, so the active modal widget is moved to the
    // end. With none active the pointer is null, nothing is removed and the list stays as it is.
    if (QWidget* topmost = QApplication::activeModalWidget(); dialogs.removeOne(topmost)) {
        dialogs << topmost;
    }
    for (QWidget* top : dialogs) {
        // A modal dialog over the window: dim the window, draw the dialog
        // where it stands.
        painter.fillRect(root.rect(), QColor(0, 0, 0, 90));
        // Both positions are on the screen; their difference is the place in the picture. A window
        // at (100, 50) and a dialog at (400, 200) give (300, 150).
        const QPoint at = top->geometry().topLeft() - root.geometry().topLeft();
        painter.drawPixmap(at, top->grab());
    }
    painter.end();
    const QString path = m_output.filePath(name + QStringLiteral(".png"));
    if (!picture.save(path)) {
        throw SceneError(("cannot write " + path).toStdString());
    }
    std::printf("wrote %s (%dx%d)\n", qPrintable(path), picture.width(), picture.height());
    // The picture is already saved, so it can be looked at when a problem is printed.
    check(name);
}

void SceneContext::check(const QString& name) {
    QWidget& root = window();
    QList<QWidget*> widgets = root.findChildren<QWidget*>();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != &root && top->isVisible() && qobject_cast<QDialog*>(top)) {
            widgets << top->findChildren<QWidget*>();
        }
    }
    // A problem is counted, not raised, so one run reports them all; main.cpp adds the count to
    // its failures.
    const auto problem = [&](const QWidget* widget, const QString& what) {
        std::fprintf(stderr, "%s: %s: %s\n", qPrintable(name), qPrintable(describe(widget)),
                     qPrintable(what));
        ++m_problems;
    };
    for (QWidget* widget : widgets) {
        if (!widget->isVisible() || widget->width() <= 0) {
            continue;
        }
        QString text;
        bool wraps = false;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            text = label->text();
            wraps = label->wordWrap();
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            const auto* tool = qobject_cast<QToolButton*>(widget);
            if (!tool || tool->toolButtonStyle() != Qt::ToolButtonIconOnly) {
                text = button->text(); // an icon-only button draws none
            }
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            // The placeholder is what an empty field draws, so it is measured in place of the
            // text.
            text = edit->text().isEmpty() ? edit->placeholderText() : edit->text();
        }
        if (text.isEmpty()) {
            continue;
        }
        // QFontInfo names the font really used after matching; the widget's own font would only
        // name the one asked for.
        const QFontInfo info(widget->font());
        if (info.family() != QStringLiteral("Lato")) {
            problem(widget, QStringLiteral("drawn in %1, not Lato").arg(info.family()));
        }
        const QFontMetrics metrics(widget->font());
        const QRect room = textRoom(widget);
        // One pixel of shortfall is allowed: a text 17 px high passes in 16 px and is reported in
        // 15 px.
        if (room.height() + 1 < metrics.height()) {
            problem(widget,
                    QStringLiteral("text %1 px high in %2 px").arg(metrics.height()).arg(room.height()));
        }
        // Wrapping labels break their lines and line edits scroll, so neither is measured for
        // width.
        if (!wraps && (qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget)) &&
            room.width() + 1 < metrics.horizontalAdvance(text)) {
            problem(widget, QStringLiteral("text %1 px wide in %2 px")
                                .arg(metrics.horizontalAdvance(text))
                                .arg(room.width()));
        }
        // The same with the keyboard on it: a focus ring must not take the
        // label's room.
        if (auto* push = qobject_cast<QPushButton*>(widget); push && !push->hasFocus()) {
            const QRect focused = textRoom(widget, /*focused=*/true);
            if (focused.width() + 1 < metrics.horizontalAdvance(text)) {
                problem(widget, QStringLiteral("text %1 px wide in %2 px when focused")
                                    .arg(metrics.horizontalAdvance(text))
                                    .arg(focused.width()));
            }
        }
        // A dialog's widgets have another window(), and mapTo() needs the root to be an ancestor.
        // Content of a scroll area may rightly lie beyond the edge.
        if (widget->window() == &root && !insideScrollArea(widget)) {
            const QRect inWindow(widget->mapTo(&root, QPoint(0, 0)), widget->size());
            if (!root.rect().contains(inWindow)) {
                problem(widget, QStringLiteral("reaches outside the window"));
            }
        }
    }
}

} // namespace screens
