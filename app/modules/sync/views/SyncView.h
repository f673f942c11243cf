#pragma once

#include <QWidget>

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
// Keyboard: Tab goes Back, "Sync to ZEL", the list; the arrow keys move
// between rows and Space flips the current row's switch; Enter anywhere on
// the screen opens the confirmation.
class SyncView : public QWidget {
    Q_OBJECT
public:
    explicit SyncView(SyncController& controller, std::function<void()> goBack = {},
                      QWidget* parent = nullptr);

    kit::ui::RecordListModel& model() { return *m_model; }

private:
    void rebuild();
    QVariant rowData(int row, int role) const;
    QString rowText(int row) const;

    SyncController& m_controller;
    QToolButton* m_back;
    QLabel* m_from;
    QLabel* m_to;
    CustomElevatedButton* m_syncToZel;
    QStackedWidget* m_body;
    QWidget* m_busy;
    QLabel* m_empty;
    kit::ui::RecordListView* m_list;
    kit::ui::RecordListModel* m_model;
};

} // namespace app
