#pragma once

#include "kit/ControllerRef.h"

#include <QDialog>
#include <optional>

class QVBoxLayout;

namespace app {

class HomeController;
class CommonDropdownButtonSimplified;
class CustomText;

// The Assign staff dialog for one terminal user: the title with a close icon,
// the staff picker (every staff member, those linked to another terminal
// user marked so, the controller's `assignStaffId` selected, rebuilt on
// "staff-select"), a line that says when the choice is suggested or linked
// elsewhere, and "Cancel" and "Assign". Enter assigns, Escape cancels.
class AssignStaffDialog : public QDialog {
    Q_OBJECT
public:
    // "Link Employee ID 25 (Ana Lopez) to…": the heading, from Assign Staff
    // and Change Staff alike.
    static QString titleFor(int uid, const std::optional<QString>& name);

    AssignStaffDialog(HomeController& controller, int uid, QWidget* parent = nullptr);

    int uid() const { return m_uid; }
    CommonDropdownButtonSimplified* picker() const { return m_picker; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildPicker();

    HomeController& m_controller;
    kit::ControllerRef<HomeController> m_guard; // presses reach the controller only through it
    int m_uid;
    QVBoxLayout* m_pickerSlot;
    CommonDropdownButtonSimplified* m_picker = nullptr;
    CustomText* m_suggestedMark = nullptr; // the choice: suggested, or linked elsewhere
};

} // namespace app
