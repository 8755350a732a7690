#pragma once

namespace KelmEngine
{
/// Registers the handful of script entries that the engine's own sample and
/// tests rely on (the global log, QEL.this, QEL.activate, KelmGlobal.Exit and
/// ExitApp, KelmEngine.GetAppCommandLineByParam) into every engine runtime
/// state, each only where the script API has not defined it already.
void RegisterAppScriptEntries();
} // namespace KelmEngine
