#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <optional>

namespace pelodex_engine {

// Makes the window manager's close of the view's window (the title bar's
// close button, Alt+F4, the task bar) close it also while a modal dialog is
// open. The toolkit drops such a close for a window that a modal dialog
// blocks, so the window and the process would stay until the dialog went and
// the window was closed again. The request is taken from the platform's own
// events (WM_CLOSE on Windows, WM_DELETE_WINDOW on X11) and turned into a
// close of the view on the next turn of the event loop; without a modal
// dialog it is left to the toolkit as it is.
class CloseRequestFilter : public QAbstractNativeEventFilter {
public:
    // The two X11 atoms of a close request.
    struct X11Atoms {
        std::uint32_t protocols = 0;    // WM_PROTOCOLS
        std::uint32_t deleteWindow = 0; // WM_DELETE_WINDOW
    };

    // Reads the atoms from the display when the application runs on X11.
    explicit CloseRequestFilter(QWidget* view);
    CloseRequestFilter(QWidget* view, std::optional<X11Atoms> atoms) : m_view(view), m_atoms(atoms) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    bool isCloseRequest(const QByteArray& eventType, void* message) const;
    void closeLater();

    QPointer<QWidget> m_view;
    std::optional<X11Atoms> m_atoms;
};

} // namespace pelodex_engine
