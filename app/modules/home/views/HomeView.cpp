/*
 * Builds the home screen's two tabs, users and attendance punches, and keeps them in step with the
 * controller. The constructor creates the widgets once and subscribes to the controller's refresh
 * groups; from then on the refresh methods copy controller state into those widgets. Clicks and
 * keys go the other way, as controller operations. The lists read their rows from the controller
 * through model callbacks. What the view remembers itself is small: the last clicked tab, the
 * month offered on an empty list, and the table that was current at a disconnect.
 */
#include "HomeView.h"

#include "app/controls/AppStyle.h"
#include "app/controls/CommonDropdownButtonSimplified.h"
#include "app/controls/CustomElevatedButton.h"
#include "app/controls/CustomText.h"
#include "app/controls/CustomTextformfield.h"
#include "app/controls/StaffEntries.h"
#include "app/logic/PunchTally.h"
#include "app/modules/home/controllers/HomeController.h"
#include "app/modules/home/views/DateFilterField.h"
#include "app/modules/home/views/HomeRows.h"
#include "app/modules/home/views/ReadProgressPanel.h"
#include "app/utils/Dimensions.h"
#include "kit/ui/Icons.h"
#include "kit/ui/KeyboardConventions.h"
#include "kit/ui/RecordListModel.h"
#include "kit/ui/RecordListView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace app {
namespace {

// Page numbers of the two state stacks. They must match the order of the addWidget calls on
// m_usersState and m_attendancesState, because the refresh methods switch pages by these numbers.
enum StatePage { kProgressPage = 0, kEmptyPage = 1, kListPage = 2 };

// Makes a top bar button that shows an icon and no text, so the name serves as both tooltip and
// accessible name. The button is created without a parent; the layout it is added to gives it one.
QToolButton* iconButton(const QString& objectName, const QString& name, kit::ui::IconShape shape,
                        const QColor& color) {
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setAccessibleName(name);
    button->setToolTip(name);
    // Never below 24 pixels, so a small window keeps a usable target: a scaled size of 20.4 rounds
    // to 20 and is raised to 24.
    const int size = qMax(24, qRound(Dimensions::iconSize24()));
    button->setIcon(kit::ui::makeIcon(shape, color, size));
    button->setIconSize(QSize(size, size));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A punch's user and time to the microsecond, as one number.
std::uint64_t punchKey(const device::AttendanceLog& punch) {
    const kit::LocalDateTime& t = punch.timestamp;
    // Seconds counted from Julian day 0, built from the clock fields as they stand with no time
    // zone step. For 08:05:00 the second part is (8 * 60 + 5) * 60 = 29100. The day is widened to
    // 64 bits before the multiplication, since the product does not fit in 32.
    const std::uint64_t seconds = static_cast<std::uint64_t>(t.date().toJulianDay()) * 86400 +
                                  static_cast<std::uint64_t>((t.hour() * 60 + t.minute()) * 60 + t.second());
    const std::uint64_t micros = seconds * 1000000 + static_cast<std::uint64_t>(t.microsecond());
    // The product wraps modulo 2^64, but the multiplier is odd, so different times still give
    // different products. The multiplication binds tighter than the XOR, which then mixes in the
    // hash of the id. Two users punching at the same moment therefore differ by their id hashes.
    return micros * 0x9E3779B97F4A7C15ULL ^ static_cast<std::uint64_t>(qHash(punch.id));
}

QLabel* fieldLabel(const QString& text) {
    auto* label = new CustomText(text, {AppStyle::kDarkGrey, Dimensions::font14(), 600});
    return label;
}

} // namespace

// The order of the steps matters. buildTopBar() creates m_tabs, which addTabSwitching needs later,
// and refreshAll() comes last because it touches widgets from the bar and both pages. The
// controller is held by reference and captured by the callbacks, so it must outlive the view; a
// null `dialogs` is passed on to the date fields as it is.
HomeView::HomeView(HomeController& controller, HomeViewDialogs* dialogs, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_dialogs(dialogs) {
    setObjectName(QStringLiteral("homeView"));
    // Without this the Window colour set below would not be painted, as a plain child widget
    // leaves its background to its parent.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0xF4, 0xF6, 0xFA));
    setPalette(palette);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildTopBar());
    m_pages = new QStackedWidget;
    m_pages->setObjectName(QStringLiteral("homePages"));
    // The pages go in the same order as the tabs, since the tab index is used directly as the page
    // index. keyPressEvent also relies on Attendances being page 1.
    m_pages->addWidget(buildUsersPage());
    m_pages->addWidget(buildAttendancesPage());
    layout->addWidget(m_pages, 1);
    kit::ui::addTabSwitching(m_tabs, this);

    // The staff filter is absent from refreshAll(), so its picker is replaced only when its own
    // group refreshes.
    m_controller.onRefresh(this, [this] { refreshAll(); });
    m_controller.onRefresh(this, HomeController::kUserGroup, [this] { refreshUsers(); });
    m_controller.onRefresh(this, HomeController::kAttendancesGroup, [this] { refreshAttendances(); });
    m_controller.onRefresh(this, HomeController::kStaffFilterGroup, [this] { rebuildStaffFilter(); });
    m_controller.onRefresh(this, HomeController::kProgressGroup, [this] { refreshProgress(); });
    m_controller.onRefresh(this, HomeController::kQueryGroup, [this] { refreshPendingNote(); });
    // A list built while the other tab's operation is busy shows the busy
    // indicator too.
    m_controller.isLoading.listen(this, [this](bool) {
        refreshUsers();
        refreshAttendances();
    });
    refreshAll();
}

// Builds the title row and the tab row. The connection icon, its text and the Sync button get
// their real state later, from refreshConnection(), refreshAttendances() and refreshSyncState().
QWidget* HomeView::buildTopBar() {
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("homeTopBar"));
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, Qt::white);
    bar->setPalette(palette);
    const int pad = AppStyle::pageMargin();
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(pad, qRound(Dimensions::height10()), pad, 0);
    column->setSpacing(qRound(Dimensions::height10()));

    auto* titleRow = new QHBoxLayout;
    auto* title =
        new CustomText(QStringLiteral("Pelodex"), {AppStyle::kDarkBlue, Dimensions::font20() + 2, 700});
    title->setObjectName(QStringLiteral("homeTitle"));
    titleRow->addWidget(title);
    titleRow->addStretch();
    m_connectionState = new CustomText(QStringLiteral("Connecting to the terminal…"),
                                       {AppStyle::kDarkGrey, Dimensions::font14(), 500});
    m_connectionState->setObjectName(QStringLiteral("connectionState"));
    m_connectionState->hide();
    titleRow->addWidget(m_connectionState);
    m_connection = iconButton(QStringLiteral("connectionButton"), QStringLiteral("Connect"),
                              kit::ui::IconShape::Link, AppStyle::kRed);
    // The direction is decided at the moment of the click by asking the controller, not from the
    // icon, which shows the state of the last refresh.
    connect(m_connection, &QToolButton::clicked, this, [this] {
        if (m_controller.isConnected()) {
            m_controller.launch(m_controller.disconnectFp(), QStringLiteral("disconnectFp"));
        } else {
            m_controller.launch(m_controller.connectFp(), QStringLiteral("connectFp"));
        }
    });
    auto* reload = iconButton(QStringLiteral("refreshButton"), QStringLiteral("Refresh"),
                              kit::ui::IconShape::Refresh, AppStyle::kDarkBlue);
    reload->setToolTip(QStringLiteral("Refresh: read the terminal's users and punches again (F5)"));
    // The shortcut belongs to the button, so F5 triggers the same clicked handler as the mouse,
    // also while the focus is elsewhere in the window.
    reload->setShortcut(QKeySequence(Qt::Key_F5));
    connect(reload, &QToolButton::clicked, this,
            [this] { m_controller.launch(m_controller.reloadTerminal(), QStringLiteral("reloadTerminal")); });
    auto* settings = iconButton(QStringLiteral("settingsButton"), QStringLiteral("Settings"),
                                kit::ui::IconShape::Settings, AppStyle::kDarkBlue);
    connect(settings, &QToolButton::clicked, this, [this] { m_controller.goToSettings(); });
    auto* logOut = iconButton(QStringLiteral("logOutButton"), QStringLiteral("Log out"),
                              kit::ui::IconShape::Logout, AppStyle::kDarkBlue);
    connect(logOut, &QToolButton::clicked, this,
            [this] { m_controller.launch(m_controller.logOut(), QStringLiteral("logOut")); });
    titleRow->addWidget(m_connection);
    titleRow->addWidget(reload);
    titleRow->addWidget(settings);
    titleRow->addWidget(logOut);
    column->addLayout(titleRow);

    auto* tabRow = new QHBoxLayout;
    m_tabs = new QTabBar;
    m_tabs->setObjectName(QStringLiteral("homeTabs"));
    m_tabs->setAccessibleName(QStringLiteral("Tabs"));
    m_tabs->addTab(QStringLiteral("Users"));
    m_tabs->addTab(QStringLiteral("Attendances"));
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(false);
    m_tabs->setFont(AppStyle::font(Dimensions::font16(), 600));
    m_tabs->setFocusPolicy(Qt::StrongFocus);
    m_tabs->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 8px 18px; color: #5f6b7a; border: none;"
                                         " border-bottom: 3px solid transparent; background: transparent; }"
                                         "QTabBar::tab:selected { color: %1; border-bottom: 3px solid %1; }"
                                         "QTabBar::tab:focus { text-decoration: underline; }")
                              .arg(AppStyle::kDarkBlue.name()));
    // The bar emits this before currentChanged, and also when the tab already is the current one.
    // So a click on tab 1 from tab 0 stores 1 and reports the tap here, and the handler below then
    // sees the same index and does not report it twice.
    connect(m_tabs, &QTabBar::tabBarClicked, this, [this](int index) {
        m_clickedTab = index;
        tabTapped(index);
    });
    // Connected after the addTab calls on purpose: adding the first tab already emits
    // currentChanged, and m_pages does not exist yet at that point.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        m_pages->setCurrentIndex(index);
        if (m_clickedTab != index) {
            tabTapped(index); // changed from the keyboard
        }
        // Forgets the click, so that a later keyboard change to the same tab is reported as a tap
        // again.
        m_clickedTab = -1;
        refreshUsers();
        refreshAttendances();
    });
    tabRow->addWidget(m_tabs);
    tabRow->addStretch();
    m_sync = new CustomElevatedButton(QStringLiteral("Sync"), [this] { m_controller.goToSync(); });
    m_sync->setObjectName(QStringLiteral("syncButton"));
    tabRow->addWidget(m_sync, 0, Qt::AlignVCenter);
    column->addLayout(tabRow);
    return bar;
}

