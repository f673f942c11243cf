#pragma once

#include "kit/Controller.h"

#include <QString>
#include <QStringList>

// Objects that write their life into a shared journal, so a test can check
// who was created, initialised, closed and freed, and in which order.
namespace probes {

struct Journal {
    QStringList lines;
    void add(const QString& line) { lines << line; }
};

struct Service {
    Service(Journal& journal, QString name) : journal(journal), name(std::move(name)) {
        journal.add("new " + this->name);
    }
    ~Service() { journal.add("free " + name); }
    Journal& journal;
    QString name;
};

struct OtherService : Service {
    using Service::Service;
};

class ProbeController : public kit::Controller {
public:
    ProbeController(Journal& journal, QString name) : journal(journal), name(std::move(name)) {
        journal.add("new " + this->name);
    }
    ~ProbeController() override { journal.add("free " + name); }
    QCoro::Task<> onInit() override {
        journal.add("init " + name);
        co_return;
    }
    void onClose() override { journal.add("close " + name); }
    Journal& journal;
    QString name;
};

class OtherController : public ProbeController {
public:
    using ProbeController::ProbeController;
};

} // namespace probes
