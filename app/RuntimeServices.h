#pragma once
#include <memory>
#include <string>

namespace QEL
{
class CQELNetworkLayer;
}

namespace KelmEngine
{
/// Registers, once per process, the application's implementations of the
/// services that lower layers leave to it: the file layer's application
/// services and script bridge, the object model's script activator, the math
/// library's matrix stacks, the runtime's watcher dispatch, the script API of
/// every scripting state, the network event sink and peer tables, and the
/// runtime's plug-in host.
void RegisterRuntimeServices();

/// The script entries' application and engine services (over the current
/// application object); registered at start-up, removed at shutdown.
void RegisterAppScriptServices();
void UnregisterAppScriptServices();

/// Creates the runtime's network layer (it registers itself with the runtime)
/// and makes it the one behind the scripts' peer tables.
std::unique_ptr<QEL::CQELNetworkLayer> StartNetworkLayer();
/// Takes the layer away from the scripts' peer tables and destroys it.
void StopNetworkLayer(std::unique_ptr<QEL::CQELNetworkLayer>& layer);

/// The file the application declared public under that name or under that
/// decimal id (the running network layer's public file table); false when
/// the text names none or no network layer runs.
bool FindPublicFile(const std::string& nameOrId, std::string& fileName);
} // namespace KelmEngine
