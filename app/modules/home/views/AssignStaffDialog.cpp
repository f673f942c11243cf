#include "AssignStaffDialog.h"

#include "app/controls/AppStyle.h"
#include "app/controls/CommonDropdownButtonSimplified.h"
#include "app/controls/CustomElevatedButton.h"
#include "app/controls/CustomText.h"
#include "app/controls/StaffEntries.h"
#include "app/modules/home/controllers/HomeController.h"
#include "app/utils/Dimensions.h"
#include "kit/ui/Icons.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace app {
namespace {
// Entries the opened staff picker shows at least.
constexpr int kVisibleRows = 5;
} // namespace

QString AssignStaffDialog::titleFor(int uid, const std::optional<QString>& name) {
    const QString trimmed = name.value_or(QString()).trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Link Employee ID %1 to\u2026").arg(uid)
                             : QStringLiteral("Link Employee ID %1 (%2) to\u2026").arg(uid).arg(trimmed);
}

AssignStaffDialog::AssignStaffDialog(HomeController& controller, int uid, QWidget* parent)
    : QDialog(parent), m_controller(controller), m_guard(controller), m_uid(uid) {
    setObjectName(QStringLiteral("assignStaffDialog"));
    const device::UserInfo* user = controller.userByUid(uid);
    const QString heading = titleFor(uid, user ? user->name : std::nullopt);
    setWindowTitle(heading);
    setAccessibleName(heading);
    setStyleSheet(QStringLiteral("QDialog#assignStaffDialog { background: white; }"));
    const int gap = qRound(Dimensions::height15());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(gap * 3 / 2, gap, gap * 3 / 2, gap * 3 / 2);
    layout->setSpacing(gap);

    auto* titleRow = new QHBoxLayout;
    auto* title = new CustomText(heading, {std::nullopt, Dimensions::font20(), 700});
    title->setObjectName(QStringLiteral("assignStaffTitle"));
    titleRow->addWidget(title);
    titleRow->addStretch();
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("assignStaffCloseButton"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setToolTip(QStringLiteral("Close"));
    close->setIcon(kit::ui::makeIcon(kit::ui::IconShape::Close, AppStyle::kNeutral, 24));
    close->setIconSize(QSize(24, 24));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    titleRow->addWidget(close);
    layout->addLayout(titleRow);

    auto* label = new CustomText(QStringLiteral("Select staff"));
    label->setObjectName(QStringLiteral("assignStaffLabel"));
    layout->addWidget(label);
    m_pickerSlot = new QVBoxLayout;
    m_pickerSlot->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_pickerSlot);
    m_suggestedMark =
        new CustomText(QStringLiteral("Suggested by name"), {AppStyle::kDarkGrey, Dimensions::font14(), 500});
    m_suggestedMark->setObjectName(QStringLiteral("assignStaffSuggested"));
    layout->addWidget(m_suggestedMark);
    buildPicker();
    label->setBuddy(m_picker);
    layout->addStretch(1); // the room the opened picker needs (see showEvent)

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(gap);
    buttons->addStretch();
    const QSize buttonSize(qRound(Dimensions::width20() * 1.6), qRound(Dimensions::height45()));
    auto* cancel = new CustomElevatedButton(QStringLiteral("Cancel"),
                                            {AppStyle::kNeutral, buttonSize, {}, {}}, [this] { reject(); });
    cancel->setObjectName(QStringLiteral("assignStaffCancelButton"));
    cancel->setAutoDefault(false);
    auto* assign =
        new CustomElevatedButton(QStringLiteral("Assign"), {AppStyle::kGreen, buttonSize, {}, {}}, [this] {
            if (!m_guard) {
                return;
            }
            m_controller.launch(m_controller.assignStaff(m_uid, m_controller.assignStaffId()),
                                QStringLiteral("assignStaff"));
        });
    assign->setObjectName(QStringLiteral("assignStaffAssignButton"));
    assign->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(assign);
    layout->addLayout(buttons);

    setTabOrder(close, m_picker);
    setTabOrder(m_picker, cancel);
    setTabOrder(cancel, assign);
    m_controller.onRefresh(this, HomeController::kStaffSelectGroup, [this] { buildPicker(); });
    setMinimumWidth(qRound(Dimensions::currentWindowSize().width() * 0.52));
}

void AssignStaffDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    adjustSize();
    // The opened picker is drawn inside this dialog: leave room below the
    // picker for its search box and at least five entries.
    layout()->activate();
    // The picker's bottom edge in dialog coordinates, which is right only once the layout has been
    // activated at the adjusted size.
    const int pickerBottom = m_picker->mapTo(this, QPoint(0, m_picker->height())).y();
    // For example, a picker ending at 110 and a list 260 high need 110 + 2 + 260 + 12 = 384; a
    // dialog 240 high then grows to 384.
    const int needed = pickerBottom + 2 + CommonDropdownButtonSimplified::openedListHeight(kVisibleRows) + 12;
    if (height() < needed) {
        // The minimum stays in force after the resize, so the dialog cannot be shrunk below the
        // room for the list.
        setMinimumHeight(needed);
        resize(width(), needed);
    }
    // Centred over the window, at its final size.
    if (QWidget* window = parentWidget() ? parentWidget()->window() : nullptr) {
        const QPoint centre = window->mapToGlobal(window->rect().center());
        // Half the final size is taken off the window's centre: centre (800, 450) and size 666 x
        // 384 give the top left corner (467, 258). Without a parent the position is left alone.
        move(centre - QPoint(width() / 2, height() / 2));
    }
}

void AssignStaffDialog::buildPicker() {
    const bool hadFocus = m_picker && m_picker->hasFocus();
    CommonDropdownButtonSimplified::Params params;
    params.items = staffEntriesFor(m_controller.staffs(), m_uid);
    params.value = m_controller.assignStaffId();
    params.hint = QStringLiteral("Select Staff");
    params.searchHint = QStringLiteral("Search staff");
    params.width = 0.48 * Dimensions::currentWindowSize().width();
    params.searchMatch = staffSearchMatch;
    params.onChanged = [this](const QString& value) {
        if (m_guard) {
            m_controller.chooseAssignStaff(value);
        }
    };
    auto* picker = new CommonDropdownButtonSimplified(std::move(params));
    picker->setObjectName(QStringLiteral("assignStaffPicker"));
    picker->setAccessibleName(QStringLiteral("Select staff"));
    if (m_picker) {
        delete m_pickerSlot->replaceWidget(m_picker, picker); // the old item is ours
        QWidget::setTabOrder(m_picker, picker);               // after the new parent took it in
        m_picker->hide();
        m_picker->deleteLater();
    } else {
        m_pickerSlot->addWidget(picker);
    }
    m_picker = picker;
    // The choice's link elsewhere, said before Assign asks about it.
    const std::optional<QString>& chosen = m_controller.assignStaffId();
    const std::optional<std::int64_t> elsewhere =
        chosen ? m_controller.staffDirectory().linkOf(chosen->toLongLong()) : std::nullopt;
    if (elsewhere && *elsewhere != m_uid) {
        m_suggestedMark->setText(
            QStringLiteral("Linked to Employee ID %1: Assign asks before moving it").arg(*elsewhere));
        m_suggestedMark->setVisible(true);
    } else {
        m_suggestedMark->setText(QStringLiteral("Suggested by name"));
        m_suggestedMark->setVisible(m_controller.assignStaffIsSuggested());
    }
    if (hadFocus) {
        picker->setFocus();
    }
}

} // namespace app
