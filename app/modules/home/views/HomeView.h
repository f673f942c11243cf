#pragma once

#include "app/logic/DayRange.h"

#include <QWidget>
#include <optional>

class QListView;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QVBoxLayout;

namespace kit::ui {
class RecordListModel;
}

namespace app {

class HomeController;
class HomeViewDialogs;
class CustomElevatedButton;
class CustomText;
class CommonDropdownButtonSimplified;
class ReadProgressPanel;

// The screen of "/home": the top bar (title, connection icon, settings, log
// out), the tabs "Users" and "Attendances" with the Sync button while
// punches are filtered, the users with their links, and the filtered punches
// with the date and staff filter. Everything shown is read from the
// controller and rebuilt by its refresh groups; every control runs a
// controller operation. Long lists are models with uniform rows.
class HomeView : public QWidget {
    Q_OBJECT
public:
    // `dialogs`: the screen's dialogs, told which date field asks for a day;
    // without them the date fields take no typing.
    explicit HomeView(HomeController& controller, HomeViewDialogs* dialogs = nullptr,
                      QWidget* parent = nullptr);

    QTabBar* tabs() const { return m_tabs; }
    QListView* usersList() const { return m_usersList; }
    QListView* attendancesList() const { return m_attendancesList; }
    kit::ui::RecordListModel* usersModel() const { return m_usersModel; }
    kit::ui::RecordListModel* attendancesModel() const { return m_attendancesModel; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* buildTopBar();
    QWidget* buildUsersPage();
    QWidget* buildAttendancesPage();
    void refreshAll();
    void refreshConnection();
    void refreshUsers();
    void refreshAttendances();
    void refreshSyncState();
    void refreshProgress();
    void refreshPendingNote();
    void rebuildStaffFilter();
    void tabTapped(int index);

    HomeController& m_controller;
    HomeViewDialogs* m_dialogs;
    QToolButton* m_connection = nullptr;
    CustomText* m_connectionState = nullptr; // "Connecting to the terminal…" while it does
    QTabBar* m_tabs = nullptr;
    CustomElevatedButton* m_sync = nullptr;
    QStackedWidget* m_pages = nullptr;

    QStackedWidget* m_usersState = nullptr; // progress, empty text, list
    ReadProgressPanel* m_usersProgress = nullptr;
    CustomText* m_usersEmpty = nullptr;
    QListView* m_usersList = nullptr;
    CustomText* m_suggestionsNote = nullptr;
    CustomElevatedButton* m_linkSuggested = nullptr;
    kit::ui::RecordListModel* m_usersModel = nullptr;

    QVBoxLayout* m_staffFilterSlot = nullptr;
    CommonDropdownButtonSimplified* m_staffFilter = nullptr;
    QStackedWidget* m_attendancesState = nullptr;
    ReadProgressPanel* m_attendancesProgress = nullptr;
    CustomText* m_attendancesEmpty = nullptr;
    CustomText* m_pendingNote = nullptr;
    // "1,439 punches of 22 staff, 01-12-2026 – 31-12-2026" above the list.
    CustomText* m_headLine = nullptr;
    // On an empty list: "Show December 2026", the latest month with punches.
    CustomElevatedButton* m_showLatest = nullptr;
    std::optional<DayRange> m_latestMonth;
    // The table read when the terminal was disconnected: Sync waits for a
    // new read.
    const void* m_staleTable = nullptr;
    bool m_wasConnected = false;
    QListView* m_attendancesList = nullptr;
    kit::ui::RecordListModel* m_attendancesModel = nullptr;
    int m_clickedTab = -1;
};

} // namespace app
