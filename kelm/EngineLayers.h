#pragma once
// Every layer above app fills the seams of the layers below it here, once per
// process, before the application object starts; what must go before the
// process ends is undone after it has ended.

namespace KelmEngine
{
/// Registers the real implementations of the lower layers' seams and every
/// block of the script API, in the order the layers need.
void RegisterEngineLayers();
/// Stops and unregisters what RegisterEngineLayers started, after the application has ended.
void UnregisterEngineLayers();
} // namespace KelmEngine
