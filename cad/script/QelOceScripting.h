#pragma once
// The CAD script module "QelOce": its registration into a Lua state and the
// start-up call that makes every engine script state able to load it.

struct lua_State;

namespace qeloce
{

/// Registers the module's 39 functions and 44 classes in L; 1 on success, 0
/// for a null state or a thread other than the one of the first registration.
int RegisterQelOce(lua_State* L);
/// Sets the module's register function and adds QelOce_StaticLoad to the
/// registration list of engine script states. Once per process.
void InstallCadScripting();
/// Clears the register function and stops voiding handles.
void UninstallCadScripting();

} // namespace qeloce
