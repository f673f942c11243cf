#pragma once

#include "kit/Notifier.h"

#include <vector>

namespace testsupport {

// Keeps every notification shown, in order.
class RecordingNotifier : public kit::Notifier {
public:
    void show(const kit::Notification& notification) override { shown.push_back(notification); }

    std::vector<kit::Notification> shown;
};

} // namespace testsupport
