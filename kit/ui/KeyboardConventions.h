#pragma once

class QDialog;
class QTabBar;
class QWidget;

namespace kit::ui {

// Keys as desktop users expect them, in every window of the application:
// Enter (Return or the keypad's Enter) presses the focused push button or
// tool button, as Space does, before any screen or dialog shortcut sees it.
// Other controls (check boxes, fields, lists, pickers) leave Enter to the
// screen, whose main action it then runs. Installed once; installing again
// does nothing.
void installKeyboardConventions();

// Puts the keyboard on the first input of a dialog that has just opened (a
// field, a picker, a list, a check box), in its Tab order; a dialog without
// one gets its default button. A dialog's close cross never gets it.
void focusFirstInput(QDialog* dialog);

// Ctrl+Tab and Ctrl+Shift+Tab switch `tabs` to the next and the previous tab
// (wrapping around) while the keyboard is anywhere inside `screen`.
void addTabSwitching(QTabBar* tabs, QWidget* screen);

} // namespace kit::ui
