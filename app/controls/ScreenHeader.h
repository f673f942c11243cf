#pragma once

#include <QFrame>

class QHBoxLayout;
class QToolButton;

namespace app {

class CustomText;

// The one header of every screen: a white bar with a thin line under it,
// the screen's title in dark blue and bold, a Back button before it when
// the screen has one, and room at its end for the screen's own buttons
// (`row()`). Its side margins are the page margin (AppStyle::pageMargin),
// as are the screens' bodies, so titles and content start at one line.
class ScreenHeader : public QFrame {
    Q_OBJECT
public:
    ScreenHeader(const QString& title, bool withBack, QWidget* parent = nullptr);

    // Null without a Back button.
    QToolButton* backButton() const { return m_back; }
    CustomText* title() const { return m_title; }
    // The title row: the screen adds its buttons at the end.
    QHBoxLayout* row() const { return m_row; }

private:
    QToolButton* m_back = nullptr;
    CustomText* m_title = nullptr;
    QHBoxLayout* m_row = nullptr;
};

} // namespace app
