#pragma once
// The Lua side of a runtime state: owns the Lua state, registers the script
// API from the registration lists, loads each script file once and caches its
// module, runs code text and calls each file's activation function. Used only
// by its owner thread, the one that runs the owning runtime state; it has no
// lock (LuaStateOwner.h: debug and sanitizer builds check the owner).
#include "qel/runtime/LuaStateOwner.h"
#include "qel/runtime/QELMsgFastReader.h"

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <thread>

struct lua_State;

namespace QEL
{
class CQELRuntimeState;
class CQELStateMemAllocator;
class CQELPrivateSpace;
} // namespace QEL

namespace KelmScripting
{
class CQELScriptingState;
struct SLuaEntryRecord;

/** A file's name kept as a Lua string in the registry by the holder of the
 * file's record, for ActivateFile: the name is pushed from there instead of
 * being compared with the name of the file activated last. A key belongs to
 * the Lua state it was made in; for a later one it is made anew. */
struct SFileNameKey
{
	int ref = 0;             // registry reference; 0 none
	uint64_t slot = 0;       // the name's stack slot (QEL::LuaSlots::TopSlot)
	unsigned int state = 0;  // the Lua state it was made in (CQELScriptingState's count)
};

/** One entry of a script-API registration list: a name (for logs) and the
 * function that registers its functions into the scripting state's Lua state. */
struct ScriptApiRegistration
{
	std::string name;
	std::function<void(CQELScriptingState&)> install;
};

class CQELScriptingState
{
public:
	/** Load status values of the loaded-file table. */
	enum
	{
		FileStatus_NotLoaded = -999,
		FileStatus_Loading = -1000,
		FileStatus_NotFound = -998,
		FileStatus_Placeholder = -1,
	};

	explicit CQELScriptingState(bool create = true);
	virtual ~CQELScriptingState();
	CQELScriptingState(const CQELScriptingState&) = delete;
	CQELScriptingState& operator=(const CQELScriptingState&) = delete;

	// ---- the Lua state ----------------------------------------------------
	/** Makes a new Lua state (with the standard libraries) or adopts the given one. */
	bool CreateSetState(lua_State* state = nullptr);
	void DestroyState();
	lua_State* GetLuaState() const { return m_pState; }
	/** Table constructors learnt for this Lua state (for its main thread). */
	QEL::CMsgShapeCache* GetMsgShapes() { return &m_msgShapes; }
	bool IsValid() const { return m_pState != nullptr; }
	/** Whether this object closes the Lua state; one it does not close is
	 * left with the collector's pause it has. */
	void SetOwnLuaState(bool own)
	{
		m_bOwnLuaState = own;
		if (!own)
			StopPacingCollector();
	}
	/** 0 the Lua library's allocator, 1 the pooled allocator, 2 a private
	 * space of this state's own. Takes effect at the next CreateSetState; the
	 * allocator made for it is kept across resets. */
	void SetAllocatorKind(int kind) { m_allocatorKind = kind; }
	int GetAllocatorKind() const { return m_allocatorKind; }

	// ---- the owner thread (LuaStateOwner.h) --------------------------------
	/** The thread that may enter the Lua state: the one that made this object
	 * until the runtime hands it on (hosting on the main thread, the state's
	 * own thread starting, a stopped thread joined). */
	void SetOwnerThread(std::thread::id owner);
	std::thread::id GetOwnerThread() const { return m_ownerThread.load(std::memory_order_relaxed); }
	bool IsOwnedByCallingThread() const { return GetOwnerThread() == std::this_thread::get_id(); }
	/** The name that a report of a foreign entry gives the state. */
	virtual const char* GetOwnerCheckName() const { return ""; }
	/** For CLuaEntryScope: checks the calling thread against the owner (a
	 * foreign one ends the process with a report) and notes the owner's
	 * outermost entries for such a report. */
	void EnterChecked(const char* entry, void* caller);
	void LeaveChecked();
	/** The scripting state whose Lua code the calling thread runs now (the
	 * innermost entry), or null when the thread runs none: engine code. */
	static CQELScriptingState* GetRunningState();

	// ---- script API registration -----------------------------------------
	/** Runs the QEL library registration list. */
	void LoadQELLib();
	/** Runs the engine library registration list (states of type 0 and 3). */
	void LoadKelmLib();
	/** Appends to the QEL library list / the engine library list. The binding
	 * layer fills them at start-up, in the order in which they must run. */
	static void AddQELLibRegistration(const std::string& name, std::function<void(CQELScriptingState&)> install);
	static void AddKelmLibRegistration(const std::string& name, std::function<void(CQELScriptingState&)> install);
	static void ClearRegistrations();

	/** Links the Lua state to its runtime state (registry __rts__), then runs
	 * the runtime-state handle hook that gives scripts their global __rts__. */
	void SetRuntimeState(const std::shared_ptr<QEL::CQELRuntimeState>& runtimeState);
	/** Hook that the binding layer sets to create the script handle of a runtime state. */
	static void SetRuntimeStateHandleHook(std::function<void(lua_State*, const std::shared_ptr<QEL::CQELRuntimeState>&)> hook);
	/** The runtime state of a Lua state; empty when it has no link or no owner. */
	static std::shared_ptr<QEL::CQELRuntimeState> GetRuntimeStateFromLuaState(lua_State* L);