// The single way to the controller for taps, shared by the mouse and keyboard paths above.
void HomeView::tabTapped(int index) {
    m_controller.tabTapped(index);
}

// Builds the suggestion row and, below it, a stack of three states of which refreshUsers() picks
// one. Returns the page without a parent; the constructor's m_pages takes it.
QWidget* HomeView::buildUsersPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("usersPage"));
    auto* layout = new QVBoxLayout(page);
    const int pad = AppStyle::pageMargin();
    layout->setContentsMargins(pad, qRound(Dimensions::height10()), pad, qRound(Dimensions::height10()));
    auto* suggestionRow = new QHBoxLayout;
    m_suggestionsNote = new CustomText(QString(), {AppStyle::kDarkGrey, Dimensions::font14(), 500});
    m_suggestionsNote->setObjectName(QStringLiteral("suggestionsNote"));
    m_linkSuggested = new CustomElevatedButton(QStringLiteral("Link suggested"), [this] {
        m_controller.launch(m_controller.linkSuggested(), QStringLiteral("linkSuggested"));
    });
    m_linkSuggested->setObjectName(QStringLiteral("linkSuggestedButton"));
    suggestionRow->addWidget(m_suggestionsNote);
    suggestionRow->addStretch();
    suggestionRow->addWidget(m_linkSuggested);
    layout->addLayout(suggestionRow);
    m_usersState = new QStackedWidget;
    m_usersProgress = new ReadProgressPanel(m_controller, QStringLiteral("users"));
    m_usersEmpty =
        new CustomText(QStringLiteral("No users found"), {AppStyle::kDarkGrey, Dimensions::font16(), 600});
    m_usersEmpty->setObjectName(QStringLiteral("usersEmptyText"));
    m_usersEmpty->setAlignment(Qt::AlignCenter);
    m_usersList = new kit::ui::RecordListView;
    m_usersList->setObjectName(QStringLiteral("usersList"));
    m_usersList->setAccessibleName(QStringLiteral("Users"));
    m_usersList->setFrameShape(QFrame::NoFrame);
    m_usersList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_usersList->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // The callbacks ask the controller on each call and keep no copy of the users. They capture
    // `this`, and the model is a child of the view, so it does not outlive what they use.
    m_usersModel =
        new kit::ui::RecordListModel([this] { return static_cast<int>(m_controller.users().size()); },
                                     [this](int row, int role) -> QVariant {
                                         // The whole row is given as one spoken line, because the
                                         // delegate draws the separate texts itself. Other roles
                                         // get an empty value.
                                         if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
                                             return userRow(m_controller, row).spoken();
                                         }
                                         return {};
                                     },
                                     this);
    m_usersModel->bindRefresh(m_controller, HomeController::kUserGroup);
    // Identifies a row by its user and not by its position, so the key stays with the user when
    // the order changes. A user without a uid gets -1, which becomes the largest 64-bit value.
    m_usersModel->setRowKey([this](int row) {
        return static_cast<std::uint64_t>(
            m_controller.users().at(static_cast<std::size_t>(row)).uid.value_or(-1));
    });
    m_usersList->setModel(m_usersModel);
    m_usersList->setItemDelegate(new UserRowDelegate(m_controller, m_usersList));
    // Enter on the current row opens its Assign staff dialog, as its button does.
    connect(m_usersList, &QListView::activated, this, [this](const QModelIndex& index) {
        // The row is checked against the current user list, as the index comes from the view and
        // the controller's list may have become shorter since.
        if (index.isValid() && index.row() < static_cast<int>(m_controller.users().size())) {
            m_controller.assignStaffDialog(userRow(m_controller, index.row()).uid);
        }
    });
    m_usersState->addWidget(m_usersProgress);
    m_usersState->addWidget(m_usersEmpty);
    m_usersState->addWidget(m_usersList);
    layout->addWidget(m_usersState);
    return page;
}

