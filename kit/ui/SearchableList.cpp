/*
 * Shows a pop-up list with a search field over a window, next to the control it was opened from,
 * and reports the value of the entry picked. open() lays a backdrop over the window and makes the
 * list its child, so freeing the backdrop frees both. Typing refilters the model, the new row
 * count gives the wanted height, and place() fits that into the window. Enter or a click on a row
 * goes through pick(); Escape, the close button and a press on the backdrop go through dismiss().
 * Both end in finish(), which m_finished keeps from running twice.
 */
#include "SearchableList.h"

#include "kit/ui/Icons.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMath>

namespace kit::ui {

// The entries and the indices of those listed now.
class SearchableList::Model : public QAbstractListModel {
public:
    Model(QVector<SearchableEntry> entries, Match match, const SearchableListStyle& style, QObject* parent)
        : QAbstractListModel(parent), m_entries(std::move(entries)), m_match(std::move(match)),
          m_style(style) {
        filter({});
    }

    // Rebuilds the index list in entry order. An empty search, or a list made without a match
    // function, lists every entry. The reset makes views drop their current index, so the caller
    // has to set one again afterwards.
    void filter(const QString& search) {
        beginResetModel();
        m_shown.clear();
        m_shown.reserve(m_entries.size());
        for (int i = 0; i < m_entries.size(); ++i) {
            if (search.isEmpty() || !m_match || m_match(m_entries[i], search)) {
                m_shown.push_back(i);
            }
        }
        endResetModel();
    }

    // Takes a row as listed, not an index into the entries: when only entries 1 and 3 match,
    // m_shown is {1, 3} and row 1 gives entry 3. The row is not checked here, so callers keep it
    // below rowCount().
    const SearchableEntry& entry(int row) const { return m_entries[m_shown[row]]; }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= m_shown.size()) {
            return {};
        }
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
        case Qt::ToolTipRole: {
            // The note is added for display only: text "North" with note "closed" reads "North
            // (closed)". The picked value comes from Qt::UserRole's field instead.
            const SearchableEntry& shown = entry(index.row());
            return shown.note.isEmpty() ? shown.text : shown.text + QStringLiteral("  (") + shown.note + u')';
        }
        case Qt::UserRole:
            return entry(index.row()).value;
        case Qt::FontRole:
            return m_style.entryFont;
        case Qt::SizeHintRole:
            // The same height for each row, which the view's uniform item sizes and the sum in
            // fitHeight() both rely on. The width 0 leaves the row's width to the view.
            return QSize(0, m_style.rowHeight);
        default:
            return {};
        }
    }

private:
    QVector<SearchableEntry> m_entries;
    Match m_match;
    // Refers to the list's own member, which outlives the constructor call; a reference to the
    // constructor's style argument would dangle once it returned.
    const SearchableListStyle& m_style;
    QVector<int> m_shown;
};

