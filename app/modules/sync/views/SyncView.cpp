/*
 * Shows the classified punches of a date range and offers the actions on them, which
 * SyncController carries out. The constructor builds the widgets once; after that, refreshes of
 * three controller groups lead to rebuild(), refreshState() or refreshChecks(), which read the
 * controller anew. Rows are counted in two ways: the list counts the shown rows, while the
 * controller's logs have their own index, and logIndex() leads from the first to the second. Row
 * actions from buttons, keys and the menu go through currentLog(), which makes that step for them.
 */
#include "SyncView.h"

#include "SyncRowDelegate.h"
#include "app/controls/AppStyle.h"
#include "app/controls/CustomElevatedButton.h"
#include "app/controls/CustomText.h"
#include "app/controls/ScreenHeader.h"
#include "app/modules/sync/controllers/SyncController.h"
#include "app/utils/Dimensions.h"
#include "kit/DateText.h"
#include "kit/DocumentsFolder.h"
#include "kit/ui/BusyIndicator.h"
#include "kit/ui/Icons.h"
#include "kit/ui/RecordListModel.h"
#include "kit/ui/RecordListView.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace app {
namespace {

// The values are also the page indexes in m_body, so they must agree with the insertWidget() calls
// and their order.
enum Page { BusyPage, EmptyPage, ListPage };

// Goes back once leaving is allowed, while the screen is still there.
QCoro::Task<> leaveWhenAllowed(QCoro::Task<bool> allowed, QPointer<QWidget> screen,
                               std::function<void()> goBack) {
    // The answer can come long after the click. Task, pointer and callback are parameters by
    // value, so the coroutine holds them itself during the wait, and the QPointer reads null if
    // the screen was destroyed meanwhile.
    const bool leave = co_await std::move(allowed);
    if (leave && screen && goBack) {
        goBack();
    }
}

QString inOut(bool isOut) {
    return isOut ? QStringLiteral("Out") : QStringLiteral("In");
}

} // namespace

