#pragma once
// SIGINT and SIGTERM ask the run to stop: the frame loop sees the request at its next turn, ends
// the session cleanly (quit notifications, store saved, summary printed) and the process exits 0.

namespace trayfulapp {

/// Routes both signals to engine::Application::RequestQuit, replacing whatever was set before
/// (a shell starts background jobs with SIGINT ignored, and the window library leaves an ignored
/// signal alone, so Ctrl-C or `kill -INT` would otherwise do nothing).
void InstallStopSignals();

}  // namespace trayfulapp
