/*
 * Builds the settings form in code and ties it to its controller. The three text fields are bound
 * to the controller's observables, while the check boxes and the drop-down list push their values
 * through setters. Any change to one of the three texts runs showFaults, which asks the controller
 * again for the fault of each field and whether Save may be pressed. The view itself stores
 * nothing: both the Save button and Enter end in the controller's save, and the ways back end in
 * its back.
 */
#include "SettingView.h"

#include "app/controls/AppStyle.h"
#include "app/controls/CustomElevatedButton.h"
#include "app/controls/CustomText.h"
#include "app/controls/ScreenHeader.h"
#include "app/controls/TextBinding.h"
#include "app/modules/setting/controllers/SettingController.h"
#include "app/utils/Dimensions.h"
#include "kit/ui/Icons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMath>

namespace app {

namespace {

constexpr int kContentWidth = 720;

// A drop-down list drawn as the fields are: outlined, with the shared
// chevron at its right end.
class OutlinedComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent* event) override {
        // The base class paints first, so the chevron lands on top of the finished box. The style
        // sheet set on this list switches off the arrow of the style, which would otherwise show
        // as well.
        QComboBox::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal side = std::min<qreal>(18, height() * 0.5);
        // The chevron is a square of at most 18 pixels, 10 pixels from the right edge and centred
        // vertically. In a box 200 wide and 40 high the side is min(18, 20) = 18, at x = 172 and y
        // = 11; at a height of 30 the side shrinks to 15.
        const QRectF box(width() - side - 10, (height() - side) / 2, side, side);
        kit::ui::paintIcon(painter, box, kit::ui::IconShape::ArrowDown, QColor(0x55, 0x5B, 0x66));
    }
};

// A labelled, outlined field: the label above, the field, and below it a
// line that says what is wrong with the text (empty while it is right; its
// room is kept, so nothing moves when it shows).
struct LabelledField {
    // Both pointers only refer to widgets that their parent widget owns, so the struct can be
    // copied freely, as the showFaults lambda in the constructor does.
    QLineEdit* field;
    CustomText* fault;
};

// Stacks label, field and fault line in a column and adds it to `into`, where `stretch` sets its
// share of the width. It returns only the two widgets that change later. The object name also
// names the fault line: "portField" gives "portFieldFault".
LabelledField labelledField(const QString& label, const QString& objectName, kit::Observable<QString>& model,
                            QBoxLayout* into, int stretch, QWidget* parent) {
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    auto* caption = new CustomText(label, {.fontSize = Dimensions::font14() + 1}, parent);
    auto* field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setAccessibleName(label);
    field->setFont(AppStyle::font(Dimensions::font16() + 1, 400));
    // The height follows the window but does not fall below 36 pixels: a window 800 high gives 48,
    // one 500 high would give 30 and so gets 36.
    field->setMinimumHeight(std::max(36, qRound(0.06 * Dimensions::currentWindowSize().height())));
    // Border and padding add up to 11 pixels in each state (1 + 10 or 2 + 9), so the text does not
    // shift when the border thickens. The fault rule has the same specificity as the focus rule
    // and wins by coming last, so a wrong field stays red while it has the focus.
    field->setStyleSheet(QStringLiteral("QLineEdit { background: white; border: 1px solid #b9bec8;"
                                        " border-radius: 6px; padding: 0 10px; color: black; }"
                                        "QLineEdit:focus { border: 2px solid %1; padding: 0 9px; }"
                                        "QLineEdit[fault=\"true\"] { border: 2px solid %2; padding: 0 9px; }")
                             .arg(AppStyle::kDarkBlue.name(), AppStyle::kRed.name()));
    caption->setBuddy(field);
    bindText(field, model);
    auto* fault = new CustomText(
        QString(), {.color = AppStyle::kRed, .fontSize = Dimensions::font14() + 1, .fontWeight = 500},
        parent);
    fault->setObjectName(objectName + QStringLiteral("Fault"));
    fault->setWordWrap(true);
    fault->setMinimumHeight(fault->fontMetrics().lineSpacing());
    column->addWidget(caption);
    column->addWidget(field);
    column->addWidget(fault);
    into->addLayout(column, stretch);
    return {field, fault};
}

