#pragma once

#include "app/services/ApiService.h"
#include "app/services/CurlTransport.h"
#include "app/services/LocalStorageService.h"
#include "tests/support/Await.h"
#include "tests/support/RecordingNotifier.h"
#include "tests/support/StandinProcess.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>
#include <memory>

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace apitest {

using app::Json;
using namespace std::chrono_literals;

inline constexpr char kFixedToken[] = "7|fixed-test-token-0123456789abcdefghijklmn";

// One stand-in per suite, reset before every test; a fresh home with an open
// store and a notifier that records what the services show.
class StandinFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testsupport::StandinProcess::Options options;
        // The token must be registered when the process starts; signIn() uses it without a login
        // request.
        options.fixedTokens << QString::fromLatin1(kFixedToken);
        standin = new testsupport::StandinProcess(options);
    }
    static void TearDownTestSuite() {
        delete standin;
        standin = nullptr;
    }

    void SetUp() override {
        standin->reset();
        testsupport::await(store.init());
    }

    void signIn(const char* token = kFixedToken) {
        store.user(app::User{"Ana Test", "ana@example.test", std::string(token), std::nullopt});
    }

    app::ApiConfig config(std::chrono::milliseconds timeLimit = app::ApiConfig::kDefaultTimeLimit) const {
        return app::ApiConfig{standin->url(), timeLimit, standin->caCertificates()};
    }

    template <typename Service>
    std::unique_ptr<Service> make(std::optional<app::ApiConfig> with = std::nullopt) {
        return std::make_unique<Service>(store, notifier, transport, with ? *with : config());
    }

    // The one request the stand-in received since the reset.
    Json onlyRequest() const {
        const Json all = standin->requests();
        // EXPECT, since ASSERT cannot be used in a function that returns a value; with no request
        // the caller gets a null Json.
        EXPECT_EQ(all.size(), 1u) << all.dump();
        return all.empty() ? Json() : all.back();
    }

    static inline testsupport::StandinProcess* standin = nullptr;
    app::CurlTransport transport;
    // Declared before the store, so it is set up first and outlives it.
    testsupport::TempHome home;
    app::LocalStorageService store;
    testsupport::RecordingNotifier notifier;
};

} // namespace apitest