SyncView::SyncView(SyncController& controller, std::function<void()> goBack, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setObjectName(QStringLiteral("syncView"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0xF4, 0xF6, 0xFA)); // as the other screens
    setPalette(palette);

    // Top bar: Back and the title, as every screen's.
    auto* header = new ScreenHeader(QStringLiteral("Sync"), true, this);
    header->title()->setObjectName(QStringLiteral("syncTitle"));
    m_back = header->backButton();
    // goBack is copied for each click and not moved on, so Back still works after a leave that was
    // refused.
    connect(m_back, &QToolButton::clicked, this, [this, goBack = std::move(goBack)] {
        // Flips that leaving would lose are asked about first.
        m_controller.launch(leaveWhenAllowed(m_controller.mayLeave(), this, goBack),
                            QStringLiteral("Leave the sync screen"));
    });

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
    const int margin = AppStyle::pageMargin();
    range->setContentsMargins(margin, qRound(Dimensions::height10()), margin, 8);
    range->addWidget(m_from);
    range->addStretch();
    range->addWidget(m_to);
    range->addStretch();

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
    // The model asks these callbacks for its count and data. While the controller is loading the
    // count is 0, so no row is requested from a list that is still being made.
    m_model = new kit::ui::RecordListModel(
        [this] { return m_controller.isLoading() ? 0 : int(m_controller.shownRowCount()); },
        [this](int row, int role) { return rowData(row, role); }, this);
    // Only In or Out can be edited; other roles are refused with false. The row given is a shown
    // row and must go through logIndex() before it reaches setIsOut().
    m_model->setSetData([this](int row, const QVariant& value, int role) {
        if (role != SyncRowDelegate::IsOutRole) {
            return false;
        }
        m_controller.setIsOut(m_controller.logIndex(std::size_t(row)), value.toBool());
        return true;
    });
    // The key belongs to the log and not to its place in the list, which may change when the list
    // is narrowed or classified again.
    m_model->setRowKey(
        [this](int row) { return m_controller.rowKey(m_controller.logIndex(std::size_t(row))); });
    m_model->bindRefresh(controller, SyncController::kListGroup);
    m_list = new kit::ui::RecordListView;
    m_list->setObjectName(QStringLiteral("syncList"));
    m_list->setAccessibleName(QStringLiteral("Attendances"));
    m_list->setModel(m_model);
    // A view does not take ownership of its delegate, so the list is also made its parent.
    m_list->setItemDelegate(new SyncRowDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, &SyncView::showRowMenu);
    m_body = new QStackedWidget;
    m_body->insertWidget(BusyPage, m_busy);
    m_body->insertWidget(EmptyPage, m_empty);
    m_body->insertWidget(ListPage, m_list);

    // The review row: the days to check, the switch that narrows the list to
    // them, and the export.
    m_checks = new CustomText(QString(), CustomText::Style{{}, Dimensions::font14(), 600});
    m_checks->setObjectName(QStringLiteral("checksSummary"));
    m_onlyChecks = new QCheckBox(QStringLiteral("Only days to check"));
    m_onlyChecks->setObjectName(QStringLiteral("onlyDaysToCheck"));
    m_onlyChecks->setAccessibleName(QStringLiteral("Only days to check"));
    m_onlyChecks->setFont(AppStyle::font(Dimensions::font14(), 500));
    connect(m_onlyChecks, &QCheckBox::toggled, this,
            [this](bool only) { m_controller.setOnlyDaysToCheck(only); });
    // The line that says the terminal records no keys.
    m_notice = new CustomText(QString(), CustomText::Style{AppStyle::kNeutral, Dimensions::font14(), 500});
    m_notice->setObjectName(QStringLiteral("classificationNotice"));
    m_notice->setWordWrap(true);
    // Stays hidden until refreshChecks() finds a text for it.
    m_notice->setVisible(false);
    // The current row's actions.
    const CustomElevatedButton::Options actionLook{AppStyle::kNeutral, {}, {}, {}};
    // The button, the key and the menu entry of an action call the same method, which looks up the
    // current row at that moment. No row is captured here, so the buttons need no new handlers
    // when the current row changes.
    m_addPunch = new CustomElevatedButton(QStringLiteral("Add punch…"), actionLook, [this] { addPunch(); });
    m_addPunch->setObjectName(QStringLiteral("addPunchAction"));
    m_addPunch->setToolTip(QStringLiteral("Add a punch by hand to the current row's day (Ctrl+N)"));
    m_markChecked =
        new CustomElevatedButton(QStringLiteral("Mark as checked"), actionLook, [this] { markChecked(); });
    m_markChecked->setObjectName(QStringLiteral("markCheckedAction"));
    m_markChecked->setToolTip(QStringLiteral("Mark the current row's day as checked (Ctrl+K)"));
    m_include = new CustomElevatedButton(QStringLiteral("Include it anyway"), actionLook,
                                         [this] { includeAnyway(); });
    m_include->setObjectName(QStringLiteral("includeAnywayAction"));
    m_include->setToolTip(QStringLiteral("Upload the current held-back row after all (Ctrl+I)"));
    m_export = new CustomElevatedButton(QStringLiteral("Export CSV"), [this] { chooseExportFile(); });
    m_export->setObjectName(QStringLiteral("exportCsvButton"));
    auto* review = new QHBoxLayout;
    review->setContentsMargins(margin, 0, margin, 8);
    review->addWidget(m_checks);
    review->addSpacing(16);
    review->addWidget(m_onlyChecks);
    review->addStretch();
    review->addWidget(m_addPunch);
    review->addSpacing(8);
    review->addWidget(m_markChecked);
    review->addSpacing(8);
    review->addWidget(m_include);
    // Both actions at the end of the range row, the main one last, so the
    // keyboard reads the screen as the eye does: the range and its actions,
    // then what narrows the list, then the list.
    range->addWidget(m_export);
    range->addSpacing(8);
    range->addWidget(m_syncToZel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addLayout(range);
    auto* notice = new QHBoxLayout;
    notice->setContentsMargins(margin, 0, margin, 8);
    notice->addWidget(m_notice);
    layout->addLayout(notice);
    layout->addLayout(review);
    // The list at the page margin, as the header and the rows above it.
    auto* bodyRow = new QHBoxLayout;
    // The delegate insets its contents by 16 pixels (its kPadX), so the list itself starts that
    // much further out: with a margin of 40 it begins at 24 and its text at 40. The two numbers
    // must change together.
    bodyRow->setContentsMargins(margin - 16, 0, margin - 16, 0);
    bodyRow->addWidget(m_body);
    layout->addLayout(bodyRow, 1);

    // Each call starts from the widget that the one before has placed, so a new control has to be
    // linked to both of its neighbours. The calls come after the layouts because setTabOrder()
    // needs both widgets in the same window.
    setTabOrder(m_back, m_export);
    setTabOrder(m_export, m_syncToZel);
    setTabOrder(m_syncToZel, m_onlyChecks);
    setTabOrder(m_onlyChecks, m_addPunch);
    setTabOrder(m_addPunch, m_markChecked);
    setTabOrder(m_markChecked, m_include);
    setTabOrder(m_include, m_list);

    // The row actions' keys, on the list, and the context menu from the
    // keyboard.
    const auto onList = [this](const QKeySequence& key, auto action) {
        auto* shortcut = new QShortcut(key, m_list);
        // The key works only while the list itself has the focus, not from the other controls of
        // the screen.
        shortcut->setContext(Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    onList(QKeySequence(Qt::CTRL | Qt::Key_N), [this] { addPunch(); });
    onList(QKeySequence(Qt::CTRL | Qt::Key_K), [this] { markChecked(); });
    onList(QKeySequence(Qt::CTRL | Qt::Key_I), [this] { includeAnyway(); });
    // visualRect() is in viewport coordinates, as is the point that a right click hands to
    // showRowMenu().
    onList(QKeySequence(Qt::SHIFT | Qt::Key_F10),
           [this] { showRowMenu(m_list->visualRect(m_list->currentIndex()).center()); });
    // The selection model is the one that setModel() created above. Setting another model later
    // would replace it, and this connection would not follow.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { refreshActions(); });

    // Enter opens the confirmation, as the screen's main action.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        // Return and the keypad's Enter are separate key codes, so each gets its own shortcut. The
        // context lets them work from any child that has the focus, but not from a dialog, which
        // is a window of its own.
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] { m_controller.syncToZel(); });
    }
    // Escape and Alt+Left go back, as the Back button does.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Back)}) {
        auto* shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        // Goes through the button instead of calling goBack, so the question about unsaved flips
        // is asked on this way too.
        connect(shortcut, &QShortcut::activated, m_back, &QToolButton::click);
    }

    controller.onRefresh(this, SyncController::kListGroup, [this] { rebuild(); });
    controller.onRefresh(this, SyncController::kStateGroup, [this] { refreshState(); });
    controller.onRefresh(this, SyncController::kChecksGroup, [this] {
        refreshChecks();
        // The bars and notes of the rows depend on the checks as well, but the model is bound to
        // the list group alone; the visible rows are therefore repainted here.
        m_list->viewport()->update();
    });
    // The refreshes report later changes only, so the first state is drawn by hand, once the
    // widgets that rebuild() touches exist.
    rebuild();
}

