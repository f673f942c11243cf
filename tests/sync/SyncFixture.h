#pragma once

#include "app/modules/sync/SyncArguments.h"
#include "app/modules/sync/controllers/SyncController.h"
#include "app/services/UploadGate.h"
#include "app/services/UploadHistory.h"
#include "app/services/api/AttendanceService.h"
#include "tests/api/StandinFixture.h"

#include <QFileInfo>
#include <memory>
#include <vector>

namespace synctest {

using apitest::Json;
using device::AttendanceLog;
using kit::LocalDateTime;

// A punch of user id `id` on `day` May 2024 at h:m.
inline AttendanceLog punch(const char* id, int day, int h, int m) {
    AttendanceLog log;
    log.id = QString::fromLatin1(id);
    log.timestamp = LocalDateTime::fromFields(2024, 5, day, h, m, 0);
    return log;
}

// The home controller's lists as the sync screen receives them, a signed-in
// attendance service against the stand-in, an upload gate of its own, and a
// confirmation dialog that only counts how often it was opened and closed.
class SyncFixture : public apitest::StandinFixture {
protected:
    void SetUp() override {
        StandinFixture::SetUp();
        signIn();
        service = make<app::AttendanceService>();
        staffs = {{501, "Ana Test", 7}, {502, "Ben Test", 8}, {503, "No Link", std::nullopt}};
        punches = {punch("7", 2, 9, 0), punch("8", 2, 9, 5), punch("7", 2, 17, 0), punch("8", 2, 17, 30)};
    }

    static std::shared_ptr<const app::PunchSubset> listOf(std::vector<AttendanceLog> logs) {
        return std::make_shared<const app::PunchSubset>(
            std::make_shared<const std::vector<AttendanceLog>>(std::move(logs)));
    }

    // The home screen's list is `punches`, handed to the sync screen.
    app::SyncArguments arguments() {
        homeList = listOf(punches);
        return {&staffs,
                homeList,
                LocalDateTime::fromFields(2024, 5, 1),
                LocalDateTime::fromFields(2024, 5, 31),
                staffPick,
                corrections,
                [this] {
                    return homeList;
                }};
    }

    static QCoro::Task<bool> answerWith(bool answer) { co_return answer; }

    std::unique_ptr<app::SyncController> makeController() {
        return std::make_unique<app::SyncController>(
            *service, notifier, arguments(),
            [this](app::SyncController&) {
                ++dialogsOpened;
                return [this] {
                    ++dialogsClosed;
                };
            },
            app::SyncController::Upload{gate, folder(), QStringLiteral("ana@example.test")},
            [this](QString question) {
                questions.push_back(question);
                return answerWith(answer);
            },
            review);
    }

    // The store's folder, where the upload lock and history are.
    QString folder() const { return QFileInfo(store.store()->filePath()).absolutePath(); }
    app::UploadHistory history() const { return app::UploadHistory(folder()); }

    // The logs of the one sync request the stand-in received.
    Json sentLogs() {
        const Json request = onlyRequest();
        return Json::parse(request.value("body", std::string("{}")))["logs"];
    }

    app::UploadGate gate;
    std::unique_ptr<app::AttendanceService> service;
    std::vector<app::Staff> staffs;
    std::vector<AttendanceLog> punches;
    std::optional<QString> staffPick; // the home screen's staff filter
    // The home route's keeper of the flips and its list as it is now.
    std::shared_ptr<app::SyncCorrections> corrections = std::make_shared<app::SyncCorrections>();
    std::shared_ptr<const app::PunchSubset> homeList;
    // The questions asked before leaving, and the answer they get.
    std::vector<QString> questions;
    bool answer = false;
    int dialogsOpened = 0;
    int dialogsClosed = 0;
    // The classification settings and the time of the read.
    app::SyncController::Review review;
};

} // namespace synctest
