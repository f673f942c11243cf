// Decoding of the terminal's tables: a million punches in each attendance
// layout and a hundred thousand users, matched against a table of a thousand
// users.

#include "device/LittleEndian.h"
#include "device/RecordDecoder.h"
#include "kit/DebugLog.h"

#include <benchmark/benchmark.h>
#include <cstdint>

namespace {

constexpr int kPunches = 1'000'000;
constexpr int kUsers = 100'000;
constexpr int kMatchUsers = 1'000;

// Writes a field of exactly `width` bytes: longer text is cut and shorter text is filled up with
// zero bytes. "1234" at width 8 becomes four digits and four zero bytes.
void putText(QByteArray& out, const QByteArray& text, int width) {
    out.append(text.left(width));
    out.append(QByteArray(width - static_cast<int>(text.left(width).size()), '\0'));
}

// A spread of punch times over about two years, as a terminal holds them.
uint32_t punchTime(int i) {
    // The largest value, 771,751,936 + 999,999 * 61 = 832,751,875, fits in 32 bits, so the times
    // rise without wrapping.
    return 0x2E000000u + static_cast<uint32_t>(i) * 61u;
}

// Puts the byte count of the records in front of them. The count leaves out its own four bytes: a
// million records of 16 bytes give 16,000,000.
QByteArray withSizeWord(const QByteArray& records) {
    QByteArray table;
    table.reserve(records.size() + 4);
    device::putU32(table, static_cast<uint32_t>(records.size()));
    table.append(records);
    return table;
}

QByteArray attendanceTable(int recordSize) {
    QByteArray records;
    records.reserve(qsizetype(kPunches) * recordSize);
    // The persons run from 1 to 1,100 over and over while matchUsers() has 1 to 1,000, so about
    // one punch in eleven has no user in the table.
    for (int i = 0; i < kPunches; ++i) {
        // Ids past the user table exercise the fall-back path.
        const int person = 1 + i % (kMatchUsers + kMatchUsers / 10);
        // Each branch must write exactly recordSize bytes or every later record would be read
        // shifted: 2+1+4+1 = 8, 4+4+1+1+6 = 16 and 2+24+1+4+1+8 = 40.
        if (recordSize == 8) {
            device::putU16(records, person);
            records.append(char(i % 5));
            device::putU32(records, punchTime(i));
            records.append(char(i % 2));
        } else if (recordSize == 16) {
            device::putU32(records, 1000 + person);
            device::putU32(records, punchTime(i));
            records.append(char(i % 5));
            records.append(char(i % 2));
            records.append(QByteArray(6, '\0'));
        } else {
            device::putU16(records, person);
            putText(records, QByteArray::number(1000 + person), 24);
            records.append(char(i % 5));
            device::putU32(records, punchTime(i));
            records.append(char(i % 2));
            records.append(QByteArray(8, '\0'));
        }
    }
    return withSizeWord(records);
}

QByteArray userTable() {
    QByteArray records;
    records.reserve(qsizetype(kUsers) * 72);
    // The fields of one record add up to the 72 bytes reserved: 2+1+8+24+4+5+24+4.
    for (int i = 0; i < kUsers; ++i) {
        // The field has 16 bits, so the numbers start again at 0 with user 65,536 and the last
        // 34,464 users repeat earlier ones.
        device::putU16(records, i % 65536);
        records.append(char(i % 100 == 0 ? 14 : 0));
        putText(records, "1234", 8);
        putText(records, "  Staff member " + QByteArray::number(i) + " ", 24);
        device::putU32(records, 500000 + i);
        records.append(QByteArray(5, '\0'));
        putText(records, "day shift", 24);
        // The remainder has at most four digits, so it fits the field; with four digits no zero
        // byte ends the text.
        putText(records, QByteArray::number(i % 10000), 4);
    }
    return withSizeWord(records);
}

std::vector<device::UserInfo> matchUsers() {
    std::vector<device::UserInfo> users;
    users.reserve(kMatchUsers);
    for (int i = 1; i <= kMatchUsers; ++i) {
        device::UserInfo user;
        // uid i and userId 1000 + i are the two numbers attendanceTable() writes for person i, so
        // a punch can be matched by whichever its layout carries.
        user.uid = i;
        user.userId = QString::number(1000 + i);
        user.name = QStringLiteral("Staff %1").arg(i);
        users.push_back(user);
    }
    return users;
}

void decodeAttendance(benchmark::State& state) {
    const int recordSize = static_cast<int>(state.range(0));
    // The table and the users are made before the loop, so only decoding is timed.
    const QByteArray table = attendanceTable(recordSize);
    const auto users = matchUsers();
    for (auto _ : state) {
        auto logs = device::RecordDecoder::decodeAttendance(table, kPunches, users);
        benchmark::DoNotOptimize(logs.data());
        // A decoder that lost records would look faster than it is, so a wrong count marks the run
        // as failed.
        if (logs.size() != size_t(kPunches)) {
            state.SkipWithError("wrong number of punches");
        }
    }
    state.SetItemsProcessed(state.iterations() * kPunches);
    state.SetBytesProcessed(state.iterations() * table.size());
}
// These are the record sizes attendanceTable() can build; any size other than 8 or 16 would be
// written in the 40-byte form.
BENCHMARK(decodeAttendance)->Arg(8)->Arg(16)->Arg(40)->ArgName("record_size")->Unit(benchmark::kMillisecond);

void decodeUsers(benchmark::State& state) {
    const QByteArray table = userTable();
    for (auto _ : state) {
        auto users = device::RecordDecoder::decodeUsers(table, kUsers);
        benchmark::DoNotOptimize(users.data());
        if (users.size() != size_t(kUsers)) {
            state.SkipWithError("wrong number of users");
        }
    }
    state.SetItemsProcessed(state.iterations() * kUsers);
    state.SetBytesProcessed(state.iterations() * table.size());
}
BENCHMARK(decodeUsers)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    kit::DebugLog::setEnabled(false); // the decoders' log lines would only time the terminal
    benchmark::Initialize(&argc, argv);
    // Initialize takes out the options it knows, so whatever is left is a mistyped or unknown one
    // and ends the program before a long run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