void SyncView::refreshState() {
    // Started only in Ready; otherwise the button says why.
    const bool ready = m_controller.canStart();
    m_syncToZel->setText(m_controller.syncButtonText());
    m_syncToZel->setAccessibleName(m_syncToZel->text());
    m_syncToZel->setEnabled(ready);
    // Export follows the same condition as the upload, so both are on or off together.
    m_export->setEnabled(ready);
    refreshActions();
}

// Gives the log index of the list's current row, or nothing while loading, without a current row,
// or when that row lies past the shown ones. The last test matters when the controller's count has
// dropped before the list has followed: current row 12 with 5 rows shown gives nothing instead of
// an invalid index for logIndex().
std::optional<std::size_t> SyncView::currentLog() const {
    const QModelIndex current = m_list->currentIndex();
    if (m_controller.isLoading() || !current.isValid() ||
        std::size_t(current.row()) >= m_controller.shownRowCount()) {
        return std::nullopt;
    }
    return m_controller.logIndex(std::size_t(current.row()));
}

// Whether an action is enabled depends on the current row; whether it is visible depends only on
// there being rows at all. Without a row the && stops first, so *row is not read when empty. Runs
// on each change of the current row as well as on refreshes.
void SyncView::refreshActions() {
    const std::optional<std::size_t> row = currentLog();
    m_addPunch->setEnabled(row && m_controller.canAddPunch(*row));
    m_markChecked->setEnabled(row && m_controller.canMarkChecked(*row));
    m_include->setEnabled(row && m_controller.canInclude(*row));
    // Asks rowCount() and not shownRowCount(), so the buttons keep their place, merely disabled,
    // when narrowing the list leaves no row.
    const bool ready = !m_controller.isLoading() && m_controller.rowCount() > 0;
    m_addPunch->setVisible(ready);
    m_markChecked->setVisible(ready);
    m_include->setVisible(ready);
}

