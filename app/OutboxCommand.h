#pragma once
// `trayful outbox`: what each outside service's client received, read from the outboxes in the
// data folder without changing them.
#include <cstdio>
#include <string>

namespace trayfulapp {

struct OutboxOptions {
    std::string dataDir;  ///< empty: the default data folder
    std::string service;  ///< empty: every service
    bool json = false;    ///< JSON lines instead of a table
};

/// The services whose outboxes exist, by the name their file carries ("adjust.sqlite", ...).
inline constexpr const char* kOutboxServices[] = {"adjust", "amplitude", "facebook", "firebase"};

/// Prints every row, oldest first and newest last, to `out`; one-line errors go to `err`.
/// Returns 0, or 2 when the folder or an outbox could not be read (the readable ones are still
/// printed).
int RunOutbox(const OutboxOptions& options, std::FILE* out = stdout, std::FILE* err = stderr);

}  // namespace trayfulapp
