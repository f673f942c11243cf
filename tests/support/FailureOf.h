#pragma once

#include "tests/support/Await.h"

#include <QString>
#include <gtest/gtest.h>

namespace testsupport {

// Runs the task and gives back the message of the error it raised, with the
// error's type checked: another type, or no error at all, fails the test.
template <typename Error, typename T> QString failureOf(QCoro::Task<T> task) {
    try {
        await(std::move(task));
    } catch (const Error& error) {
        return error.message();
    } catch (const std::exception& error) {
        ADD_FAILURE() << "unexpected error type: " << error.what();
        return {};
    }
    ADD_FAILURE() << "no error raised";
    return {};
}

} // namespace testsupport
