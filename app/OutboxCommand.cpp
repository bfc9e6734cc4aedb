/*
 * Merges the rows of several per-service outbox files into one list ordered by time, and prints it
 * as a table or as JSON lines. The folder is settled first, then each service's file is read in
 * turn and its rows are tagged with the service name. An unreadable file is reported and
 * remembered in the exit status, while the rest are still read and printed.
 */
#include "OutboxCommand.h"

#include "engine/storage/DataFolder.h"
#include "sdk/outbox/Outbox.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace trayfulapp {

namespace {

namespace fs = std::filesystem;

// Once the rows of all services are mixed and sorted, this name is what tells where each came
// from.
struct Line {
    std::string service;
    sdk::OutboxRow row;
};

// Keeps a table on one line per row whatever the payload holds.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return text;
}

}  // namespace

int RunOutbox(const OutboxOptions& options, std::FILE* out, std::FILE* err) {
    fs::path folder;
    if (!options.dataDir.empty()) {
        std::error_code ec;
        // With an error_code, a path that cannot be examined gives false instead of an exception,
        // and so ends in the same message.
        if (!fs::is_directory(options.dataDir, ec)) {
            std::fprintf(err, "trayful: data folder '%s' does not exist\n", options.dataDir.c_str());
            return 2;
        }
        folder = options.dataDir;
    } else {
        std::string error;
        folder = engine::ResolveDataFolder("", &error);
        if (folder.empty()) {
            std::fprintf(err, "trayful: %s\n", error.c_str());
            return 2;
        }
    }

    int status = 0;
    std::vector<Line> lines;
    for (const char* service : kOutboxServices) {
        if (!options.service.empty() && options.service != service) continue;
        const fs::path file = folder / (std::string(service) + ".sqlite");
        std::error_code ec;
        // A service without a file is skipped silently and leaves the status at 0.
        if (!fs::exists(file, ec)) continue;
        std::string error;
        auto rows = sdk::Outbox::ReadFile(file, &error);
        if (!rows) {
            std::fprintf(err, "trayful: %s\n", error.c_str());
            // Stays 2 through the remaining services, whatever they yield.
            status = 2;
            continue;
        }
        for (sdk::OutboxRow& row : *rows) lines.push_back({service, std::move(row)});
    }
    // Times are UTC text of one fixed width, so they order as text; within a service the
    // arrival order breaks ties.
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.row.time < b.row.time; });

    if (options.json) {
        for (const Line& l : lines) {
            // The false turns exceptions off: text that is not JSON comes back as a discarded
            // value, and the next line then carries the raw text as a JSON string.
            nlohmann::ordered_json payload = nlohmann::ordered_json::parse(l.row.payload, nullptr, false);
            if (payload.is_discarded()) payload = l.row.payload;
            const nlohmann::ordered_json line = {{"service", l.service}, {"seq", l.row.seq},     {"time", l.row.time},
                                                 {"kind", l.row.kind},   {"name", l.row.name},   {"state", l.row.state},
                                                 {"event_id", l.row.eventId}, {"payload", payload}};
            // Indent -1 keeps the object on one line. The replace handler swaps invalid UTF-8 for
            // a replacement character, where the default would throw.
            std::fprintf(out, "%s\n", line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
        }
        return status;
    }
    // The widths here must match the row format below. They are minimums, so a longer name is
    // printed whole and pushes its row's later columns right.
    std::fprintf(out, "%-24s  %-9s  %-11s  %-28s  %-8s  %-32s  %s\n", "TIME", "SERVICE", "KIND", "NAME", "STATE", "EVENT ID",
                 "PAYLOAD");
    for (const Line& l : lines)
        std::fprintf(out, "%-24s  %-9s  %-11s  %-28s  %-8s  %-32s  %s\n", l.row.time.c_str(), l.service.c_str(),
                     l.row.kind.c_str(), OneLine(l.row.name).c_str(), l.row.state.c_str(), l.row.eventId.c_str(),
                     OneLine(l.row.payload).c_str());
    // Goes to err, so out holds just the header; the exit status is not changed by it.
    if (lines.empty()) std::fprintf(err, "trayful: no outbox rows in '%s'\n", folder.c_str());
    return status;
}

}  // namespace trayfulapp
