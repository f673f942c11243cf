#pragma once

#include "kit/ControllerRef.h"

#include <QDialog>

class QToolButton;

namespace app {

class CustomElevatedButton;
class CustomText;
class SyncController;

// "Sync to ZEL" with the red close icon, the question, a red Cancel and the
// dark blue Sync, which runs the upload and shows a busy indicator while it
// runs (rebuilt by the controller's "sync" group). Under the question, the
// earlier uploads that this one may send again are named with their
// outcomes, newest first. When the upload history cannot be read, that is
// said there instead, Sync is off and a button offers the repair. Cancel, the
// close icon and Escape stay usable during the upload: closing does not stop
// it. It reaches the controller only through a guard: once the sync route
// has left, its buttons do nothing.
class SyncConfirmDialog : public QDialog {
    Q_OBJECT
public:
    explicit SyncConfirmDialog(SyncController& controller, QWidget* parent = nullptr);

private:
    void rebuild();

    kit::ControllerRef<SyncController> m_controller;
    QToolButton* m_close;
    CustomText* m_previous;
    CustomElevatedButton* m_repair;
    CustomElevatedButton* m_cancel;
    CustomElevatedButton* m_sync;
};

} // namespace app
