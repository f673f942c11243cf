#include "kit/BackgroundWork.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#ifdef PELODEX_TEST_WIDGETS
#include <QApplication>
#endif

// Every test runs inside a Qt application object on the main thread, so that
// sockets, timers and coroutines work as they do in the application.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
#ifdef PELODEX_TEST_WIDGETS
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    const int result = RUN_ALL_TESTS();
    // Waits that the tests' objects ended when they went resume now, so
    // their frames are freed before the leak check at exit.
    kit::finishBackgroundWork();
    return result;
}