	// ---- files and code ---------------------------------------------------
	bool LoadFile(const std::string& name, bool reload = false, lua_State* state = nullptr, bool popResults = true);
	/** Runs code text; returns the number it returned when it returned exactly
	 * one number, else 0. textOnly refuses precompiled chunks. */
	int DoString(const char* code, int length, const char* chunkName = nullptr, bool popResults = true, bool textOnly = false);
	/** Like DoString, also telling whether the code loaded and ran. */
	int DoStringEx(const char* code, int length, const char* chunkName, bool popResults, bool textOnly, bool* ok);
	/** Runs the message text and calls the file's activation function:
	 * 0 done, 6 the message text or the activation function failed, 7 no Lua state.
	 * fromOutside: the text came from outside the process and is read as data
	 * into msg, never run. */
	int ActivateFile(const std::string& name, const char* code, int length, bool fromOutside = false, SFileNameKey* key = nullptr);
	/** ActivateFile(name, code, length, true, &key) of a message from outside
	 * whose text has a layout the state keeps, done in one call into the Lua
	 * state: msg is set and the file's activate function looked up and
	 * called by the one protected call of the layout's constructor. Returns
	 * ActivateFile's result, or -1 with nothing done when it does not apply
	 * (no kept layout for the text, a hook, a Lua state it did not make):
	 * the caller then calls ActivateFile. */
	int ActivateFromOutsideByForm(const std::string& name, const char* code, int length, SFileNameKey& key);
	/** Keeps the function at funcIndex as the activation function of name (or
	 * of the file being loaded when name is empty). */
	bool BindFileActivateFunc(lua_State* L, int funcIndex, const std::string& name);
	/** Body of the script function QEL.export. */
	int QEL_export(lua_State* L);
	std::string GetModuleFilePath(const std::string& name, lua_State* state);
	int CacheFileModule(const std::string& name, int count, lua_State* L);
	int PopFileModule(const std::string& name, lua_State* L);

	bool IsScriptFileLoaded(const std::string& name) const;
	int GetFileLoadStatus(const std::string& name) const;
	void SetFileLoadStatus(const std::string& name, int status);
	/** A copy of the files loaded and their statuses, taken under the map's
	* lock: a script of another state, on another thread, may ask for it
	* while this state's thread loads files. */
	std::map<std::string, int> CopyLoadedFiles() const;

	void PushFileName(const std::string& name) { m_fileStack.push_back(name); }
	void PopFileName()
	{
		if (!m_fileStack.empty())
			m_fileStack.pop_back();
	}
	/** The innermost file being loaded, or "". */
	const std::string& GetFileName() const;
	/** The file being loaded, else the source of the Lua function one level up
	 * the call stack of state; "" when there is none. */
	std::string GetCurrentFileName(lua_State* state = nullptr);

	/** Location code of the found file (0 when not found) and the path under which it was found. */
	static int GetScriptDiskPath(const std::string& name, std::string& diskPath);
	static void AddSearchPath(const char* path, bool enable);
	static const std::string& GetSearchPath() { return m_searchpath; }

	int GetLastReturnValue() const { return m_nLastReturnValue; }
	void SetLastReturnValue(int value) { m_nLastReturnValue = value; }
	int GetDebugTraceLevel() const { return m_nDebugTraceLevel; }
	void SetDebugTraceLevel(int level) { m_nDebugTraceLevel = level; }

	// ---- errors -------------------------------------------------------------
	int Lua_ProtectedCall(lua_State* L, int nargs, int nresults);
	void ProcessResult(int status, lua_State* L = nullptr);
	static int Traceback(lua_State* L);

	/** Module key: the name without its extension ("a/b.lua" -> "a/b"). */
	static std::string GetModuleKey(const std::string& name);

private:
	void RunRegistrations(bool engineLib);
	int LoadChunk(const std::string& name, const char* text, std::size_t size, lua_State* L, bool popResults);
	/** Pushes name from key, making the key first when it is not one of this Lua state. */
	void PushFileNameKey(lua_State* L, const std::string& name, SFileNameKey& key);
	int LoadQelSource(const std::string& name, const char* text, std::size_t size, lua_State* L, bool popResults, bool* result);
	/** Leaves an unreferenced object whose finalizer runs at the end of the
	 * next collector cycle (CollectorCycleEnded). */
	void ArmCollectorPacer(lua_State* L);
	static int CollectorCycleEnded(lua_State* L);
	/** From now on the finalizer sets nothing, and finds no pointer to this object. */
	void StopPacingCollector();

	lua_State* m_pState = nullptr;
	bool m_bOwnLuaState;
	int m_nDebugTraceLevel = 0;
	int m_nLastReturnValue = 0;
	int m_allocatorKind = 0;
	/** The collector pause this object set last. */
	int m_gcPause = 0;
	/** Where the object waiting for the next cycle's end keeps its pointer to
	 * this one; null when none waits, which is when this object no longer sets
	 * the pause (a Lua state not its own, or whose pause someone else set). */
	CQELScriptingState** m_gcPacer = nullptr;
	std::unique_ptr<QEL::CQELStateMemAllocator> m_allocator;
	std::unique_ptr<QEL::CQELPrivateSpace> m_space;
	/** Written by the thread that runs this state, under m_loadedFilesMutex;
	* that thread reads it without the lock, any other through CopyLoadedFiles. */
	std::map<std::string, int> m_loaded_files;
	mutable std::mutex m_loadedFilesMutex;
	std::deque<std::string> m_fileStack;
	QEL::CMsgShapeCache m_msgShapes;
	QEL::CLuaKeptName m_actName{"__act"};
	QEL::CLuaKeptString m_activatedFile;  // the file last activated (without a key)
	/** Counts the Lua states this object has had (and their ends): a file
	 * name key made for another one is not used. */
	unsigned int m_stateCount = 0;
	std::atomic<std::thread::id> m_ownerThread;
	/** The owner's last outermost entry; only in builds with the owner check. */
	std::unique_ptr<SLuaEntryRecord> m_entryRecord;

	static std::string m_searchpath;
};
} // namespace KelmScripting
