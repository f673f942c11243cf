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

    app::SyncArguments arguments() {
        return {&staffs,
                std::make_shared<const app::PunchSubset>(
                    std::make_shared<const std::vector<device::AttendanceLog>>(punches)),
                LocalDateTime::fromFields(2024, 5, 1), LocalDateTime::fromFields(2024, 5, 31), staffPick};
    }

    std::unique_ptr<app::SyncController> makeController() {
        return std::make_unique<app::SyncController>(
            *service, notifier, arguments(),
            [this](app::SyncController&) {
                ++dialogsOpened;
                return [this] {
                    ++dialogsClosed;
                };
            },
            app::SyncController::Upload{gate, folder(), QStringLiteral("ana@example.test")});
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
    int dialogsOpened = 0;
    int dialogsClosed = 0;
};

} // namespace synctest
