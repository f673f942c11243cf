#pragma once

#include <QDialog>
#include <QStringList>

class QListWidget;

namespace app {

// Asks once before the suggested links are made: the title with a close
// icon, the question, every pair that will be linked (a list that reads as
// text), and "Cancel" and "Link". Enter links, Escape cancels.
class LinkSuggestedDialog : public QDialog {
    Q_OBJECT
public:
    explicit LinkSuggestedDialog(const QStringList& pairs, QWidget* parent = nullptr);

    QListWidget* pairList() const { return m_pairs; }

private:
    QListWidget* m_pairs;
};

} // namespace app
