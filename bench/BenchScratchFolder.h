#pragma once
// A folder of a benchmark's own under the temporary directory, emptied when made and removed
// with the object.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace benchsupport {

class ScratchFolder {
public:
    explicit ScratchFolder(const char* name)
        : m_path(std::filesystem::temp_directory_path() / ("trayful-bench-" + std::to_string(getpid()) + "-" + name)) {
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

}  // namespace benchsupport