// Builds the filter row, the two lines above the list and the stack with progress, empty page and
// list. The tab order is set at the end, when the widgets it names share one parent page.
QWidget* HomeView::buildAttendancesPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("attendancesPage"));
    auto* layout = new QVBoxLayout(page);
    const int pad = AppStyle::pageMargin();
    layout->setContentsMargins(pad, qRound(Dimensions::height10()), pad, qRound(Dimensions::height10()));
    layout->setSpacing(qRound(Dimensions::height10()));

    auto* filters = new QHBoxLayout;
    filters->setSpacing(qRound(Dimensions::width10()));
    // Puts a label above a control. The label is inserted at position 0, so it comes first even in
    // a slot that already holds something. With a null control the label has no buddy and the
    // caller fills the column itself.
    const auto labelled = [&](const QString& text, QWidget* control, QVBoxLayout* slot = nullptr) {
        auto* column = slot ? slot : new QVBoxLayout;
        column->setSpacing(4);
        column->setAlignment(Qt::AlignTop);
        auto* label = fieldLabel(text);
        column->insertWidget(0, label);
        if (control) {
            column->addWidget(control);
            label->setBuddy(control);
        }
        return column;
    };
    const DateFilterField from = DateFilterField::build(m_controller, m_dialogs, true);
    const DateFilterField to = DateFilterField::build(m_controller, m_dialogs, false);
    filters->addLayout(from.column);
    filters->addLayout(to.column);
    // A layout of its own for the picker, so rebuildStaffFilter() can swap the widget without
    // touching the label or the rest of the row.
    m_staffFilterSlot = new QVBoxLayout;
    m_staffFilterSlot->setContentsMargins(0, 0, 0, 0);
    auto* staffColumn = labelled(QStringLiteral("Select staff"), nullptr);
    staffColumn->addLayout(m_staffFilterSlot);
    filters->addLayout(staffColumn, 1);
    // Has to run after the slot exists and before the tab order below, which uses m_staffFilter.
    rebuildStaffFilter();

    auto* buttons = new QVBoxLayout;
    buttons->addStretch();
    auto* buttonRow = new QHBoxLayout;
    // Taken from the window size when the page is built: a height of 800 gives buttons 44 pixels
    // high.
    const QSize buttonSize(qRound(Dimensions::width20() * 1.5),
                           qRound(0.055 * Dimensions::currentWindowSize().height()));
    auto* filter =
        new CustomElevatedButton(QStringLiteral("Filter"), {std::nullopt, buttonSize, {}, {}}, [this] {
            m_controller.launch(m_controller.filterAttendances(), QStringLiteral("filterAttendances"));
        });
    filter->setObjectName(QStringLiteral("filterButton"));
    auto* reset =
        new CustomElevatedButton(QStringLiteral("Reset"), {AppStyle::kNeutral, buttonSize, {}, {}}, [this] {
            m_controller.launch(m_controller.resetFilter(), QStringLiteral("resetFilter"));
        });
    reset->setObjectName(QStringLiteral("resetButton"));
    buttonRow->addWidget(filter);
    buttonRow->addWidget(reset);
    buttons->addLayout(buttonRow);
    filters->addLayout(buttons);
    layout->addLayout(filters);

    // Said while the picks differ from what the list shows.
    m_pendingNote = new CustomText(QString(), {AppStyle::kDarkBlue, Dimensions::font14(), 500});
    m_pendingNote->setObjectName(QStringLiteral("pendingNote"));
    m_pendingNote->setWordWrap(true);
    m_pendingNote->hide();
    layout->addWidget(m_pendingNote);

    m_headLine = new CustomText(QString(), {AppStyle::kDarkBlue, Dimensions::font16(), 600});
    m_headLine->setObjectName(QStringLiteral("attendancesHeadLine"));
    m_headLine->hide();
    layout->addWidget(m_headLine);

    m_attendancesState = new QStackedWidget;
    m_attendancesProgress = new ReadProgressPanel(m_controller, QStringLiteral("attendances"));
    m_attendancesEmpty = new CustomText(QStringLiteral("No attendances found"),
                                        {AppStyle::kDarkGrey, Dimensions::font16(), 600});
    m_attendancesEmpty->setObjectName(QStringLiteral("attendancesEmptyText"));
    m_attendancesEmpty->setAlignment(Qt::AlignCenter);
    // Uses the month that refreshAttendances() stored together with the button's text. The check
    // covers a click when no month is on offer.
    m_showLatest = new CustomElevatedButton(QString(), [this] {
        if (m_latestMonth) {
            m_controller.launch(m_controller.showDays(*m_latestMonth), QStringLiteral("showDays"));
        }
    });
    m_showLatest->setObjectName(QStringLiteral("showLatestMonthButton"));
    m_showLatest->hide();
    // The stack shows one widget per state, so the text and the button are wrapped in one page.
    // The stretches above and below keep them centred vertically.
    auto* emptyPage = new QWidget;
    auto* emptyColumn = new QVBoxLayout(emptyPage);
    emptyColumn->addStretch();
    emptyColumn->addWidget(m_attendancesEmpty);
    emptyColumn->addWidget(m_showLatest, 0, Qt::AlignHCenter);
    emptyColumn->addStretch();
    m_attendancesList = new kit::ui::RecordListView;
    m_attendancesList->setObjectName(QStringLiteral("attendancesList"));
    m_attendancesList->setAccessibleName(QStringLiteral("Attendances"));
    m_attendancesList->setFrameShape(QFrame::NoFrame);
    m_attendancesList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_attendancesList->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_attendancesModel = new kit::ui::RecordListModel(
        [this] { return static_cast<int>(m_controller.filteredAttendances().size()); },
        [this](int row, int role) -> QVariant {
            if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
                return attendanceRow(m_controller, row).spoken();
            }
            return {};
        },
        this);
    m_attendancesModel->bindRefresh(m_controller, HomeController::kAttendancesGroup);
    // The key is made from user and time, so a punch keeps it wherever a new filter places the
    // row.
    m_attendancesModel->setRowKey([this](int row) {
        return punchKey(m_controller.filteredAttendances().at(static_cast<std::size_t>(row)));
    });
    // The rows also show names and links that come from the users. When those change the set of
    // punches stays the same, so repainting the visible rows is enough and the model is left
    // alone.
    m_controller.onRefresh(m_attendancesModel, HomeController::kUserGroup,
                           [this] { m_attendancesList->viewport()->update(); });
    m_attendancesList->setModel(m_attendancesModel);
    m_attendancesList->setItemDelegate(new AttendanceRowDelegate(m_controller, m_attendancesList));
    m_attendancesState->addWidget(m_attendancesProgress);
    m_attendancesState->addWidget(emptyPage);
    m_attendancesState->addWidget(m_attendancesList);
    layout->addWidget(m_attendancesState, 1);

    // Qt links the tab order only between widgets of the same window, so this chain must come
    // after the layouts and the stack have been added to the page.
    setTabOrder(from.field, to.field);
    setTabOrder(to.field, m_staffFilter);
    setTabOrder(m_staffFilter, filter);
    setTabOrder(filter, reset);
    setTabOrder(reset, m_attendancesList);
    return page;
}

