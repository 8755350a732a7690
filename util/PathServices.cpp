/*
 * Keeps one process-wide pointer to the path services and falls back to a built-in implementation
 * while that pointer is null.
 */
#include "util/PathServices.h"

#include <atomic>
#include <unistd.h>

namespace KelmEngine
{
    namespace
    {
        class CDefaultPathServices : public IPathServices
        {
        public:
            std::string GetWritablePath() override
            {
                char buf[4096];
                if (getcwd(buf, sizeof(buf)) == nullptr)
                    return std::string("./");
                std::string path(buf);
                // The root folder already ends with '/', so it stays "/" and does not become "//".
                if (path.empty() || path.back() != '/')
                    path += '/';
                return path;
            }
            bool IsAbsolutePath(const std::string& path) override
            {
                return !path.empty() && (path[0] == '/' || path[0] == '\\');
            }
        };

        CDefaultPathServices& DefaultServices()
        {
            static CDefaultPathServices s_default;
            return s_default;
        }

        // Atomic, so threads may read the pointer while another sets it; the object behind it gets
        // no protection from this.
        std::atomic<IPathServices*> s_services{nullptr};
    }

    void SetPathServices(IPathServices* services) { s_services.store(services); }

    IPathServices* GetPathServices()
    {
        IPathServices* p = s_services.load();
        return p ? p : &DefaultServices();
    }
}
