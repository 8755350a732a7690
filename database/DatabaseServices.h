#pragma once
// Start-up and shutdown of the database layer in the engine program.
namespace KelmInfoCenter
{
/** Registers the configuration store with the layers below (the script
 * namespace Config and the application's start-up) and gives every
 * scripting state the global luaopen_sqlite3, and the database assets join
 * the world asset manager. Call once before InitApp. */
void RegisterDatabaseServices();
/** Closes and frees every pooled database and releases the database assets;
 * call after the script states are gone. */
void ShutdownDatabaseServices();
} // namespace KelmInfoCenter