// Takes a point in viewport coordinates. The row under it is made current first, because the
// actions work on the current row; a point below the last row leaves the current row as it is, and
// the menu is then for that one.
void SyncView::showRowMenu(const QPoint& at) {
    const QModelIndex index = m_list->indexAt(at);
    if (index.isValid()) {
        m_list->setCurrentIndex(index);
    }
    const std::optional<std::size_t> row = currentLog();
    if (!row) {
        return;
    }
    // Owned by the screen: it goes with it.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("syncRowMenu"));
    menu->setAccessibleName(QStringLiteral("Row actions"));
    // Each call makes a new menu; without this the closed ones would pile up until the screen
    // goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setFont(AppStyle::font(Dimensions::font14(), 500));
    QAction* add = menu->addAction(QStringLiteral("Add punch…"), this, [this] { addPunch(); });
    add->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    add->setEnabled(m_controller.canAddPunch(*row));
    QAction* mark = menu->addAction(QStringLiteral("Mark as checked"), this, [this] { markChecked(); });
    mark->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    mark->setEnabled(m_controller.canMarkChecked(*row));
    QAction* include =
        menu->addAction(QStringLiteral("Include it anyway"), this, [this] { includeAnyway(); });
    include->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    include->setEnabled(m_controller.canInclude(*row));
    // popup() returns at once and the menu stays open after this method has ended, which is why it
    // lives on the heap.
    menu->popup(m_list->viewport()->mapToGlobal(at));
}

void SyncView::addPunch() {
    if (const auto row = currentLog()) {
        m_controller.askAddPunch(*row);
    }
}

void SyncView::markChecked() {
    // Asked again although the button is disabled when this is false: Ctrl+K on the list comes
    // here whatever the button's state. includeAnyway() does the same for Ctrl+I.
    if (const auto row = currentLog(); row && m_controller.canMarkChecked(*row)) {
        m_controller.launch(m_controller.markChecked(*row), QStringLiteral("Mark as checked"));
    }
}

void SyncView::includeAnyway() {
    if (const auto row = currentLog(); row && m_controller.canInclude(*row)) {
        m_controller.launch(m_controller.includeAnyway(*row), QStringLiteral("Include it anyway"));
    }
}

void SyncView::refreshChecks() {
    // Counted over all rows and not just the shown ones: if the check box narrowed the list to
    // nothing and then vanished with it, it could not be turned off again.
    const bool ready = !m_controller.isLoading() && m_controller.rowCount() > 0;
    m_checks->setText(m_controller.checksSummary());
    m_checks->setAccessibleName(m_checks->text());
    // The summary is a label, which Tab passes over: the list says it too,
    // so a screen reader hears it on reaching the punches.
    m_list->setAccessibleDescription(ready ? m_checks->text() : QString());
    // The notice has its own condition: loading blanks it, but it does not need any rows to be
    // shown.
    m_notice->setText(m_controller.isLoading() ? QString() : m_controller.notice());
    m_notice->setAccessibleName(m_notice->text());
    m_notice->setVisible(!m_notice->text().isEmpty());
    refreshActions();
    m_checks->setVisible(ready);
    m_onlyChecks->setVisible(ready);
    m_export->setVisible(ready);
}

namespace {

// The path is taken by value because the string that fileSelected hands over is only a reference,
// while the export goes on after the handler has returned. The controller is held by reference and
// must outlive the export.
QCoro::Task<> exportTo(SyncController& controller, QString path) {
    co_await controller.exportCsv(std::move(path));
}

} // namespace

// Only prepares the dialog; the export starts when a file has been selected, so cancelling leaves
// nothing to undo. Without a Documents folder the home folder is proposed.
void SyncView::chooseExportFile() {
    // In the Documents folder, named after the range.
    const QString name =
        QStringLiteral("punches-%1-to-%2.csv").arg(m_controller.fromDateParam(), m_controller.toDateParam());
    const QString folder = kit::documentsFolder().value_or(QDir::homePath());
    auto* dialog = new QFileDialog(this, QStringLiteral("Export CSV"), QDir(folder).filePath(name),
                                   QStringLiteral("CSV files (*.csv)"));
    dialog->setObjectName(QStringLiteral("exportCsvDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without a suffix gets this one: june becomes june.csv.
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        m_controller.launch(exportTo(m_controller, path), QStringLiteral("Export CSV"));
    });
    dialog->open(); // no event loop of its own
}

