#include "StopSignals.h"

#include "engine/platform/ApplicationInfo.h"

#include <csignal>

namespace trayfulapp {

namespace {
// Only an atomic store: safe in a signal handler.
void RequestStop(int) { engine::Application::RequestQuit(); }
}  // namespace

void InstallStopSignals() {
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

}  // namespace trayfulapp
