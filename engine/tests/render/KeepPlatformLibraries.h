#pragma once
// For tests that open and close real windows under LeakSanitizer.
#include <dlfcn.h>
#include <link.h>

#include <string_view>

namespace rendertest {

/// SDL and Mesa unload the GL driver and libdbus when the last window closes. What those
/// libraries still point at from their own globals would then look leaked to LeakSanitizer,
/// which scans memory at exit; keeping them mapped keeps that memory reachable. Call it while a
/// window is still open.
inline void KeepPlatformLibrariesLoaded() {
    dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void*) {
                std::string_view name = info->dlpi_name ? info->dlpi_name : "";
                for (std::string_view lib : {"/dri/", "libLLVM", "libgallium", "libdbus"})
                    if (name.find(lib) != std::string_view::npos) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
                return 0;
            },
            nullptr);
}

}  // namespace rendertest
