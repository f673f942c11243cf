#pragma once

#include "app/controls/QuestionDialog.h"

namespace app {

// Asks whether flips that leaving the sync screen would lose may go
// ("Discard 4 changes?"): Yes accepts, No (the default, which has the focus)
// and Escape reject.
class DiscardChangesDialog : public QuestionDialog {
    Q_OBJECT
public:
    explicit DiscardChangesDialog(const QString& question, QWidget* parent = nullptr);
};

} // namespace app