// Replaces the picker with a new one built from the current staff. The choice survives because it
// is read back from the controller's filterStaffId(), not from the old widget. The first call,
// from buildAttendancesPage(), finds no old picker and just adds one.
void HomeView::rebuildStaffFilter() {
    // Read before the old picker is hidden, since hiding a widget takes its focus away.
    const bool hadFocus = m_staffFilter && m_staffFilter->hasFocus();
    std::vector<Staff> linked;
    // Only staff with a biometricEmployeeId can be chosen here.
    for (const Staff& staff : m_controller.staffs()) {
        if (staff.biometricEmployeeId) {
            linked.push_back(staff);
        }
    }
    CommonDropdownButtonSimplified::Params params;
    params.items = staffEntries(linked);
    params.value = m_controller.filterStaffId();
    params.hint = QStringLiteral("Select Staff");
    params.searchHint = QStringLiteral("Search staff");
    params.width = 0.48 * Dimensions::currentWindowSize().width();
    params.searchMatch = staffSearchMatch;
    params.onChanged = [this](const QString& value) {
        m_controller.chooseFilterStaff(value);
    };
    auto* picker = new CommonDropdownButtonSimplified(std::move(params));
    picker->setObjectName(QStringLiteral("staffFilterPicker"));
    picker->setAccessibleName(QStringLiteral("Select staff"));
    if (m_staffFilter) {
        delete m_staffFilterSlot->replaceWidget(m_staffFilter, picker); // the old item is ours
        // Places the new picker right after the old one in the focus chain, so it inherits that
        // position once the old one is gone.
        QWidget::setTabOrder(m_staffFilter, picker);                    // after the new parent took it in
        // Hidden at once so that the two pickers never show together. The deletion waits for the
        // event loop, because a rebuild may have been started from the old picker's own onChanged
        // callback.
        m_staffFilter->hide();
        m_staffFilter->deleteLater();
    } else {
        m_staffFilterSlot->addWidget(picker);
    }
    m_staffFilter = picker;
    if (hadFocus) {
        picker->setFocus();
    }
}

