/*
 * Writes the punches field by field with the indentation spelled out in the literals, so no JSON
 * document is built first.
 */
#include "PunchesJson.h"

namespace cli {

void writePunches(kit::JsonStream& out, const std::vector<device::AttendanceLog>& punches) {
    // The framing below would put the brackets of an empty array on two lines.
    if (punches.empty()) {
        out.raw("[]");
        return;
    }
    out.raw("[\n");
    for (std::size_t i = 0; i < punches.size(); ++i) {
        const device::AttendanceLog& punch = punches[i];
        // The comma comes before each record but the first, so none trails the last.
        out.raw(i == 0 ? "  {\n    \"uid\": " : ",\n  {\n    \"uid\": ");
        out.number(punch.uid);
        out.raw(",\n    \"id\": ");
        out.string(punch.id);
        out.raw(",\n    \"state\": ");
        out.number(punch.state);
        out.raw(",\n    \"timestamp\": ");
        out.dateTime(punch.timestamp, true);
        out.raw(",\n    \"type\": ");
        out.number(punch.type);
        out.raw("\n  }");
    }
    out.raw("\n]");
}

} // namespace cli
