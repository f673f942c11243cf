#pragma once

#include "kit/ControllerRef.h"

#include <QDate>
#include <QDialog>
#include <cstdint>

class QRadioButton;
class QTimeEdit;
class QToolButton;

namespace app {

class CustomElevatedButton;
class CustomText;
class SyncController;

// "Add punch…" for one staff member's work day: the time and In or Out, then
// Add, which keeps the punch (marked "added by hand") and classifies the
// list again, or Cancel. The dialog closes once the punch is kept and stays
// open, with the reason said, when it cannot be. It reaches the controller
// only through a guard: once the sync route has left, Add does nothing.
class AddPunchDialog : public QDialog {
    Q_OBJECT
public:
    AddPunchDialog(SyncController& controller, std::size_t row, QWidget* parent = nullptr);

private:
    void add();

    kit::ControllerRef<SyncController> m_controller;
    std::int64_t m_employeeId = 0;
    QDate m_workDay;
    QToolButton* m_close;
    QTimeEdit* m_time;
    QRadioButton* m_in;
    QRadioButton* m_out;
    CustomElevatedButton* m_cancel;
    CustomElevatedButton* m_add;
};

} // namespace app
