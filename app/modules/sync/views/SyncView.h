#pragma once

#include <QWidget>
#include <functional>
#include <optional>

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
// Every row reads its reason ("alternation", "terminal key", "changed by
// you", "added by hand") and, where it applies, that it is held back by its
// date, why its day is to check, or that its day was checked. Under the
// range, the line that says the terminal records no keys, when it does not.
//
// The current row's actions, "Add punch…", "Mark as checked" and "Include it
// anyway", are buttons beside the days to check, items of the row's context
// menu (right click, the Menu key or Shift+F10) and keys on the list
// (Ctrl+N, Ctrl+K, Ctrl+I); each is enabled only where it applies.
//
// Keyboard: Tab goes Back, "Export CSV", "Sync to ZEL", "Only days to
// check", the row actions, the list; the arrow keys move between rows and
// Space flips the current row's switch; Enter anywhere on the screen opens
// the confirmation; Escape and Alt+Left go back.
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
    // The current row of the list as an entry of the classified list.
    std::optional<std::size_t> currentLog() const;
    void refreshActions();
    void showRowMenu(const QPoint& at);
    void addPunch();
    void markChecked();
    void includeAnyway();

    SyncController& m_controller;
    QToolButton* m_back;
    QLabel* m_from;
    QLabel* m_to;
    CustomElevatedButton* m_syncToZel;
    QLabel* m_notice;
    QLabel* m_checks;
    CustomElevatedButton* m_addPunch;
    CustomElevatedButton* m_markChecked;
    CustomElevatedButton* m_include;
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
