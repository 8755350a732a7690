#pragma once

namespace qeloce
{

/// Called with the address of a CAD object (as its script handle holds it)
/// while the object is being destroyed, so that handles to it can be voided.
using ObjectGoneHook = void (*)(const void* object);

/// One hook per process; null removes it.
void setObjectGoneHook(ObjectGoneHook hook);
/// Tells the hook, if any, that the object is going away.
void notifyObjectGone(const void* object);

} // namespace qeloce
