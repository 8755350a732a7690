/*
 * Holds one process-wide callback in an atomic pointer; node and scene destructors call it first,
 * while the object is still whole.
 */
#include "cad/scene/ObjectLifetime.h"

#include <atomic>

namespace qeloce
{

namespace
{
std::atomic<ObjectGoneHook> s_objectGoneHook{nullptr};
}

void setObjectGoneHook(ObjectGoneHook hook) { s_objectGoneHook.store(hook); }

void notifyObjectGone(const void* object)
{
    if (ObjectGoneHook hook = s_objectGoneHook.load(std::memory_order_relaxed))
        hook(object);
}

} // namespace qeloce
