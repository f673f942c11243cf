#pragma once

#include "kit/LifeGuard.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace kit {

// The state and operations of one screen. A controller is registered in the
// container by its route's registration set; registration runs `onInit`
// (which may wait) before the screen is first built, and discarding runs
// `onClose`.
//
// A controller tells its screen what to rebuild by naming refresh groups:
// `update({"user"})` rebuilds what listens to "user", `update()` rebuilds the
// whole screen.
//
// Operations that wait take `alive()` before each wait and return quietly
// when it has gone false afterwards: the controller was discarded meanwhile.
class Controller : public QObject {
    Q_OBJECT
public:
    Controller();
    ~Controller() override;

    virtual QCoro::Task<> onInit();
    virtual void onClose() {}

    void update(const QStringList& groups = {});

    // Starts an operation that nobody awaits, such as one a button started.
    // It runs on by itself as background work (kit::BackgroundWork) and its
    // frame is freed when it ends; an exception escaping it is written to
    // the debug log ("WRN: <what> failed: ..."), never lost. The operation
    // itself checks `alive()` after its waits.
    void launch(QCoro::Task<> task, const QString& what);

    LifeGuard::Token alive() const { return m_guard.token(); }
    bool isDiscarded() const { return m_guard.revoked(); }

    // `rebuild` runs on `update()` and on every update that names `group`,
    // for as long as `context` lives.
    QMetaObject::Connection onRefresh(QObject* context, const QString& group, std::function<void()> rebuild);
    // `rebuild` runs on `update()` only: the whole-screen refresh.
    QMetaObject::Connection onRefresh(QObject* context, std::function<void()> rebuild);

signals:
    void refreshed(const QStringList& groups);

private:
    friend class Container;
    // Starts onInit; a failure is written to the debug log.
    void startInit();
    void discard();

    LifeGuard m_guard;
};

} // namespace kit
