#pragma once

#include <QListView>
#include <cstdint>
#include <optional>

namespace kit::ui {

// A list view set up for long lists of records: every row the same height
// (the view measures one row, not 200,000), scrolled by pixel, one row
// selected at a time, no editing by typing and no type-ahead search (which
// would build every row's text per key). Give it a RecordListModel and a
// delegate. When the model gives row keys, the current row stays on its
// record when the list is rebuilt, wherever the record moved; a record that
// is gone leaves no current row. Reached from the keyboard, the list selects
// its current row (the one it had last, or the first) and tells assistive
// technology about it after the list itself, so a screen reader says the row
// and not only the list.
class RecordListView : public QListView {
    Q_OBJECT
public:
    explicit RecordListView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    void keyboardSearch(const QString& search) override;

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void restoreCurrent();

    std::optional<std::uint64_t> m_currentKey;
    int m_currentRow = -1;
    bool m_restoring = false;
};

// The same set-up for a QListView made elsewhere.
void setUpRecordList(QListView& view);

} // namespace kit::ui
