#pragma once

class QDialog;
class QToolButton;

namespace app {

// The close cross of a dialog's heading ("Close"): neutral, as large as the
// icons around it; a press rejects the dialog.
QToolButton* dialogCloseButton(QDialog* dialog);

} // namespace app
