#include "RecordListView.h"

#include "RecordListModel.h"

#include <QFocusEvent>
#include <QTimer>

namespace kit::ui {

RecordListView::RecordListView(QWidget* parent) : QListView(parent) {
    setUpRecordList(*this);
}

void RecordListView::setModel(QAbstractItemModel* model) {
    if (QAbstractItemModel* old = this->model()) {
        disconnect(old, &QAbstractItemModel::modelReset, this, &RecordListView::restoreCurrent);
    }
    QListView::setModel(model);
    m_currentKey.reset();
    m_currentRow = -1;
    if (model) {
        // Queued behind the view's own handling of the reset, which clears
        // the current index.
        connect(model, &QAbstractItemModel::modelReset, this, &RecordListView::restoreCurrent,
                Qt::QueuedConnection);
    }
}

void RecordListView::keyboardSearch(const QString&) {}

void RecordListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QListView::currentChanged(current, previous);
    if (m_restoring) {
        return;
    }
    // Taken while the records and the rows agree, before any rebuild.
    const auto* records = qobject_cast<const RecordListModel*>(model());
    if (current.isValid() && records) {
        m_currentKey = records->keyOf(current.row());
        m_currentRow = current.row();
    }
}

void RecordListView::focusInEvent(QFocusEvent* event) {
    // The row to go to, taken before the base class makes the first row
    // current (which would move the remembered record).
    QModelIndex wanted = currentIndex();
    if (!wanted.isValid() && model() && model()->rowCount() > 0) {
        int row = 0;
        const auto* records = qobject_cast<const RecordListModel*>(model());
        if (records && m_currentKey) {
            row = std::max(0, records->rowOfKey(*m_currentKey, m_currentRow));
        }
        wanted = model()->index(row, 0);
    }
    QListView::focusInEvent(event);
    if (event->reason() == Qt::MouseFocusReason || !wanted.isValid()) {
        return;
    }
    selectionModel()->setCurrentIndex(wanted, QItemSelectionModel::ClearAndSelect);
    scrollTo(wanted);
    // The list's own focus is announced after this handler; the row is
    // announced once more behind it.
    QTimer::singleShot(0, this, [this] {
        if (hasFocus() && currentIndex().isValid()) {
            QListView::currentChanged(currentIndex(), QModelIndex());
        }
    });
}

void RecordListView::restoreCurrent() {
    const auto* records = qobject_cast<const RecordListModel*>(model());
    if (!records || !m_currentKey) {
        return;
    }
    const int row = records->rowOfKey(*m_currentKey, m_currentRow);
    if (row < 0) {
        return;
    }
    m_restoring = true;
    const QModelIndex index = records->index(row);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_currentRow = row;
    m_restoring = false;
    scrollTo(index);
}

namespace {

// Rows laid out per turn: about a millisecond of work.
constexpr int kLayoutBatch = 10'000;

} // namespace

void setUpRecordList(QListView& view) {
    view.setUniformItemSizes(true);
    // A list of 200,000 rows is laid out a portion per turn of the event
    // loop, not all at once on the first paint after a reset.
    view.setLayoutMode(QListView::Batched);
    view.setBatchSize(kLayoutBatch);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.setSelectionMode(QAbstractItemView::SingleSelection);
}

} // namespace kit::ui
