/*
 * Draws a closed picker box by hand and opens a searchable list under it on demand. The
 * constructor looks up the entry whose value matches the given one and keeps its text; nothing
 * here changes that text later, so a pick shows only once the owner builds a new picker. Clicks
 * and the opening keys all end in openList(), which measures the window afresh for each new list.
 * Picks travel from the list straight to the caller's callback.
 */
#include "CommonDropdownButtonSimplified.h"

#include "app/controls/AppStyle.h"
#include "app/utils/Dimensions.h"
#include "kit/ui/Icons.h"

#include <QKeyEvent>
#include <QPainter>
#include <QtMath>

namespace app {

namespace {
constexpr int kArrowSize = 24;
constexpr int kRowHeight = 40;
constexpr double kSearchAreaHeight = 60;
// The list's frame and the gap under its search area.
constexpr double kListChrome = 6 + 2;
} // namespace

// Five rows need 60 + 8 + 5 * 40 = 268 pixels. The row and search area heights are the ones
// openList() hands to the list, so the two stay in step.
int CommonDropdownButtonSimplified::openedListHeight(int rows) {
    return qCeil(kSearchAreaHeight + kListChrome + rows * kRowHeight);
}

CommonDropdownButtonSimplified::CommonDropdownButtonSimplified(Params params, QWidget* parent)
    : QAbstractButton(parent), m_params(std::move(params)) {
    // A value that matches no entry leaves the text unset, so the box shows the hint as if nothing
    // were chosen. Of entries with equal values the first wins.
    if (m_params.value) {
        for (const auto& item : m_params.items) {
            if (item.value == *m_params.value) {
                m_selectedText = item.text;
                break;
            }
        }
    }
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(AppStyle::font(Dimensions::font14(), 500));
    // Measured once, at construction: a window 800 pixels tall gives a box of 44.
    setFixedHeight(qRound(0.055 * Dimensions::currentWindowSize().height()));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(m_params.hint);
    setText(shownText());
    setAccessibleDescription(m_selectedText ? *m_selectedText : QString());
    connect(this, &QAbstractButton::clicked, this, [this] { openList(); });
}

QString CommonDropdownButtonSimplified::shownText() const {
    return m_selectedText ? *m_selectedText : m_params.hint;
}

bool CommonDropdownButtonSimplified::showsHint() const {
    return !m_selectedText.has_value();
}

kit::ui::SearchableList* CommonDropdownButtonSimplified::openList() {
    // The guarded pointer turns null when the list is destroyed, so a second call returns the list
    // still open and a later one builds a new one.
    if (m_opened) {
        return m_opened;
    }
    const QSizeF window = Dimensions::currentWindowSize();
    kit::ui::SearchableListStyle style;
    style.searchHint = m_params.searchHint;
    style.listName = m_params.hint;
    style.width = m_params.width;
    style.maxHeight = 0.5 * window.height();
    style.rowHeight = kRowHeight;
    style.searchAreaHeight = kSearchAreaHeight;
    style.searchRowHeight = std::min(1.3 * Dimensions::height45(), 56.0);
    style.gap = Dimensions::width10();
    style.clearIconSize = Dimensions::iconSize20();
    style.closeIconSize = Dimensions::iconSize24();
    style.radius = Dimensions::radius10() / 2;
    style.accent = AppStyle::kDarkBlue;
    style.entryFont = AppStyle::font(Dimensions::font14(), 500);
    style.searchFont = AppStyle::font(Dimensions::font14(), 400);
    // The choice goes to the screen through a copy of the callback: the
    // screen rebuilds (and frees) this picker when it stores the choice.
    const auto onChanged = m_params.onChanged;
    m_opened = kit::ui::SearchableList::open(this, m_params.items, m_params.searchMatch, style,
                                             m_params.value.value_or(QString()));
    // The list is the connection's context and the lambda holds only the copied callback, so
    // nothing in it reaches back to a picker that may be gone.
    connect(m_opened, &kit::ui::SearchableList::picked, m_opened, [onChanged](const QString& value) {
        if (onChanged) {
            onChanged(value);
        }
    });
    return m_opened;
}

// The extra 36 covers the 24 pixels of side padding that paintEvent() takes from the text, with 12
// to spare, so the full text fits without an ellipsis.
QSize CommonDropdownButtonSimplified::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(shownText()) + kArrowSize + 36, height()};
}

QSize CommonDropdownButtonSimplified::minimumSizeHint() const {
    return {kArrowSize + 60, height()};
}

void CommonDropdownButtonSimplified::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = Dimensions::radius10() / 2;
    const bool focused = hasFocus();
    painter.setPen(QPen(focused ? AppStyle::kDarkBlue : QColor(0x9e, 0x9e, 0x9e), focused ? 2.0 : 1.0));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);

    // In a box 300 wide the text runs from 12 to 264 and the arrow from 268 to 292, so a long text
    // is cut before it meets the arrow.
    const QRect textBox = rect().adjusted(12, 0, -(kArrowSize + 12), 0);
    painter.setFont(font());
    painter.setPen(showsHint() ? AppStyle::kDarkBlue : QColor(Qt::black));
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(shownText(), Qt::ElideRight, textBox.width()));
    const QRectF arrow(width() - kArrowSize - 8, (height() - kArrowSize) / 2.0, kArrowSize, kArrowSize);
    kit::ui::paintIcon(painter, arrow, kit::ui::IconShape::ArrowDown, QColor(0x44, 0x44, 0x44));
}

void CommonDropdownButtonSimplified::keyPressEvent(QKeyEvent* event) {
    const bool altDown = event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier);
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && m_selectedText) {
        event->ignore(); // a choice made: Enter is the dialog's or the screen's
        return;
    }
    // Enter gets this far only while the hint is showing.
    if (enter || altDown || event->key() == Qt::Key_F4) {
        openList();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event); // Space clicks
}

} // namespace app
