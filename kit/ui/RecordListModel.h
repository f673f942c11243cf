#pragma once

#include "kit/Controller.h"

#include <QAbstractListModel>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace kit::ui {

// A list model over records a controller owns (usually a vector), read
// through functions instead of copied: the row count and what a row shows
// per role, optionally how a row is edited and its flags. The records stay
// where they are; `reset()` tells the views that they changed as a whole,
// `rowChanged(row)` that one row did.
//
// Bound to a controller's refresh group, the model resets whenever that group
// or the whole screen is refreshed, so a list of 200,000 rows is announced in
// one step, never rebuilt row by row.
class RecordListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using RowCount = std::function<int()>;
    using Data = std::function<QVariant(int row, int role)>;
    using SetData = std::function<bool(int row, const QVariant& value, int role)>;
    using Flags = std::function<Qt::ItemFlags(int row)>;
    // What identifies a row's record across resets (a user's uid, a punch's
    // user and time), so that a view keeps its current row on the record.
    using RowKey = std::function<std::uint64_t(int row)>;

    RecordListModel(RowCount rowCount, Data data, QObject* parent = nullptr);

    void setSetData(SetData setData) { m_setData = std::move(setData); }
    void setFlags(Flags flags) { m_flags = std::move(flags); }
    void setRowKey(RowKey key) { m_rowKey = std::move(key); }

    // The key of a row, when keys are given and the row is in the list.
    std::optional<std::uint64_t> keyOf(int row) const;
    // The row holding `key`: `hint` first, then the rest in order; -1 when
    // none does. One pass over the keys at most.
    int rowOfKey(std::uint64_t key, int hint) const;

    // The records changed as a whole (size, order, content).
    void reset();
    // One row's content changed; a row outside the list is ignored.
    void rowChanged(int row);
    // Resets whenever `controller` refreshes `group` or the whole screen,
    // for as long as this model lives.
    void bindRefresh(Controller& controller, const QString& group);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    bool holds(const QModelIndex& index) const;

    RowCount m_rowCount;
    Data m_data;
    SetData m_setData;
    Flags m_flags;
    RowKey m_rowKey;
    int m_rows = 0; // the count the views were last told
};

} // namespace kit::ui
