#include "../../engine/src/CloseRequest.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QWidget>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>

using pelodex_engine::CloseRequestFilter;

namespace {

// An X11 client message as the xcb platform hands it to native filters.
struct ClientMessage {
    std::uint8_t responseType = 33;
    std::uint8_t format = 32;
    std::uint16_t sequence = 0;
    std::uint32_t window = 0;
    std::uint32_t type = 0;
    std::uint32_t data32[5] = {};
};

constexpr CloseRequestFilter::X11Atoms kAtoms{101, 202};

// The window manager's close of a window that a modal dialog blocks is
// dropped by the toolkit; the filter turns it into a close of the window.
// Anything else, and a close without a modal dialog, is left alone.
TEST(CloseRequest, AWindowManagersCloseClosesTheWindowBehindAModalDialogOnly) {
    struct Case {
        const char* name;
        bool modal;
        bool ownWindow;
        std::uint32_t type;
        std::uint32_t protocol;
        bool taken;
    };
    const Case cases[] = {
        {"close behind a dialog", true, true, kAtoms.protocols, kAtoms.deleteWindow, true},
        {"close without a dialog", false, true, kAtoms.protocols, kAtoms.deleteWindow, false},
        {"another window", true, false, kAtoms.protocols, kAtoms.deleteWindow, false},
        {"a ping", true, true, kAtoms.protocols, 303, false},
        {"another message", true, true, 404, kAtoms.deleteWindow, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget view;
        view.resize(400, 300);
        view.show();
        std::unique_ptr<QDialog> dialog;
        if (c.modal) {
            dialog = std::make_unique<QDialog>(&view);
            dialog->setModal(true);
            dialog->open();
        }
        CloseRequestFilter filter(&view, kAtoms);
        ClientMessage message;
        message.window = static_cast<std::uint32_t>(view.winId()) + (c.ownWindow ? 0 : 1);
        message.type = c.type;
        message.data32[0] = c.protocol;
        qintptr result = -1;
        EXPECT_EQ(filter.nativeEventFilter("xcb_generic_event_t", &message, &result), c.taken);
        QApplication::processEvents();
        EXPECT_EQ(view.isVisible(), !c.taken);
        if (dialog) {
            dialog->reject();
        }
    }
}

} // namespace
