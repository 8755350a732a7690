#pragma once
// The event entries of the KelmScene namespace: scripts register handlers in
// the events centre under typed keys ("_k" keys, "_md" mouse downs, "_s"
// system events such as the command line, ...). The scene script API adds
// the rest of the namespace.
struct lua_State;

namespace KelmScripting
{
class KelmScene
{
public:
	/** Registers script ("file;code") under key; the event types follow from the key. */
	static void RegisterEvent(const char* key, const char* script);
	/** The same with the event types given as a mask (bit n selects type n). */
	static void RegisterEvent1(unsigned int typeMask, const char* key, const char* script);
	static void UnregisterEvent(const char* key);
	/** Removes every handler and empties the event queue. */
	static void UnregisterAllEvent();

	/** Adds the entries above to the global table KelmScene (created when missing). */
	static void RegisterEvents(lua_State* L);
};
} // namespace KelmScripting
