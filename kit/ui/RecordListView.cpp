#include "RecordListView.h"

namespace kit::ui {

RecordListView::RecordListView(QWidget* parent) : QListView(parent) {
    setUpRecordList(*this);
}

void setUpRecordList(QListView& view) {
    view.setUniformItemSizes(true);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.setSelectionMode(QAbstractItemView::SingleSelection);
}

} // namespace kit::ui
