#pragma once

namespace KelmEngine
{
/// Registers, once per process, the application's implementations of the
/// services that lower layers leave to it: the file layer's application
/// services and script bridge, the object model's script activator, the math
/// library's matrix stacks, the runtime's watcher dispatch, the events
/// center's script runner, and the few script entries the engine needs while
/// the script API does not provide them.
void RegisterRuntimeServices();
} // namespace KelmEngine
