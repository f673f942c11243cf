#pragma once

#include "kit/ControllerRef.h"

#include <QDialog>

class QToolButton;

namespace app {

class CustomElevatedButton;
class CustomText;
class SyncController;

// "Sync to ZEL" with the close icon, the question that says what goes
// ("Upload 1,439 punches of 22 staff for 01-12-2026 – 31-12-2026?"), Cancel
// and the dark blue Sync, which runs the upload and shows a busy indicator
// while it runs (rebuilt by the controller's "sync" group). Under the
// question, the days still to check and the earlier uploads that this one
// may send again, newest first; while any of them is there (or the earlier
// uploads are still being read), Cancel is the default, not Sync. When the upload history cannot be read,
// that is said there instead, Sync is off and a button offers the repair. Cancel, the close icon and Escape
// stay usable during the upload: closing does not stop it. It reaches the controller only through a guard:
// once the sync route has left, its buttons do nothing.
class SyncConfirmDialog : public QDialog {
    Q_OBJECT
public:
    explicit SyncConfirmDialog(SyncController& controller, QWidget* parent = nullptr);

private:
    void rebuild();

    kit::ControllerRef<SyncController> m_controller;
    QToolButton* m_close;
    CustomText* m_question;
    CustomText* m_previous;
    CustomElevatedButton* m_repair;
    CustomElevatedButton* m_cancel;
    CustomElevatedButton* m_sync;
};

} // namespace app
