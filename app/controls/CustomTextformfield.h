#pragma once

#include "kit/Observable.h"

#include <QLineEdit>
#include <functional>

namespace app {

// A read-only field that opens something (a date picker) when tapped: a white
// box with corners of `Dimensions::radius10`, 0.06 of the window's current
// height tall, showing the text model's text at `Dimensions::font16`, medium
// weight. A click, Space or Enter runs `onTap`; typing changes nothing.
class CustomTextformfield : public QLineEdit {
    Q_OBJECT
public:
    CustomTextformfield(kit::Observable<QString>& controller, std::function<void()> onTap,
                        QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> m_onTap;
};

} // namespace app
