#pragma once

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QPointer>
#include <QString>
#include <QVector>
#include <functional>

class QAbstractItemModel;
class QLineEdit;
class QListView;
class QToolButton;

namespace kit::ui {

// One choice of a searchable list: the value handed back when it is picked
// and the text shown (and searched).
struct SearchableEntry {
    QString value;
    QString text;
    // Shown after the text in the opened list ("linked to Employee ID 8"),
    // never searched and never shown by the closed control.
    QString note = {};
};

// How a searchable list looks. Sizes are logical pixels.
struct SearchableListStyle {
    QString searchHint;                           // placeholder and accessible name of the search box
    QString listName = QStringLiteral("Choices"); // accessible name of the list
    double width = 320;                           // of the opened list
    double maxHeight = 400;                       // of the opened list, search area included
    int rowHeight = 40;                           // of every entry
    double searchAreaHeight = 60;                 // the area holding the search row
    double searchRowHeight = 48;                  // the search row and the close button
    double gap = 10;                              // between the search box and the close button
    double clearIconSize = 20;
    double closeIconSize = 24;
    double radius = 5;
    QColor accent = QColor(0x27, 0x3D, 0x6D); // the close button's fill
    QFont entryFont;
    QFont searchFont;
};

// A list of choices with a search box above it: the opened part of a
// searchable drop-down. While the search text is not empty only the entries
// for which `match(entry, text)` holds are listed; the list is filtered again
// on every change of the text. Picking an entry (click, Enter) closes the
// list and then emits `picked` with its value; the close button, Escape or a
// click outside close it without a pick. Enter never reaches the widgets
// under the list. Either way `closed` is emitted once
// and the list is freed.
//
// The search text lives only as long as the opened list: every opening starts
// with an empty search. The list is a model with uniform rows, so long lists
// stay cheap; each row reads as its text to assistive technology.
class SearchableList : public QFrame {
    Q_OBJECT
public:
    using Match = std::function<bool(const SearchableEntry& entry, const QString& search)>;

    SearchableList(QVector<SearchableEntry> entries, Match match, SearchableListStyle style,
                   QWidget* parent = nullptr);
    ~SearchableList() override;

    // Opens a list over the window of `anchor`, below the anchor (above it
    // when there is no room below), with a transparent backdrop that closes
    // it on a click outside. The search box has the focus; it goes back to
    // the anchor when the list closes. The list's current row is the entry
    // whose value is `current` (scrolled into view), else the first.
    static SearchableList* open(QWidget* anchor, QVector<SearchableEntry> entries, Match match,
                                SearchableListStyle style, const QString& current = {});

    // The case-insensitive substring test most lists want; an empty search
    // matches everything.
    static bool containsIgnoringCase(const SearchableEntry& entry, const QString& search);

    QString searchText() const;
    void setSearchText(const QString& text);
    // The texts listed now, in order.
    QStringList shownTexts() const;
    QAbstractItemModel* model() const;

    // Picks the listed entry at `row`, as a click on it does.
    void pick(int row);
    // Closes without a pick.
    void dismiss();

signals:
    void picked(const QString& value);
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    class Model;
    void finish();
    void place();
    void fitHeight();

    SearchableListStyle m_style;
    Model* m_model;
    QLineEdit* m_search;
    QToolButton* m_clear;
    QToolButton* m_close;
    QListView* m_list;
    QPointer<QWidget> m_backdrop;
    QPointer<QWidget> m_anchor;
    bool m_finished = false;
    int m_wantedHeight = 0; // for the entries listed now, before the window's limits
};

} // namespace kit::ui
