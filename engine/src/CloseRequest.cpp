#include "CloseRequest.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMetaObject>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(PELODEX_ENGINE_HAVE_XCB)
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>
#endif

namespace pelodex_engine {
namespace {

#if defined(PELODEX_ENGINE_HAVE_XCB)
std::uint32_t internAtom(xcb_connection_t* connection, const char* name) {
    const auto cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply) {
        return 0;
    }
    const std::uint32_t atom = reply->atom;
    std::free(reply);
    return atom;
}

std::optional<CloseRequestFilter::X11Atoms> readAtoms() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) {
        return std::nullopt; // another platform (offscreen, Wayland)
    }
    CloseRequestFilter::X11Atoms atoms{internAtom(connection, "WM_PROTOCOLS"),
                                       internAtom(connection, "WM_DELETE_WINDOW")};
    if (atoms.protocols == 0 || atoms.deleteWindow == 0) {
        return std::nullopt;
    }
    return atoms;
}
#else
std::optional<CloseRequestFilter::X11Atoms> readAtoms() {
    return std::nullopt;
}
#endif

// The layout of an X11 client message as the xcb platform hands it over.
struct ClientMessage {
    std::uint8_t responseType;
    std::uint8_t format;
    std::uint16_t sequence;
    std::uint32_t window;
    std::uint32_t type;
    std::uint32_t data32[5];
};
constexpr std::uint8_t kClientMessage = 33;

} // namespace

CloseRequestFilter::CloseRequestFilter(QWidget* view) : CloseRequestFilter(view, readAtoms()) {}

bool CloseRequestFilter::isCloseRequest(const QByteArray& eventType, void* message) const {
    if (!m_view || !message || !m_view->testAttribute(Qt::WA_WState_Created)) {
        return false;
    }
    const auto window = static_cast<std::uintptr_t>(m_view->winId());
#if defined(Q_OS_WIN)
    if (eventType == "windows_generic_MSG") {
        const MSG* msg = static_cast<const MSG*>(message);
        return msg->message == WM_CLOSE && reinterpret_cast<std::uintptr_t>(msg->hwnd) == window;
    }
#endif
    if (eventType == "xcb_generic_event_t" && m_atoms) {
        const auto* event = static_cast<const ClientMessage*>(message);
        return (event->responseType & 0x7f) == kClientMessage && event->format == 32 &&
               event->window == window && event->type == m_atoms->protocols &&
               event->data32[0] == m_atoms->deleteWindow;
    }
    return false;
}

bool CloseRequestFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) {
    // Without a modal dialog the toolkit delivers the close itself.
    if (!QApplication::activeModalWidget() || !isCloseRequest(eventType, message)) {
        return false;
    }
    closeLater();
    if (result) {
        *result = 0;
    }
    return true;
}

void CloseRequestFilter::closeLater() {
    QMetaObject::invokeMethod(
        m_view.data(),
        [view = m_view] {
            if (view) {
                view->close();
            }
        },
        Qt::QueuedConnection);
}

} // namespace pelodex_engine