// refreshSyncState() runs twice in this pass, through the connection and the attendances. The
// second run changes nothing, as the first has already recorded the connection state.
void HomeView::refreshAll() {
    refreshConnection();
    refreshUsers();
    refreshAttendances();
    refreshProgress();
    refreshPendingNote();
}

// Connecting takes precedence for the colour and the tooltip, but the accessible name depends on
// connected and broken alone. During a first attempt the icon is amber, the tooltip says
// "Connecting to the terminal…" and the name stays "Connect".
void HomeView::refreshConnection() {
    refreshSyncState();
    const bool connected = m_controller.isConnected();
    const bool connecting = m_controller.isConnecting();
    // The same formula as in iconButton(), so the icon keeps its size when its colour changes.
    const int size = qMax(24, qRound(Dimensions::iconSize24()));
    const QColor colour = connecting  ? QColor(0xE0, 0x9B, 0x1A)
                          : connected ? AppStyle::kGreen
                                      : AppStyle::kRed;
    m_connection->setIcon(kit::ui::makeIcon(kit::ui::IconShape::Link, colour, size));
    const bool broken = m_controller.isBroken();
    const QString name = connected ? QStringLiteral("Disconnect")
                         : broken  ? QStringLiteral("Connect again")
                                   : QStringLiteral("Connect");
    m_connection->setAccessibleName(name);
    m_connection->setToolTip(connecting  ? QStringLiteral("Connecting to the terminal…")
                             : connected ? QStringLiteral("Connected: disconnect")
                             : broken    ? QStringLiteral("Connection to the terminal lost: connect again")
                                         : QStringLiteral("Not connected: connect"));
    m_connectionState->setVisible(connecting);
}

