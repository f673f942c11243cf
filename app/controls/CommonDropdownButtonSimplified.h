#pragma once

#include "kit/ui/SearchableList.h"

#include <QAbstractButton>
#include <QPointer>
#include <functional>
#include <optional>

namespace app {

// The searchable staff picker. Closed, it is a white box 0.055 of the
// window's current height tall showing the selected entry's text, or the
// hint in dark blue, with a drop-down arrow at its end. Opened (click, Space,
// Alt+Down, F4, or Enter while nothing is chosen; with a choice made Enter is
// left to the dialog or screen, whose main action it runs), a list at most
// half the window high and `width` wide
// appears under it with a search box and a close button; picking an entry
// closes the list and runs `onChanged` with the entry's value. The picker
// keeps no choice of its own: the screen stores it and builds a new picker
// with the new `value`, so the search text never outlives one opening.
//
// Its accessible name is the hint; its description the selected text.
class CommonDropdownButtonSimplified : public QAbstractButton {
    Q_OBJECT
public:
    struct Params {
        QVector<kit::ui::SearchableEntry> items;
        std::optional<QString> value;
        QString hint;
        QString searchHint;
        double width = 0;
        std::function<void(const QString& value)> onChanged;
        kit::ui::SearchableList::Match searchMatch;
    };

    explicit CommonDropdownButtonSimplified(Params params, QWidget* parent = nullptr);

    // What the closed box shows: the selected entry's text, or the hint.
    QString shownText() const;
    bool showsHint() const;
    // The opened list, while open.
    kit::ui::SearchableList* openedList() const { return m_opened; }
    kit::ui::SearchableList* openList();

    // The height of the opened list when it shows `rows` entries, search
    // area included; a dialog that holds a picker leaves this much room
    // below it.
    static int openedListHeight(int rows);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Params m_params;
    std::optional<QString> m_selectedText;
    QPointer<kit::ui::SearchableList> m_opened;
};

} // namespace app
