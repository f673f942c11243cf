#pragma once

#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QStackedWidget;
class QToolButton;

namespace kit::ui {
class RecordListModel;
class RecordListView;
} // namespace kit::ui

namespace app {

class CustomElevatedButton;
class SyncController;

// The screen of "/sync": the range with the "Sync to ZEL" button, and below
// it a busy indicator while the punches are classified, "No attendances
// found" for an empty list, or one row per classified punch with its In/Out
// switch. Rebuilt by the controller's "filtered-attendances" group; a
// switch moved by the administrator changes only that punch.
//
// Under the range, the days to check ("3 days to check"), a switch that
// narrows the list to them, and "Export CSV"; a row of a day to check is
// marked and reads with its reason appended.
//
// Keyboard: Tab goes Back, "Sync to ZEL", "Only days to check", "Export
// CSV", the list; the arrow keys move between rows and Space flips the
// current row's switch; Enter anywhere on the screen opens the confirmation;
// Escape and Alt+Left go back.
class SyncView : public QWidget {
    Q_OBJECT
public:
    explicit SyncView(SyncController& controller, std::function<void()> goBack = {},
                      QWidget* parent = nullptr);

    kit::ui::RecordListModel& model() { return *m_model; }

private:
    void rebuild();
    void refreshChecks();
    void refreshState();
    void chooseExportFile();
    QVariant rowData(int shownRow, int role) const;
    QString rowText(std::size_t row) const;

    SyncController& m_controller;
    QToolButton* m_back;
    QLabel* m_from;
    QLabel* m_to;
    CustomElevatedButton* m_syncToZel;
    QLabel* m_checks;
    QCheckBox* m_onlyChecks;
    CustomElevatedButton* m_export;
    QStackedWidget* m_body;
    QWidget* m_busy;
    QLabel* m_empty;
    kit::ui::RecordListView* m_list;
    bool m_listShown = false; // the list page has been shown once
    kit::ui::RecordListModel* m_model;
};

} // namespace app