// Loading is tested before emptiness, otherwise a first read would show the empty text while it is
// still running. The suggestion note and its button appear only when there is a suggestion and
// nothing is loading.
void HomeView::refreshUsers() {
    const std::size_t suggested = m_controller.suggestions().size();
    const bool showSuggestions = suggested > 0 && !m_controller.isLoading();
    m_suggestionsNote->setText(suggested == 1 ? QStringLiteral("1 link suggested by name")
                                              : QStringLiteral("%1 links suggested by name").arg(suggested));
    m_suggestionsNote->setVisible(showSuggestions);
    m_linkSuggested->setVisible(showSuggestions);
    if (m_controller.isLoading()) {
        m_usersState->setCurrentIndex(kProgressPage);
    } else if (m_controller.users().empty()) {
        m_usersEmpty->setText(m_controller.usersEmptyText());
        m_usersState->setCurrentIndex(kEmptyPage);
    } else {
        m_usersState->setCurrentIndex(kListPage);
    }
}

// Picks the page, then sets the headline, the month button and Sync from one snapshot. The shared
// pointer keeps that snapshot alive until the end, even if the controller builds a new one
// meanwhile.
void HomeView::refreshAttendances() {
    // What the builder counted with the list: nothing here goes through it.
    const std::shared_ptr<const PunchListBuilder::Snapshot> built = m_controller.listSnapshot();
    const bool any = !built->punches->empty();
    const PunchQuery& query = m_controller.query();
    // The days the list was filtered by, or the picked days while no query has been shown yet.
    // Picks changed since the last filter thus do not alter the headline.
    const DayRange days = query.shown() ? query.shown()->days : query.picks().days;
    // Cleared on each refresh, so the button disappears unless the empty case below offers a month
    // again.
    m_latestMonth.reset();
    const bool read = m_controller.attendancesReadState() == HomeController::ReadState::Fresh;
    if (m_controller.isLoading()) {
        m_attendancesState->setCurrentIndex(kProgressPage);
    } else if (!any) {
        m_attendancesEmpty->setText(m_controller.attendancesEmptyText());
        m_attendancesState->setCurrentIndex(kEmptyPage);
        // A month is offered only after a fresh read and only if it differs from the days on show.
        // With March 2025 shown empty and the latest punches in December 2024, December is
        // offered; if December is already shown, the button would lead back to the same empty
        // list.
        if (read && built->latestMonth && *built->latestMonth != days) {
            m_latestMonth = built->latestMonth;
        }
    } else {
        m_attendancesState->setCurrentIndex(kListPage);
    }
    const bool showHead = !m_controller.isLoading() && read;
    const QString head = showHead ? punchesHeadLine(built->tally, days) : QString();
    m_headLine->setText(head);
    m_headLine->setAccessibleName(head);
    m_headLine->setVisible(showHead);
    if (m_latestMonth) {
        m_showLatest->setText(showMonthText(*m_latestMonth));
    }
    m_showLatest->setVisible(m_latestMonth.has_value());
    // Follows the filtered list alone, so Sync stays visible during loading as long as that list
    // has punches.
    m_sync->setVisible(any);
    refreshSyncState();
}

