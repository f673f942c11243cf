/*
 * Reads the state that copies of a reference share, so the result outlives the dialog; a
 * default-made reference counts as closed and rejected.
 */
#include "Dialog.h"

#include <QCoroSignal>

namespace kit::ui {

bool DialogRef::isOpen() const {
    return m_state && !m_state->closed;
}

QDialog* DialogRef::dialog() const {
    return m_state ? m_state->dialog.data() : nullptr;
}

void DialogRef::close(int result) const {
    if (isOpen() && m_state->dialog) {
        m_state->dialog->done(result);
    }
}

QCoro::Task<int> DialogRef::result() const {
    auto state = m_state; // kept alive by the frame while it waits
    if (!state) {
        co_return QDialog::Rejected;
    }
    if (!state->closed) {
        // Waits only while the dialog is open: the signal comes once, and a later wait would never
        // resume.
        co_await qCoro(&state->signal, &DialogSignal::closed);
    }
    co_return state->result;
}

} // namespace kit::ui
