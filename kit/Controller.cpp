#include "Controller.h"

#include "kit/BackgroundWork.h"
#include "kit/DebugLog.h"

#include <exception>

namespace kit {

Controller::Controller() = default;

Controller::~Controller() = default;

QCoro::Task<> Controller::onInit() {
    co_return;
}

void Controller::update(const QStringList& groups) {
    emit refreshed(groups);
}

QMetaObject::Connection Controller::onRefresh(QObject* context, const QString& group,
                                              std::function<void()> rebuild) {
    return connect(this, &Controller::refreshed, context, [group, rebuild](const QStringList& groups) {
        if (groups.isEmpty() || groups.contains(group)) {
            rebuild();
        }
    });
}

QMetaObject::Connection Controller::onRefresh(QObject* context, std::function<void()> rebuild) {
    return connect(this, &Controller::refreshed, context, [rebuild](const QStringList& groups) {
        if (groups.isEmpty()) {
            rebuild();
        }
    });
}

namespace {

// Runs onInit to its end. Touches nothing of the controller after the first
// wait, so the controller may be discarded while onInit waits.
QCoro::Task<> runInit(QCoro::Task<> init, QString name) {
    const BackgroundWork work;
    try {
        co_await std::move(init);
    } catch (const std::exception& e) {
        debugLog(QStringLiteral("%1.onInit failed: %2").arg(name, QString::fromUtf8(e.what())));
    } catch (...) {
        debugLog(QStringLiteral("%1.onInit failed").arg(name));
    }
}

// Runs a launched operation to its end; touches no controller.
QCoro::Task<> runLaunched(QCoro::Task<> task, QString what) {
    const BackgroundWork work;
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        debugLog(QStringLiteral("WRN: %1 failed: %2").arg(what, QString::fromUtf8(e.what())));
    } catch (...) {
        debugLog(QStringLiteral("WRN: %1 failed: unknown error").arg(what));
    }
}

} // namespace

void Controller::launch(QCoro::Task<> task, const QString& what) {
    runLaunched(std::move(task), what); // runs on by itself; freed when it ends
}

void Controller::startInit() {
    QString name = QString::fromLatin1(metaObject()->className());
    QCoro::Task<> init;
    try {
        init = onInit();
    } catch (const std::exception& e) {
        debugLog(QStringLiteral("%1.onInit failed: %2").arg(name, QString::fromUtf8(e.what())));
        return;
    }
    runInit(std::move(init), std::move(name)); // runs on by itself
}

void Controller::discard() {
    m_guard.revoke();
}

} // namespace kit
