#pragma once
// The scripts' SQLite module: `luaopen_sqlite3()` returns the functions, the
// result codes, the column type codes and the authorizer action codes. Its
// databases are entities of the engine's pool (opening takes a reference,
// closing drops it); names pass the writable-path check first. Beside the
// usual calls it offers online backup and log replication (page hook, page
// injection, checkpoint hook, explicit checkpoint).
struct lua_State;

namespace KelmInfoCenter
{
int luaopen_sqlite3(lua_State* L);
} // namespace KelmInfoCenter
