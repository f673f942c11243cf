#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QToolButton;

namespace app {

class SettingController;
class CustomElevatedButton;

// The screen of "/setting": a title bar "Settings" with a back button (which
// stores nothing), the fields "IP Address" (twice as wide as) "Port", the
// check box "Uncheck to use UDP", "Work day starts at" with the choice
// "Check-in and check-out from", and "Save". Under each field a line says
// what is wrong with its text (also its accessible description); Save is
// off until all are right. Enter saves, unless a button has the focus,
// which Enter then presses, or a field is wrong, which then takes the focus.
class SettingView : public QWidget {
    Q_OBJECT
public:
    static inline const QString kAlternateText = QStringLiteral("Alternate In and Out");
    static inline const QString kTerminalText = QStringLiteral("The terminal's keys");

    explicit SettingView(SettingController& controller, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    SettingController& m_controller;
    QToolButton* m_back;
    QLineEdit* m_address;
    QLineEdit* m_port;
    QCheckBox* m_twentyFourHour = nullptr;
    QCheckBox* m_useTcp;
    QLineEdit* m_dayStart;
    QComboBox* m_inOutFrom;
    CustomElevatedButton* m_save;
    bool m_focused = false;
};

} // namespace app