SearchableList::SearchableList(QVector<SearchableEntry> entries, Match match, SearchableListStyle style,
                               QWidget* parent)
    : QFrame(parent), m_style(std::move(style)) {
    setObjectName(QStringLiteral("searchableList"));
    setAttribute(Qt::WA_StyledBackground);
    setFrameShape(QFrame::NoFrame);
    const int radius = qRound(m_style.radius);
    // The selectors find the widgets by the object names given below, so a renamed widget loses
    // its look. Each arg() call replaces every occurrence of the lowest marker left: the radius
    // fills all %1, then the accent colour all %2.
    setStyleSheet(
        QStringLiteral(
            "QFrame#searchableList { background: white; border: 1px solid #c8ccd4; border-radius: %1px; }"
            "QFrame#searchRow { background: white; border: 1px solid #c8ccd4; border-radius: %1px; }"
            "QFrame#searchRow[focused=\"true\"] { border: 2px solid %2; }"
            "QLineEdit#searchField { border: none; background: transparent; padding: 0 4px; }"
            "QToolButton#searchClearButton { border: none; background: transparent; }"
            "QToolButton#searchCloseButton { border: none; background: %2; border-radius: %1px; }"
            "QToolButton#searchCloseButton:focus { border: 2px solid #8fb4ff; }"
            "QListView#searchResults { border: none; background: white; outline: none; }"
            "QListView#searchResults::item { padding-left: 12px; padding-right: 12px; color: black; }"
            "QListView#searchResults::item:selected { background: #e3e9f6; color: black; }"
            "QListView#searchResults::item:hover { background: #f0f3fa; }")
            .arg(radius)
            .arg(m_style.accent.name()));

    m_model = new Model(std::move(entries), std::move(match), m_style, this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 0, 8, 6);
    column->setSpacing(0);

    // The search row, centred in its area.
    auto* area = new QWidget(this);
    area->setFixedHeight(qRound(m_style.searchAreaHeight));
    auto* areaLayout = new QHBoxLayout(area);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    areaLayout->setSpacing(qRound(m_style.gap));
    // The search row may not be higher than its fixed area: a row height of 60 in an area of 48
    // becomes 48. The close button uses the same number for both sides and so stays a square
    // beside the row.
    const int rowHeight = std::min(qRound(m_style.searchRowHeight), qRound(m_style.searchAreaHeight));

    auto* searchRow = new QFrame(area);
    searchRow->setObjectName(QStringLiteral("searchRow"));
    searchRow->setAttribute(Qt::WA_StyledBackground);
    searchRow->setFixedHeight(rowHeight);
    auto* searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(6, 0, 4, 0);
    searchLayout->setSpacing(2);
    m_search = new QLineEdit(searchRow);
    m_search->setObjectName(QStringLiteral("searchField"));
    m_search->setPlaceholderText(m_style.searchHint);
    m_search->setAccessibleName(m_style.searchHint);
    m_search->setFont(m_style.searchFont);
    m_search->installEventFilter(this);
    searchLayout->addWidget(m_search, 1);
    m_clear = new QToolButton(searchRow);
    m_clear->setObjectName(QStringLiteral("searchClearButton"));
    m_clear->setAccessibleName(QStringLiteral("Clear search"));
    m_clear->setToolTip(QStringLiteral("Clear search"));
    const int clearSize = qRound(m_style.clearIconSize);
    m_clear->setIcon(makeIcon(IconShape::Clear, QColor(0x8a, 0x90, 0x9c), clearSize));
    m_clear->setIconSize(QSize(clearSize, clearSize));
    m_clear->setCursor(Qt::PointingHandCursor);
    m_clear->setFocusPolicy(Qt::StrongFocus);
    searchLayout->addWidget(m_clear);
    areaLayout->addWidget(searchRow, 1);

    m_close = new QToolButton(area);
    m_close->setObjectName(QStringLiteral("searchCloseButton"));
    m_close->setAccessibleName(QStringLiteral("Close"));
    m_close->setToolTip(QStringLiteral("Close"));
    const int closeSize = qRound(m_style.closeIconSize);
    m_close->setIcon(makeIcon(IconShape::Close, Qt::white, closeSize));
    m_close->setIconSize(QSize(closeSize, closeSize));
    m_close->setFixedSize(rowHeight, rowHeight);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setFocusPolicy(Qt::StrongFocus);
    areaLayout->addWidget(m_close);
    column->addWidget(area);

    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("searchResults"));
    m_list->setAccessibleName(m_style.listName);
    m_list->setModel(m_model);
    m_list->setUniformItemSizes(true);
    m_list->setMinimumSize(0, m_style.rowHeight); // the list shrinks to one row, never the search area
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setMouseTracking(true);
    m_list->installEventFilter(this);
    column->addWidget(m_list, 1);

    setTabOrder(m_search, m_clear);
    setTabOrder(m_clear, m_close);
    setTabOrder(m_close, m_list);

    // The order matters: filtering has cleared the current row, so the first match is made current
    // last, and Enter then picks it. With no match there is no current row and Enter picks
    // nothing.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_model->filter(text);
        fitHeight();
        if (m_model->rowCount() > 0) {
            m_list->setCurrentIndex(m_model->index(0));
        }
    });
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        const QModelIndex current = m_list->currentIndex();
        if (current.isValid()) {
            pick(current.row());
        }
    });
    // Clearing a field that holds text emits textChanged, which lists all entries again.
    connect(m_clear, &QToolButton::clicked, this, [this] {
        m_search->clear();
        m_search->setFocus();
    });
    connect(m_close, &QToolButton::clicked, this, &SearchableList::dismiss);
    // One click can emit both clicked and activated where the platform activates on a single
    // click; pick() ignores the second.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) { pick(index.row()); });
    connect(m_list, &QListView::activated, this, [this](const QModelIndex& index) { pick(index.row()); });

    fitHeight();
}

