#include "SyncView.h"

#include "SyncRowDelegate.h"
#include "app/controls/AppStyle.h"
#include "app/controls/CustomElevatedButton.h"
#include "app/controls/CustomText.h"
#include "app/modules/sync/controllers/SyncController.h"
#include "app/utils/Dimensions.h"
#include "kit/DateText.h"
#include "kit/ui/BusyIndicator.h"
#include "kit/ui/Icons.h"
#include "kit/ui/RecordListModel.h"
#include "kit/ui/RecordListView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace app {
namespace {

enum Page { BusyPage, EmptyPage, ListPage };

QString inOut(bool isOut) {
    return isOut ? QStringLiteral("Out") : QStringLiteral("In");
}

} // namespace

SyncView::SyncView(SyncController& controller, std::function<void()> goBack, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setObjectName(QStringLiteral("syncView"));
    setAutoFillBackground(true);

    // Top bar: Back and the title.
    const int iconSize = std::max(20, int(Dimensions::iconSize24()));
    m_back = new QToolButton;
    m_back->setObjectName(QStringLiteral("backButton"));
    m_back->setAccessibleName(QStringLiteral("Back"));
    m_back->setToolTip(QStringLiteral("Back"));
    m_back->setIcon(kit::ui::makeIcon(kit::ui::IconShape::ArrowBack, Qt::black, iconSize));
    m_back->setIconSize(QSize(iconSize, iconSize));
    m_back->setAutoRaise(true);
    m_back->setCursor(Qt::PointingHandCursor);
    connect(m_back, &QToolButton::clicked, this, [goBack = std::move(goBack)] {
        if (goBack) {
            goBack();
        }
    });
    auto* title = new CustomText(QStringLiteral("Sync"), CustomText::Style{{}, Dimensions::font20(), 600});
    title->setObjectName(QStringLiteral("syncTitle"));
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 16, 8);
    bar->setSpacing(8);
    bar->addWidget(m_back);
    bar->addWidget(title);
    bar->addStretch();

    // The range row, in every state of the screen.
    const CustomText::Style bold{{}, Dimensions::font14() + 2, 700};
    m_from = new CustomText(QString(), bold);
    m_from->setObjectName(QStringLiteral("fromLabel"));
    m_to = new CustomText(QString(), bold);
    m_to->setObjectName(QStringLiteral("toLabel"));
    m_syncToZel =
        new CustomElevatedButton(QStringLiteral("Sync to ZEL"), [this] { m_controller.syncToZel(); });
    m_syncToZel->setObjectName(QStringLiteral("syncToZelButton"));
    auto* range = new QHBoxLayout;
    range->setContentsMargins(16, 4, 16, 8);
    range->addWidget(m_from);
    range->addStretch();
    range->addWidget(m_to);
    range->addStretch();
    range->addWidget(m_syncToZel);

    // The body: busy, empty or the list.
    m_busy = new QWidget;
    auto* busyLayout = new QVBoxLayout(m_busy);
    auto* indicator = new kit::ui::BusyIndicator(AppStyle::kDarkBlue, 32);
    indicator->setObjectName(QStringLiteral("listBusyIndicator"));
    indicator->setAccessibleName(QStringLiteral("Classifying punches"));
    busyLayout->addStretch();
    busyLayout->addWidget(indicator, 0, Qt::AlignCenter);
    busyLayout->addStretch();
    m_empty = new CustomText(QStringLiteral("No attendances found"));
    m_empty->setObjectName(QStringLiteral("emptyText"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_model = new kit::ui::RecordListModel(
        [this] { return m_controller.isLoading() ? 0 : int(m_controller.validatedLogs().size()); },
        [this](int row, int role) { return rowData(row, role); }, this);
    m_model->setSetData([this](int row, const QVariant& value, int role) {
        if (role != SyncRowDelegate::IsOutRole) {
            return false;
        }
        m_controller.setIsOut(std::size_t(row), value.toBool());
        return true;
    });
    m_model->bindRefresh(controller, SyncController::kListGroup);
    m_list = new kit::ui::RecordListView;
    m_list->setObjectName(QStringLiteral("syncList"));
    m_list->setAccessibleName(QStringLiteral("Attendances"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new SyncRowDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_body = new QStackedWidget;
    m_body->insertWidget(BusyPage, m_busy);
    m_body->insertWidget(EmptyPage, m_empty);
    m_body->insertWidget(ListPage, m_list);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addLayout(range);
    layout->addWidget(m_body, 1);

    setTabOrder(m_back, m_syncToZel);
    setTabOrder(m_syncToZel, m_list);

    // Enter opens the confirmation, as the screen's main action.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] { m_controller.syncToZel(); });
    }
    // Escape and Alt+Left go back, as the Back button does.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Back)}) {
        auto* shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, m_back, &QToolButton::click);
    }

    controller.onRefresh(this, SyncController::kListGroup, [this] { rebuild(); });
    rebuild();
}

void SyncView::rebuild() {
    m_from->setText(QStringLiteral("From: ") + m_controller.fromDateLabel());
    m_to->setText(QStringLiteral("To: ") + m_controller.toDateLabel());
    m_from->setAccessibleName(m_from->text());
    m_to->setAccessibleName(m_to->text());
    const bool hadFocus = m_list->hasFocus();
    if (m_controller.isLoading()) {
        m_body->setCurrentIndex(BusyPage);
    } else if (m_controller.attendances().empty() || m_controller.validatedLogs().empty()) {
        m_body->setCurrentIndex(EmptyPage);
    } else {
        m_body->setCurrentIndex(ListPage);
        if (!m_list->currentIndex().isValid()) {
            m_list->setCurrentIndex(m_model->index(0));
        }
        if (hadFocus) {
            m_list->setFocus();
        }
    }
}

QVariant SyncView::rowData(int row, int role) const {
    const auto& log = m_controller.validatedLogs()[std::size_t(row)];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return rowText(row);
    case SyncRowDelegate::StaffRole:
        return QStringLiteral("Staff: ") + m_controller.staffName(log.biometricEmployeeId);
    case SyncRowDelegate::DateRole:
        return QStringLiteral("Date: ") + kit::DateText::format(log.dateTime, kit::DateText::dayPattern);
    case SyncRowDelegate::TimeRole:
        return QStringLiteral("Time: ") + kit::DateText::format(log.dateTime, kit::DateText::timePattern);
    case SyncRowDelegate::IsOutRole:
        return log.isOut;
    default:
        return {};
    }
}

QString SyncView::rowText(int row) const {
    const auto& log = m_controller.validatedLogs()[std::size_t(row)];
    return QStringLiteral("Staff: %1, Date: %2, Time: %3, %4")
        .arg(m_controller.staffName(log.biometricEmployeeId),
             kit::DateText::format(log.dateTime, kit::DateText::dayPattern),
             kit::DateText::format(log.dateTime, kit::DateText::timePattern), inOut(log.isOut));
}

} // namespace app