// Shows `text` under the field and gives it to the field as its accessible
// description, so that a screen reader says it with the field.
void showFault(const LabelledField& shown, const QString& text) {
    // showFaults calls this for all three fields at each change of one of them. Leaving early on
    // an unchanged text spares the others a new polish of their style.
    if (shown.fault->text() == text) {
        return;
    }
    shown.fault->setText(text);
    shown.field->setAccessibleDescription(text);
    // The style sheet selects on this dynamic property: a non-empty fault text turns it to true,
    // which the selector compares as the text "true".
    shown.field->setProperty("fault", !text.isEmpty());
    // Qt does not look at property selectors again when a property changes. Without this unpolish
    // and polish the border would keep its former colour.
    shown.field->style()->unpolish(shown.field);
    shown.field->style()->polish(shown.field);
}

} // namespace

// Puts the widgets together from top to bottom, then makes the remaining connections, fills in the
// faults and sets the tab order. Each check box and the drop-down list gets its starting value
// before its signal is connected, so that loading the form does not call the controller's setters.
SettingView::SettingView(SettingController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setObjectName(QStringLiteral("settingView"));
    // A plain child widget does not paint its own background; only with this flag does the Window
    // colour set below show.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0xF4, 0xF6, 0xFA));
    setPalette(palette);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    // Title bar, as every screen's.
    auto* bar = new ScreenHeader(QStringLiteral("Settings"), true, this);
    m_back = bar->backButton();
    m_back->setObjectName(QStringLiteral("settingBackButton"));
    bar->title()->setObjectName(QStringLiteral("settingTitle"));
    page->addWidget(bar);

    // The form, in a column of readable width, at the page margin.
    auto* body = new QHBoxLayout;
    const int margin = AppStyle::pageMargin();
    body->setContentsMargins(margin, 32, margin, 24);
    auto* form = new QWidget(this);
    // With the minimum set below, the form stays between 576 (720 * 4 / 5) and 720 pixels wide.
    form->setMaximumWidth(kContentWidth);
    // Room for two fields side by side with their faults under them.
    form->setMinimumWidth(kContentWidth * 4 / 5);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);

    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    const LabelledField address = labelledField(
        QStringLiteral("IP Address"), QStringLiteral("ipAddressField"), controller.ipAddress, row, 2, form);
    const LabelledField port =
        labelledField(QStringLiteral("Port"), QStringLiteral("portField"), controller.port, row, 1, form);
    row->setAlignment(Qt::AlignTop);
    m_address = address.field;
    m_port = port.field;
    column->addLayout(row);

    m_useTcp = new QCheckBox(QStringLiteral("Uncheck to use UDP"), form);
    m_useTcp->setObjectName(QStringLiteral("useTcpCheckBox"));
    m_useTcp->setAccessibleName(QStringLiteral("Uncheck to use UDP"));
    // The label only tells what clearing the box does, so the description adds what the checked
    // box stands for.
    m_useTcp->setAccessibleDescription(QStringLiteral("Use TCP"));
    m_useTcp->setFont(AppStyle::font(Dimensions::font16(), 500));
    const int box = std::max(16, qRound(Dimensions::font16() * 1.2));
    m_useTcp->setStyleSheet(
        QStringLiteral("QCheckBox { spacing: 10px; } QCheckBox::indicator { width: %1px; height: %1px; }")
            .arg(box));
    m_useTcp->setChecked(controller.useTcp());
    column->addWidget(m_useTcp, 0, Qt::AlignLeft);

    // Offered where this computer writes times on the 24-hour clock.
    m_twentyFourHour = new QCheckBox(QStringLiteral("Show times on the 24-hour clock (21:05)"), form);
    m_twentyFourHour->setObjectName(QStringLiteral("time24HourCheckBox"));
    m_twentyFourHour->setAccessibleName(m_twentyFourHour->text());
    m_twentyFourHour->setFont(m_useTcp->font());
    m_twentyFourHour->setStyleSheet(m_useTcp->styleSheet());
    m_twentyFourHour->setChecked(controller.twentyFourHourClock());
    // The box is hidden rather than left out, so the pointer stays valid for the tab order and for
    // keyPressEvent. A hidden widget takes no room in the layout and is passed over by Tab.
    m_twentyFourHour->setVisible(controller.offersTwentyFourHourClock());
    connect(m_twentyFourHour, &QCheckBox::toggled, this,
            [this](bool checked) { m_controller.setTwentyFourHourClock(checked); });
    column->addWidget(m_twentyFourHour, 0, Qt::AlignLeft);

    // How punches are classified: when the work day starts, and where
    // check-in and check-out come from.
    auto* classification = new QHBoxLayout;
    classification->setSpacing(16);
    const LabelledField dayStart =
        labelledField(QStringLiteral("Work day starts at"), QStringLiteral("dayStartField"),
                      controller.dayStart, classification, 1, form);
    m_dayStart = dayStart.field;
    m_dayStart->setPlaceholderText(QStringLiteral("HH:MM"));
    {
        auto* inOutColumn = new QVBoxLayout;
        inOutColumn->setSpacing(6);
        const QString label = QStringLiteral("Check-in and check-out from");
        auto* caption = new CustomText(label, {.fontSize = Dimensions::font14() + 1}, form);
        m_inOutFrom = new OutlinedComboBox(form);
        m_inOutFrom->setObjectName(QStringLiteral("inOutFromField"));
        m_inOutFrom->setAccessibleName(label);
        // Font and minimum height are taken from the day start field beside it, which therefore
        // has to be built first; the two then line up.
        m_inOutFrom->setFont(m_dayStart->font());
        m_inOutFrom->setMinimumHeight(m_dayStart->minimumHeight());
        m_inOutFrom->setStyleSheet(QStringLiteral("QComboBox { background: white; border: 1px solid #b9bec8;"
                                                  " border-radius: 6px; padding: 0 10px; color: black; }"
                                                  "QComboBox:focus { border: 2px solid %1; padding: 0 9px; }"
                                                  "QComboBox::drop-down { border: none; width: 32px; }"
                                                  "QComboBox::down-arrow { image: none; }"
                                                  "QComboBox QAbstractItemView { background: white;"
                                                  " color: black; selection-background-color: %1;"
                                                  " selection-color: white; }")
                                       .arg(AppStyle::kDarkBlue.name()));
        // The order of the two items matters: the tool tips, the starting index and the change
        // handler all work by index, with 0 for Alternate and 1 for Terminal. A new item has to be
        // added in all of these places.
        m_inOutFrom->addItem(kAlternateText, QVariant::fromValue(static_cast<int>(InOutFrom::Alternate)));
        m_inOutFrom->addItem(kTerminalText, QVariant::fromValue(static_cast<int>(InOutFrom::Terminal)));
        m_inOutFrom->setItemData(0, QStringLiteral("In, out, in, out per staff member and work day"),
                                 Qt::ToolTipRole);
        m_inOutFrom->setItemData(1, QStringLiteral("The key each staff member pressed on the terminal"),
                                 Qt::ToolTipRole);
        m_inOutFrom->setCurrentIndex(controller.inOutFrom() == InOutFrom::Terminal ? 1 : 0);
        caption->setBuddy(m_inOutFrom);
        inOutColumn->addWidget(caption);
        inOutColumn->addWidget(m_inOutFrom);
        inOutColumn->addStretch(1);
        classification->addLayout(inOutColumn, 1);
        connect(m_inOutFrom, &QComboBox::currentIndexChanged, this, [this](int index) {
            m_controller.setInOutFrom(index == 1 ? InOutFrom::Terminal : InOutFrom::Alternate);
        });
    }
    classification->setAlignment(Qt::AlignTop);
    column->addLayout(classification);

    m_save = new CustomElevatedButton(
        QStringLiteral("Save"),
        {.size = QSize(160, std::max(40, qRound(0.06 * Dimensions::currentWindowSize().height()))),
         .fontSize = Dimensions::font20()},
        [this] { m_controller.save(); }, form);
    m_save->setObjectName(QStringLiteral("saveButton"));
    column->addWidget(m_save, 0, Qt::AlignLeft);
    column->addStretch(1);

    body->addWidget(form, 100, Qt::AlignLeft);
    body->addStretch(1);
    page->addLayout(body, 1);

    connect(m_back, &QToolButton::clicked, this, [this] { m_controller.back(); });
    // Escape and Alt+Left go back, as the Back button does.
    for (const QKeySequence& key : {QKeySequence(QKeySequence::Back), QKeySequence(Qt::Key_Escape)}) {
        auto* backKey = new QShortcut(key, this);
        // The shortcut fires only while the focus is in this view or a child of it, so other
        // screens in the same window keep Escape for themselves.
        backKey->setContext(Qt::WidgetWithChildrenShortcut);
        connect(backKey, &QShortcut::activated, this, [this] { m_controller.back(); });
    }
    connect(m_useTcp, &QCheckBox::toggled, this, [this](bool checked) { m_controller.setUseTcp(checked); });
    // Carries a change of transport made in the controller back to the check box. The comparison
    // ends the round trip: a click calls setUseTcp, the refresh that follows finds both equal and
    // sets nothing.
    controller.onRefresh(this, [this] {
        if (m_useTcp->isChecked() != m_controller.useTcp()) {
            m_useTcp->setChecked(m_controller.useTcp());
        }
    });
    // Each field says what is wrong with it as it is typed; Save stores only
    // right values.
    const auto showFaults = [this, address, port, dayStart] {
        // All three faults are asked for again whichever text changed, so the fault lines and Save
        // come from the same moment. The lambda holds copies of the LabelledField values because
        // the constructor's locals are gone by the time it runs.
        showFault(address, m_controller.addressFault());
        showFault(port, m_controller.portFault());
        showFault(dayStart, m_controller.dayStartFault());
        m_save->setEnabled(m_controller.canSave());
    };
    controller.ipAddress.listen(this, [showFaults](const QString&) { showFaults(); });
    controller.port.listen(this, [showFaults](const QString&) { showFaults(); });
    controller.dayStart.listen(this, [showFaults](const QString&) { showFaults(); });
    // Brings the fault lines and Save in step with the values loaded, before anything is typed.
    showFaults();

    // Each call places its second widget right after its first, so the pairs have to be given in
    // chain order, from the Back button to Save.
    setTabOrder(m_back, m_address);
    setTabOrder(m_address, m_port);
    setTabOrder(m_port, m_useTcp);
    setTabOrder(m_useTcp, m_twentyFourHour);
    setTabOrder(m_twentyFourHour, m_dayStart);
    setTabOrder(m_dayStart, m_inOutFrom);
    setTabOrder(m_inOutFrom, m_save);
}

// Puts the cursor in the address field the first time the view is shown. On later shows m_focused
// is already set, and the focus stays where it was.
void SettingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_focused) {
        m_focused = true;
        m_address->setFocus(Qt::OtherFocusReason);
    }
}

// A key that the focused child does not accept travels up to its parents, which is how Enter typed
// in a text field gets here.
void SettingView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The two check boxes are buttons too and are left out, so that Enter on them saves
        // instead of toggling them. With no button in focus the faults are tried in form order: if
        // both address and port are wrong, the first Enter goes to the address, and once that is
        // right the next goes to the port.
        if (auto* button = qobject_cast<QAbstractButton*>(focusWidget());
            button && button != m_useTcp && button != m_twentyFourHour) {
            button->click();
        } else if (!m_controller.addressFault().isEmpty()) {
            m_address->setFocus(Qt::OtherFocusReason); // where the fault is said
        } else if (!m_controller.portFault().isEmpty()) {
            m_port->setFocus(Qt::OtherFocusReason);
        } else if (!m_controller.dayStartFault().isEmpty()) {
            m_dayStart->setFocus(Qt::OtherFocusReason);
        } else {
            m_controller.save();
        }
        // Accepting the event keeps the same Enter from reaching the parent widgets.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace app
