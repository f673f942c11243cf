/*
 * Builds the sign-in screen as two equal halves and wires it to the login controller. The two
 * fields are made from the controller's email and password values, so the view passes no text when
 * it starts a sign-in from the button or the Enter key. State comes back by two ways: the "pass"
 * refresh group redraws the lock and the hiding of the password, and the busy value drives the
 * button. The card has a fixed size, which is computed again on every resize, while fonts, gaps
 * and the button's height are set once in the constructor.
 */
#include "LoginView.h"

#include "app/controls/AppStyle.h"
#include "app/controls/CustomElevatedButton.h"
#include "app/controls/CustomText.h"
#include "app/controls/LoginTextFormField.h"
#include "app/modules/login/controllers/LoginController.h"
#include "app/utils/Dimensions.h"
#include "kit/ui/Icons.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMath>

namespace app {

namespace {

constexpr double kCardHeight = 0.7;    // of the window
constexpr double kButtonHeight = 0.07; // of the window
const QColor kPanelBackground(0xF2, 0xF4, 0xF8);
const QColor kIconColor(0x5F, 0x66, 0x73);

// Draws the shape centred in a square 10 pixels larger than itself, so a 24 pixel icon sits in a
// 34 pixel label. The email field and the password field thereby start their texts at the same
// distance.
QLabel* icon(kit::ui::IconShape shape, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(kit::ui::makeIcon(shape, kIconColor, size).pixmap(size, size));
    label->setFixedSize(size + 10, size + 10); // as wide as the password's lock button
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

LoginView::LoginView(LoginController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setObjectName(QStringLiteral("loginView"));
    const QSizeF window = Dimensions::currentWindowSize();

    auto* halves = new QHBoxLayout(this);
    halves->setContentsMargins(0, 0, 0, 0);
    halves->setSpacing(0);

    // Left half: the greeting on the application's dark blue.
    auto* greeting = new QFrame(this);
    greeting->setObjectName(QStringLiteral("loginGreeting"));
    greeting->setAttribute(Qt::WA_StyledBackground);
    // The selector names this one frame. CustomText is a QLabel and so also a QFrame, and a plain
    // QFrame rule would paint the gradient behind each text as well.
    greeting->setStyleSheet(
        QStringLiteral("QFrame#loginGreeting { background: qlineargradient(x1:0, y1:0, x2:1, "
                       "y2:1, stop:0 #2f4a82, stop:1 %1); }")
            .arg(AppStyle::kDarkBlue.name()));
    auto* greetingColumn = new QVBoxLayout(greeting);
    greetingColumn->setSpacing(qRound(Dimensions::height10() / 2));
    // Equal stretches above and below hold the two lines in the vertical middle.
    greetingColumn->addStretch(1);
    auto* welcome = new CustomText(
        QStringLiteral("Welcome To"),
        {.color = QColor(0xDD, 0xE4, 0xF2), .fontSize = Dimensions::font20() + 4, .fontWeight = 400},
        greeting);
    welcome->setObjectName(QStringLiteral("welcomeText"));
    welcome->setAlignment(Qt::AlignCenter);
    auto* title = new CustomText(
        QStringLiteral("Pelodex"),
        {.color = QColor(Qt::white), .fontSize = Dimensions::font26() * 2, .fontWeight = 700}, greeting);
    title->setObjectName(QStringLiteral("titleText"));
    title->setAlignment(Qt::AlignCenter);
    greetingColumn->addWidget(welcome);
    greetingColumn->addWidget(title);
    greetingColumn->addStretch(1);
    // The same stretch factor as the right side's, which keeps the halves equally wide.
    halves->addWidget(greeting, 1);

    // Right half: the card, centred.
    auto* side = new QFrame(this);
    side->setObjectName(QStringLiteral("loginSide"));
    side->setAttribute(Qt::WA_StyledBackground);
    side->setStyleSheet(QStringLiteral("QFrame#loginSide { background: %1; }").arg(kPanelBackground.name()));
    auto* sideColumn = new QVBoxLayout(side);
    sideColumn->setContentsMargins(0, 0, 0, 0);
    m_card = new QFrame(side);
    m_card->setObjectName(QStringLiteral("loginCard"));
    m_card->setAttribute(Qt::WA_StyledBackground);
    m_card->setStyleSheet(QStringLiteral("QFrame#loginCard { background: white; border-radius: %1px; }")
                              .arg(qRound(Dimensions::radius20())));
    // The card takes ownership of the effect. The colour's alpha of 40 out of 255 keeps the shadow
    // faint.
    auto* shadow = new QGraphicsDropShadowEffect(m_card);
    shadow->setBlurRadius(28);
    shadow->setOffset(0, 6);
    shadow->setColor(QColor(0x1B, 0x2A, 0x4A, 40));
    m_card->setGraphicsEffect(shadow);
    // Aligned rather than stretched: the card keeps the size given by layoutCard() and the space
    // left is split around it.
    sideColumn->addWidget(m_card, 0, Qt::AlignCenter);
    halves->addWidget(side, 1);

    auto* card = new QVBoxLayout(m_card);
    // The scaled sizes have lower bounds, so a small window cannot squeeze the padding, gaps and
    // icons to nothing.
    const int padding = std::max(16, qRound(Dimensions::width20() / 2));
    card->setContentsMargins(padding, padding, padding, padding);
    card->setSpacing(0);
    const int labelGap = std::max(4, qRound(Dimensions::height10() * 0.8));
    const int fieldGap = std::max(10, qRound(Dimensions::height20() / 2));
    const double labelSize = Dimensions::font16() + 1;
    const int iconSize = std::max(18, qRound(Dimensions::iconSize24()));

    card->addStretch(1);
    auto* emailLabel = new CustomText(QStringLiteral("Email"), {.fontSize = labelSize}, m_card);
    card->addWidget(emailLabel);
    card->addSpacing(labelGap);
    // The second argument says whether the text is obscured; the password field passes the
    // controller's state there.
    m_email = new LoginTextFormField(controller.email, false,
                                     icon(kit::ui::IconShape::Mail, iconSize, nullptr), m_card);
    m_email->lineEdit()->setObjectName(QStringLiteral("emailField"));
    m_email->lineEdit()->setAccessibleName(QStringLiteral("Email"));
    // The buddy ties the label to its input, which assistive technology uses to relate the two.
    emailLabel->setBuddy(m_email->lineEdit());
    card->addWidget(m_email);
    card->addSpacing(fieldGap);

    auto* passwordLabel = new CustomText(QStringLiteral("Password"), {.fontSize = labelSize}, m_card);
    card->addWidget(passwordLabel);
    card->addSpacing(labelGap);
    // Made without a parent because it is handed to the password field as its icon below. Its
    // picture and its names are set by showPasswordState().
    m_lock = new QToolButton;
    m_lock->setObjectName(QStringLiteral("passwordToggle"));
    m_lock->setCursor(Qt::PointingHandCursor);
    // A tool button takes the focus by Tab alone unless told otherwise; this lets a click focus it
    // too.
    m_lock->setFocusPolicy(Qt::StrongFocus);
    m_lock->setIconSize(QSize(iconSize, iconSize));
    m_lock->setFixedSize(iconSize + 10, iconSize + 10);
    // The border is there from the start but transparent, so focus changes only its colour and the
    // icon does not shift. A radius of half the side makes a circle: icon size 24 gives side 34
    // and radius 17.
    m_lock->setStyleSheet(QStringLiteral("QToolButton { border: 2px solid transparent; border-radius: %1px;"
                                         " background: transparent; }"
                                         "QToolButton:hover { background: #e8ebf2; }"
                                         "QToolButton:focus { border-color: %2; }")
                              .arg((iconSize + 10) / 2)
                              .arg(AppStyle::kDarkBlue.name()));
    m_password = new LoginTextFormField(controller.password, controller.passwordHidden(), m_lock, m_card);
    m_password->lineEdit()->setObjectName(QStringLiteral("passwordField"));
    m_password->lineEdit()->setAccessibleName(QStringLiteral("Password"));
    passwordLabel->setBuddy(m_password->lineEdit());
    card->addWidget(m_password);
    card->addSpacing(fieldGap + labelGap * 2);

    m_login = new CustomElevatedButton(
        QStringLiteral("Login"),
        {.size = QSize(0, qRound(kButtonHeight * window.height())),
         .fontSize = Dimensions::font16() + 2,
         .fontWeight = 700},
        [this] { m_controller.startLogin(); }, m_card);
    m_login->setObjectName(QStringLiteral("loginButton"));
    // 7 % of the window's height as it was when the view was built, 63 for a window 900 high.
    m_login->setFixedHeight(qRound(kButtonHeight * window.height()));
    card->addWidget(m_login);
    card->addStretch(1);

    connect(m_lock, &QToolButton::clicked, this, [this] { m_controller.showPassword(); });
    // Enter and the button share one entry point, which ignores the call while a sign-in runs, so
    // repeated presses start no second one.
    connect(m_email->lineEdit(), &QLineEdit::returnPressed, this, [this] { m_controller.startLogin(); });
    connect(m_password->lineEdit(), &QLineEdit::returnPressed, this, [this] { m_controller.startLogin(); });
    controller.onRefresh(this, LoginController::kPassGroup, [this] { showPasswordState(); });
    controller.busy.listen(this, [this](bool busy) { m_login->setBusy(busy); });
    // Set once by hand, so the button is right even when the view is built while a sign-in is
    // already running.
    m_login->setBusy(controller.busy());
    // Gives the lock its first icon, tool tip and accessible name, which nothing above has set.
    showPasswordState();

    // The show-password button sits inside the password field, before its
    // text; Tab reaches it right after the field, so that e-mail, Tab,
    // password types into the field (a space typed on the button would show
    // the password).
    setTabOrder(m_email->lineEdit(), m_password->lineEdit());
    setTabOrder(m_password->lineEdit(), m_lock);
    setTabOrder(m_lock, m_login);
    layoutCard();
}

// The icon shows the present state, the name and tool tip what a click will do: a hidden password
// has a closed lock called "Show password".
void LoginView::showPasswordState() {
    const bool hidden = m_controller.passwordHidden();
    m_password->setObscureText(hidden);
    m_lock->setIcon(kit::ui::makeIcon(hidden ? kit::ui::IconShape::LockClosed : kit::ui::IconShape::LockOpen,
                                      kIconColor, 24));
    const QString action = hidden ? QStringLiteral("Show password") : QStringLiteral("Hide password");
    m_lock->setAccessibleName(action);
    m_lock->setToolTip(action);
}

// Sizes the card from the window, or from this widget while the window's size is still unknown
// (zero). The width is 80 % of one half but at most 480: a window 1000 by 800 gives 400 by 560,
// and one 1280 wide would reach 512 and is held at 480.
void LoginView::layoutCard() {
    const QSizeF window = Dimensions::currentWindowSize();
    const double height = window.height() > 0 ? window.height() : this->height();
    const double half = (window.width() > 0 ? window.width() : this->width()) / 2;
    m_card->setFixedSize(qRound(std::min(half * 0.8, 480.0)), qRound(kCardHeight * height));
}

void LoginView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutCard();
}

void LoginView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events come again whenever the view reappears; the flag limits this to the first, so
    // the focus is not pulled away from where the user left it.
    if (!m_focused) {
        m_focused = true;
        m_email->lineEdit()->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace app
