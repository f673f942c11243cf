#pragma once

#include <QListView>

namespace kit::ui {

// A list view set up for long lists of records: every row the same height
// (the view measures one row, not 200,000), scrolled by pixel, one row
// selected at a time, no editing by typing. Give it a RecordListModel and a delegate.
class RecordListView : public QListView {
    Q_OBJECT
public:
    explicit RecordListView(QWidget* parent = nullptr);
};

// The same set-up for a QListView made elsewhere.
void setUpRecordList(QListView& view);

} // namespace kit::ui