void SearchableList::fitHeight() {
    // As high as the entries listed, within the limit; at least one row.
    const int rows = m_model->rowCount();
    // The 6 equals the column's bottom margin and the 2 the frame's upper and lower 1 px borders.
    // With a search area of 60, rows of 40 and a limit of 400, 3 rows want 60 + 8 + 120 = 188, and
    // 20 rows want 868 and get 400.
    const double wanted = m_style.searchAreaHeight + 6 + 2 + std::max(rows, 1) * m_style.rowHeight;
    m_wantedHeight = qRound(std::min(wanted, m_style.maxHeight));
    resize(qRound(m_style.width), m_wantedHeight);
    place();
}

SearchableList::~SearchableList() = default;

namespace {

// Fills the window, lets the clicks outside the list close it.
class Backdrop : public QWidget {
public:
    Backdrop(QWidget* window, std::function<void()> onOutside)
        : QWidget(window), m_onOutside(std::move(onOutside)) {
        setObjectName(QStringLiteral("searchableListBackdrop"));
        setGeometry(window->rect());
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // Accepted, so that the press does not travel on to the window under the backdrop.
        event->accept();
        if (m_onOutside) {
            m_onOutside();
        }
    }

private:
    std::function<void()> m_onOutside;
};

} // namespace

// Needs an anchor that is inside a window. The returned list frees itself after closing, once
// control is back in the event loop, so callers should connect to its signals at once and not keep
// the plain pointer beyond closed().
SearchableList* SearchableList::open(QWidget* anchor, QVector<SearchableEntry> entries, Match match,
                                     SearchableListStyle style, const QString& current) {
    QWidget* window = anchor->window();
    auto* list = new SearchableList(std::move(entries), std::move(match), std::move(style));
    auto* backdrop = new Backdrop(window, [list] { list->dismiss(); });
    list->setParent(backdrop);
    list->m_backdrop = backdrop;
    list->m_anchor = anchor;
    // Lets eventFilter() see the window's resizes; finish() takes the filter off again.
    window->installEventFilter(list);
    list->place();
    backdrop->show();
    backdrop->raise();
    list->show();
    list->m_search->setFocus();
    int row = 0;
    if (!current.isEmpty()) {
        // Nothing has been searched yet, so all entries are listed. The first entry with the value
        // wins, and a value that is not found leaves row 0.
        for (int i = 0; i < list->m_model->rowCount(); ++i) {
            if (list->m_model->entry(i).value == current) {
                row = i;
                break;
            }
        }
    }
    if (list->m_model->rowCount() > 0) {
        list->m_list->setCurrentIndex(list->m_model->index(row));
        list->m_list->scrollTo(list->m_model->index(row), QAbstractItemView::PositionAtCenter);
    }
    return list;
}

