#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

namespace kit::ui {
class BusyIndicator;
}

namespace app {

class HomeController;
class CustomElevatedButton;

// What a list shows while the controller is busy: a spinner, and while the
// terminal is read, how far the read has come (a bar and a number when the
// terminal announced the table's size, the count so far otherwise) with a
// "Cancel" button that ends the read.
class ReadProgressPanel : public QWidget {
    Q_OBJECT
public:
    ReadProgressPanel(HomeController& controller, const QString& objectNamePrefix, QWidget* parent = nullptr);

    // Shows the controller's progress now.
    void refresh();

    QString statusText() const;

private:
    HomeController& m_controller;
    kit::ui::BusyIndicator* m_spinner;
    QProgressBar* m_bar;
    QLabel* m_status;
    CustomElevatedButton* m_cancel;
};

} // namespace app
