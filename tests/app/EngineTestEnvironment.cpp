// The file layer's singletons (file manager, directory watcher service) put
// themselves into the current application's singleton release pool and are
// never made again once that pool releases them. These tests start and stop
// many applications in one process, so the singletons are made up front,
// before any application exists, which keeps them for the whole process.
#include "io/FileManager.h"
#include "io/watch/FileSystemWatcher.h"

#include <gtest/gtest.h>

namespace
{
class EngineSingletons : public ::testing::Environment
{
public:
    void SetUp() override
    {
        KelmEngine::CFileManager::GetInstance();
        KelmEngine::CFileSystemWatcherService::GetInstance();
    }
};

[[maybe_unused]] ::testing::Environment* const g_engineSingletons =
    ::testing::AddGlobalTestEnvironment(new EngineSingletons());
} // namespace
