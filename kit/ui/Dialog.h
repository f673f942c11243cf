#pragma once

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <memory>

namespace kit::ui {

// One open modal dialog. Opening never runs an event loop of its own: the
// dialog is shown and the caller goes on; whoever needs the outcome awaits
// `result()`, which resumes on the UI thread when the dialog closes.
class DialogRef {
public:
    DialogRef() = default;

    bool isOpen() const;
    // Closes the dialog if it is still open; otherwise does nothing.
    void close(int result = QDialog::Rejected) const;
    // The dialog's result code once it has closed (QDialog::Accepted or
    // Rejected, or what `close` was given).
    QCoro::Task<int> result() const;
    QDialog* dialog() const;

private:
    friend class Navigator;
    struct State;
    std::shared_ptr<State> m_state;
};

// Emits `closed` once, when its dialog has finished.
class DialogSignal : public QObject {
    Q_OBJECT
signals:
    void closed(int result);
};

struct DialogRef::State {
    QPointer<QDialog> dialog;
    bool closed = false;
    int result = QDialog::Rejected;
    DialogSignal signal;
};

} // namespace kit::ui