// Brings the texts and buttons up to date, then chooses the page: loading comes before empty, and
// empty before the list. It can run any number of times; only the first showing of the list is
// treated specially, through m_listShown.
void SyncView::rebuild() {
    m_from->setText(QStringLiteral("From: ") + m_controller.fromDateLabel());
    m_to->setText(QStringLiteral("To: ") + m_controller.toDateLabel());
    m_from->setAccessibleName(m_from->text());
    m_to->setAccessibleName(m_to->text());
    refreshChecks();
    refreshState();
    // Read before the page changes, since hiding a page takes the focus away from what is on it.
    const bool hadFocus = m_list->hasFocus();
    if (m_controller.isLoading()) {
        m_body->setCurrentIndex(BusyPage);
    } else if (m_controller.attendances().empty() || m_controller.rowCount() == 0) {
        // The test above uses rowCount(), so a list narrowed to no rows keeps the list page and
        // does not claim that nothing was found.
        m_body->setCurrentIndex(EmptyPage);
    } else {
        m_body->setCurrentIndex(ListPage);
        // A first current row gives the row actions and their keys something to work on. A current
        // row that is still valid is kept, and with no shown rows index(0) is invalid and nothing
        // becomes current.
        if (!m_list->currentIndex().isValid()) {
            m_list->setCurrentIndex(m_model->index(0));
        }
        // The list first shown takes the keyboard from the Back button the
        // screen came up on, so Enter then syncs instead of going back.
        if (hadFocus) {
            m_list->setFocus();
        }
        // Done once per screen; later rebuilds leave the focus where the user has put it.
        if (!m_listShown) {
            m_listShown = true;
            // After the screen has come up (on its Back button, or still on
            // the control that opened it).
            QTimer::singleShot(0, this, [this] {
                // Takes the focus only if nothing has it, Back has it, or it lies outside this
                // screen, so a control here that the user has already reached keeps it. With this
                // as the timer's context, the call is dropped if the screen is destroyed first.
                QWidget* focused = QApplication::focusWidget();
                if (!focused || focused == m_back || !isAncestorOf(focused)) {
                    m_list->setFocus(Qt::OtherFocusReason);
                }
            });
        }
    }
}

// Answers the model for one role of one shown row. The controller knows a row by its log index, so
// shownRow is translated first and not used again.
QVariant SyncView::rowData(int shownRow, int role) const {
    const std::size_t row = m_controller.logIndex(std::size_t(shownRow));
    const ValidatedAttendanceLog log = m_controller.log(row);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // The delegate draws from its own roles, so the plain display text can be the full
        // sentence that a screen reader needs.
        return rowText(row);
    case SyncRowDelegate::StaffRole:
        return QStringLiteral("Staff: ") + m_controller.staffName(log.biometricEmployeeId);
    case SyncRowDelegate::DateRole:
        return QStringLiteral("Date: ") + kit::DateText::format(log.dateTime, kit::DateText::dayPattern);
    case SyncRowDelegate::TimeRole:
        return QStringLiteral("Time: ") + kit::DateText::format(log.dateTime, m_controller.timePattern());
    case SyncRowDelegate::IsOutRole:
        return log.isOut;
    case SyncRowDelegate::ReasonRole:
        return punchReasonText(m_controller.reason(row));
    case SyncRowDelegate::ToCheckRole: {
        // Held back, to check, or checked.
        QStringList parts;
        if (const HeldBack held = m_controller.heldBack(row); held != HeldBack::No) {
            parts << (m_controller.isIncluded(row) ? heldBackText(held) + QStringLiteral(", included")
                                                   : heldBackText(held));
        }
        if (const QString day = m_controller.dayNote(row); !day.isEmpty()) {
            parts << day;
        }
        // A held-back row that was included, on a day with a note, gives the held-back text with
        // ", included", then "; " and the day's note. With neither part the result is empty, which
        // the delegate takes as no note to draw.
        return parts.join(QStringLiteral("; "));
    }
    case SyncRowDelegate::FlaggedRole:
        // Either ground is enough: the checks flag the row, or isSent() is false for it. If
        // neither holds, the delegate draws a note in green and without the bar.
        return m_controller.checks().isFlagged(row) || !m_controller.isSent(row);
    default:
        // An invalid QVariant leaves the view its defaults for roles such as font or alignment.
        return {};
    }
}

QString SyncView::rowText(std::size_t row) const {
    const ValidatedAttendanceLog log = m_controller.log(row);
    // Uses the same date and time patterns as the drawn roles, so what is heard matches what is
    // seen. The four values go in with one arg() call, so a staff name that happens to contain %2
    // is not itself filled in.
    QString text =
        QStringLiteral("Staff: %1, Date: %2, Time: %3, %4")
            .arg(m_controller.staffName(log.biometricEmployeeId),
                 kit::DateText::format(log.dateTime, kit::DateText::dayPattern),
                 kit::DateText::format(log.dateTime, m_controller.timePattern()), inOut(log.isOut));
    return text + QStringLiteral(", ") + m_controller.rowNote(row);
}

} // namespace app
