// The review before upload on a large company: link suggestions for 2,000
// unlinked terminal users against 2,000 unlinked staff members (names that
// share first names and surnames, written by the terminal in capitals,
// surname first, with an initial, or with a middle name), and the days to
// check and the CSV export of 200,000 classified punches.
//
// A plain program: prints the figures and ends with a non-zero status when
// the suggestions take more than 0.2 s, or the days to check or the export
// more than 0.5 s.
//
// Run it from a release build: build/release/bin/pelodex_bench_review

#include "app/logic/DaysToCheck.h"
#include "app/logic/LinkSuggestions.h"
#include "app/logic/PunchCsv.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char* const kFirst[] = {"José",  "María",  "Zoë",    "Ana",    "Luis",  "Sofía",  "Jürgen", "Ingrid",
                              "Chloé", "Mateo",  "Lucía",  "Søren",  "Björn", "Élodie", "Nuño",   "Iñigo",
                              "Paula", "Andrés", "Noémie", "Raúl",   "Clara", "Hugo",   "Irène",  "Óscar",
                              "Marta", "Álvaro", "Pilar",  "Ramón",  "Elena", "Tomás",  "Lea",    "Jonás",
                              "Eva",   "Martín", "Olga",   "Adrián", "Nina",  "Rubén",  "Emma",   "Iván"};
const char* const kLast[] = {
    "Álvarez", "Müller",   "García", "López",   "Pérez",    "Núñez",  "Gómez",    "Fernández", "Schäfer",
    "Jiménez", "Martínez", "Dupont", "Lefèvre", "Sánchez",  "Romero", "Navarro",  "Torres",    "Domínguez",
    "Vázquez", "Ramos",    "Gil",    "Serrano", "Blanco",   "Molina", "Morales",  "Suárez",    "Ortega",
    "Delgado", "Castro",   "Ortiz",  "Rubio",   "Marín",    "Sanz",   "Iglesias", "Medina",    "Garrido",
    "Cortés",  "Castillo", "Santos", "Lozano",  "Guerrero", "Cano",   "Prieto",   "Méndez",    "Cruz",
    "Calvo",   "Gallego",  "Vidal",  "León",    "Herrera"};

struct Names {
    std::vector<app::Staff> staffs;
    std::vector<device::UserInfo> users;
};

Names company() {
    Names names;
    std::mt19937 random(7);
    int64_t id = 1;
    for (const char* first : kFirst) {
        for (const char* last : kLast) {
            const QString name = QString::fromUtf8(first) + u' ' + QString::fromUtf8(last);
            names.staffs.push_back({id++, name.toStdString(), std::nullopt});
        }
    }
    // The terminal lists its users in an order of its own.
    std::vector<std::size_t> order(names.staffs.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::shuffle(order.begin(), order.end(), random);
    for (const std::size_t i : order) {
        const QStringList words = QString::fromStdString(*names.staffs[i].name).split(u' ');
        QString written;
        switch (random() % 4) {
        case 0:
            written = (words[0] + u' ' + words[1]).toUpper();
            break;
        case 1:
            written = words[1] + u' ' + words[0];
            break;
        case 2:
            written = words[0].left(1) + QStringLiteral(". ") + words[1];
            break;
        default:
            written = words[0] + QStringLiteral(" Luis ") + words[1];
            break;
        }
        device::UserInfo user;
        user.uid = int(5000 + i);
        user.name = written;
        names.users.push_back(user);
    }
    return names;
}

std::vector<app::ValidatedAttendanceLog> punches(std::size_t count) {
    std::mt19937 random(11);
    std::vector<app::ValidatedAttendanceLog> logs;
    logs.reserve(count);
    const int staff = 3000;
    for (std::size_t i = 0; i < count; ++i) {
        const int day = 1 + int(i / (count / 28 + 1));
        const int minutes = 7 * 60 + int(random() % 600);
        logs.push_back(
            {kit::LocalDateTime::fromFields(2025, 3, day, minutes / 60, minutes % 60, int(random() % 60)),
             int64_t(1000 + random() % staff), (i % 2) == 1});
    }
    return logs;
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Processor time of the process, which a machine busy with other work
// inflates less than the elapsed time.
double processorSeconds() {
    return double(std::clock()) / CLOCKS_PER_SEC;
}

} // namespace

// Runs `work` once and prints its elapsed and processor time.
template <typename Work> double timed(const char* what, Work work) {
    const auto start = Clock::now();
    const double startProcessor = processorSeconds();
    work();
    const double seconds = secondsSince(start);
    std::printf("%s: %.1f ms (processor %.1f ms)\n", what, seconds * 1e3,
                (processorSeconds() - startProcessor) * 1e3);
    return seconds;
}

int main() {
    const Names names = company();
    std::vector<app::LinkSuggestion> suggestions;
    const double suggestSeconds = timed("link suggestions, 2,000 users x 2,000 staff",
                                        [&] { suggestions = app::suggestLinks(names.users, names.staffs); });
    std::printf("  %zu proposed\n", suggestions.size());

    const auto logs = punches(200000);
    app::DaysToCheck checks;
    const double checkSeconds =
        timed("days to check, 200,000 punches", [&] { checks = app::findDaysToCheck(logs); });
    std::printf("  %zu days flagged\n", checks.days.size());

    std::size_t bytes = 0;
    std::size_t pieces = 0;
    const double csvSeconds = timed("CSV export, 200,000 punches", [&] {
        app::writePunchCsv(logs, checks, names.staffs, [&](std::string_view piece) {
            bytes += piece.size();
            ++pieces;
        });
    });
    std::printf("  %zu bytes in %zu pieces\n", bytes, pieces);

    return suggestSeconds > 0.2 || checkSeconds > 0.5 || csvSeconds > 0.5 ? 1 : 0;
}