// Prefers the place below the anchor and changes to the one above only when the list does not fit
// below and there is more room above. Leaves early without a backdrop or an anchor, as when the
// constructor calls fitHeight().
void SearchableList::place() {
    if (!m_backdrop || !m_anchor) {
        return;
    }
    QWidget* window = m_backdrop->parentWidget();
    m_backdrop->setGeometry(window->rect());
    const QRect area = window->rect().adjusted(4, 4, -4, -4);
    const int width = std::min(qRound(m_style.width), area.width());
    const QPoint below = m_anchor->mapTo(window, QPoint(0, m_anchor->height() + 2));
    const QPoint above = m_anchor->mapTo(window, QPoint(0, -2));
    // From the height the entries want, so that a list cut short in a small
    // window grows again when the window grows.
    int height = std::min(m_wantedHeight > 0 ? m_wantedHeight : this->height(), area.height());
    int y = below.y();
    // In a window 600 high the area ends at 595. An anchor 30 high at y 468 puts below at 500 and
    // above at 466; a list of 300 would end at 800, and with 462 above against 95 below it goes to
    // y 166.
    if (y + height > area.bottom()) {
        const int roomAbove = above.y() - area.top();
        const int roomBelow = area.bottom() - below.y();
        if (roomAbove > roomBelow) {
            height = std::min(height, roomAbove);
            y = above.y() - height;
        } else {
            height = std::min(height, roomBelow);
        }
    }
    // The inner max keeps the upper bound from falling under the lower one, for which std::clamp
    // is undefined: an area from 4 to 795 and a width of 792 would give 3.
    const int x = std::clamp(below.x(), area.left(), std::max(area.left(), area.right() - width));
    setGeometry(x, y, width, height);
}

// Searches the text only, not the note or the value: "ANN" finds "Joanna".
bool SearchableList::containsIgnoringCase(const SearchableEntry& entry, const QString& search) {
    return search.isEmpty() || entry.text.toLower().contains(search.toLower());
}

QString SearchableList::searchText() const {
    return m_search->text();
}

// Filters as typing does, through textChanged; setting the text already there changes nothing.
void SearchableList::setSearchText(const QString& text) {
    m_search->setText(text);
}

// The bare texts in listed order, without the notes that the display role adds.
QStringList SearchableList::shownTexts() const {
    QStringList texts;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        texts << m_model->entry(row).text;
    }
    return texts;
}

QAbstractItemModel* SearchableList::model() const {
    return m_model;
}

// Takes a listed row; a row out of range or a list already finished is ignored. The value is
// copied before closing, and receivers get closed() first, then picked().
void SearchableList::pick(int row) {
    if (m_finished || row < 0 || row >= m_model->rowCount()) {
        return;
    }
    const QString value = m_model->entry(row).value;
    finish();
    emit picked(value);
}

void SearchableList::dismiss() {
    if (!m_finished) {
        finish();
    }
}

// The flag is set first, because hiding and moving the focus can run other handlers that come back
// here. Deletion is deferred since this runs inside signals and key events of the list's own
// children, and pick() still emits afterwards. The focus returns to the anchor before closed(), so
// a receiver can move it elsewhere.
void SearchableList::finish() {
    m_finished = true;
    hide();
    if (m_backdrop) {
        m_backdrop->hide();
        m_backdrop->parentWidget()->removeEventFilter(this);
        m_backdrop->deleteLater();
    } else {
        deleteLater();
    }
    if (m_anchor) {
        m_anchor->setFocus();
    }
    emit closed();
}

bool SearchableList::eventFilter(QObject* watched, QEvent* event) {
    if (m_backdrop && watched == m_backdrop->parentWidget() && event->type() == QEvent::Resize) {
        place();
    } else if (watched == m_search &&
               (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        auto* row = m_search->parentWidget();
        row->setProperty("focused", event->type() == QEvent::FocusIn);
        // A style sheet does not re-evaluate a property selector by itself when the property
        // changes; polishing again makes the row's focus border appear or go.
        row->style()->unpolish(row);
        row->style()->polish(row);
    } else if (watched == m_search && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The arrows move the list's current row while the focus stays in the field, so typing can
        // go on. They stop at the ends: in 5 rows, Down on row 4 gives 5, clamped to 4. The key is
        // consumed even when nothing is listed.
        if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) {
            const int count = m_model->rowCount();
            if (count > 0) {
                const int current = m_list->currentIndex().isValid() ? m_list->currentIndex().row() : -1;
                const int next = std::clamp(current + (key->key() == Qt::Key_Down ? 1 : -1), 0, count - 1);
                m_list->setCurrentIndex(m_model->index(next));
            }
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// Gets the keys that the child widgets did not accept. Escape stays accepted, so it closes the
// list without also reaching a dialog under it.
void SearchableList::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The search box and the list pick with Enter and then let the key
        // go on; it ends here, so that it never also presses a dialog's
        // default button under the list.
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

} // namespace kit::ui
