#pragma once

namespace KelmEngine
{
class IAttributeFields;
/// The asynchronous loader as the script frame and the settings object use
/// it. The asset subsystem registers its loader; without one there is no
/// device work and every count is 0.
class IAsyncLoader
{
public:
    virtual ~IAsyncLoader() = default;
    /// Runs at most count finished device work items on the calling (main) thread.
    virtual int ProcessDeviceWorkItems(int count, bool flag) = 0;
    /// Queue selectors: -1 all, 0 to 3 one queue, -2 queues 1 and 3.
    virtual int GetItemsLeft(int queue) { return 0; }
    virtual int GetBytesProcessed(int queue) { return 0; }
    virtual int GetEstimatedSizeInBytes() { return 0; }
    /// Lines at or above the level go to the asset log (0 writes every line).
    virtual void SetLogLevel(int level) {}

    /// The object scripts and tools browse in the attribute tree; null when it has none.
    virtual IAttributeFields* GetAttributeObject() { return nullptr; }

    /// Registers the loader (not owned); null removes it.
    static void SetInstance(IAsyncLoader* loader);
    static IAsyncLoader* GetInstance();
};
} // namespace KelmEngine
