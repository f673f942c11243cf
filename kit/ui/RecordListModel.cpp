/*
 * Serves rows to views through the caller's functions and keeps just the row count it last
 * announced, m_rows. A reset reads the count again; until then the views work with the old one,
 * and holds checks each access against both the announced and the present count.
 */
#include "RecordListModel.h"

namespace kit::ui {

RecordListModel::RecordListModel(RowCount rowCount, Data data, QObject* parent)
    : QAbstractListModel(parent), m_rowCount(std::move(rowCount)), m_data(std::move(data)) {
    m_rows = m_rowCount ? m_rowCount() : 0;
}

void RecordListModel::reset() {
    beginResetModel();
    // Read between begin and end, so that the views learn the new count as part of the reset.
    m_rows = m_rowCount ? m_rowCount() : 0;
    endResetModel();
}

std::optional<std::uint64_t> RecordListModel::keyOf(int row) const {
    if (!m_rowKey || row < 0 || row >= m_rows) {
        return std::nullopt;
    }
    return m_rowKey(row);
}

int RecordListModel::rowOfKey(std::uint64_t key, int hint) const {
    if (!m_rowKey) {
        return -1;
    }
    // A record that did not move is found with one key call instead of a scan.
    if (hint >= 0 && hint < m_rows && m_rowKey(hint) == key) {
        return hint;
    }
    for (int row = 0; row < m_rows; ++row) {
        if (m_rowKey(row) == key) {
            return row;
        }
    }
    return -1;
}

void RecordListModel::rowChanged(int row) {
    if (row < 0 || row >= m_rows) {
        return;
    }
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed);
}

void RecordListModel::bindRefresh(Controller& controller, const QString& group) {
    controller.onRefresh(this, group, [this] { reset(); });
}

int RecordListModel::rowCount(const QModelIndex& parent) const {
    // The count the views were told: records that grew or shrank since are
    // announced by the next reset, never seen half-way.
    return parent.isValid() ? 0 : m_rows;
}

// With 10 rows announced and 7 records left, row 8 is refused here, so the caller's functions are
// not asked for a record that is gone.
bool RecordListModel::holds(const QModelIndex& index) const {
    return index.isValid() && !index.parent().isValid() && index.row() < m_rows && index.column() == 0 &&
           (!m_rowCount || index.row() < m_rowCount());
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const {
    if (!holds(index) || !m_data) {
        return {};
    }
    return m_data(index.row(), role);
}

bool RecordListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // A setter that returns false leaves the views unnotified.
    if (!holds(index) || !m_setData || !m_setData(index.row(), value, role)) {
        return false;
    }
    emit dataChanged(index, index, {role});
    return true;
}

Qt::ItemFlags RecordListModel::flags(const QModelIndex& index) const {
    if (!holds(index)) {
        return Qt::NoItemFlags;
    }
    return m_flags ? m_flags(index.row()) : (Qt::ItemIsEnabled | Qt::ItemIsSelectable);
}

} // namespace kit::ui
