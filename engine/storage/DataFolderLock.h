#pragma once
// One process at a time per data folder. Two games on one folder would each keep their own copy
// of the store in memory and overwrite each other's saves (a later win of level 1 over a win of
// level 5), so the second is refused before it opens anything.
//
// The lock is an advisory lock (flock) on "<folder>/trayful.lock", held for the object's life.
// The kernel drops it when the process ends in any way, a kill -9 included, so a crash never
// leaves a folder locked. The file itself stays; it holds the holder's process id for messages.
#include <filesystem>
#include "engine/log/Result.h"

#include <memory>
#include <string>

namespace engine {

class DataFolderLock {
public:
    /// Locks `folder` (which must exist). Fails when another process holds it or the lock file
    /// cannot be made, with the one-line reason naming the folder.
    static Result<std::unique_ptr<DataFolderLock>> Acquire(const std::filesystem::path& folder);

    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    /// The lock file's name inside a data folder.
    static constexpr const char* kFileName = "trayful.lock";

private:
    explicit DataFolderLock(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

}  // namespace engine