// Called from both the connection and the attendances refresh, because either one can bring the
// change it looks for. It works on transitions: a view that starts out disconnected has no stale
// table, and Sync stays enabled.
void HomeView::refreshSyncState() {
    // After a disconnect the list is what was read before: Sync waits for
    // the next read of the terminal.
    const bool connected = m_controller.isConnected();
    if (m_wasConnected && !connected) {
        // Remembers the address of the table current at the disconnect. It is only compared, never
        // read through, so it does no harm if that table is gone later.
        m_staleTable = &m_controller.allAttendances();
    } else if (m_staleTable && &m_controller.allAttendances() != m_staleTable) {
        // A different address means another table has taken its place. Reconnecting alone does not
        // get here, so Sync stays disabled until then.
        m_staleTable = nullptr;
    }
    m_wasConnected = connected;
    const bool stale = m_staleTable != nullptr;
    m_sync->setEnabled(!stale);
    m_sync->setToolTip(stale ? QStringLiteral("Disconnected: connect and read the terminal again (F5) "
                                              "before syncing")
                             : QString());
}

// No note means an empty text and a hidden label; the accessible name is cleared too, so no old
// note is left behind for assistive technology.
void HomeView::refreshPendingNote() {
    const std::optional<QString> note = m_controller.pendingNote();
    m_pendingNote->setText(note.value_or(QString()));
    m_pendingNote->setAccessibleName(note.value_or(QString()));
    m_pendingNote->setVisible(note.has_value());
}

// Both panels are refreshed whichever tab is open, so the hidden one is up to date when the user
// switches to it.
void HomeView::refreshProgress() {
    m_usersProgress->refresh();
    m_attendancesProgress->refresh();
}

void HomeView::keyPressEvent(QKeyEvent* event) {
    // Enter on the Attendances tab filters, unless a control took it.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_pages->currentIndex() == 1) {
        // The same operation as the Filter button. The event is accepted so that it does not
        // travel on to the parent widget.
        m_controller.launch(m_controller.filterAttendances(), QStringLiteral("filterAttendances"));
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace app
