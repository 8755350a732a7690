/*
 * Owns or borrows one Lua state and runs all script work through it: loading files, running code
 * text, activating files with a message and reporting errors. LoadFile finds a file, runs it as a
 * Lua chunk or through the QEL compiler, and records its status and first result, so later
 * requests are answered from the loaded-file table. Loaded files put functions into the global
 * table __act, where the activation calls look them up by file name. A state must be created or
 * adopted first. Replacing it raises m_stateCount, which invalidates the file-name keys kept by
 * callers.
 */
#include "qel/runtime/QELScriptingState.h"

#include "io/KelmFile.h"
#include "math/NumberCast.h"
#include "qel/runtime/QELHelper.h"
#include "qel/runtime/QELLuaSlots.h"
#include "qel/runtime/QELRuntimeState.h"
#include "qel/runtime/QELSandboxLibs.h"
#include "qel/runtime/QELScriptFiles.h"
#include "qel/runtime/QELStateMemAllocator.h"
#include "util/Logger.h"

#include <lua.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <vector>

using KelmEngine::CLogger;

namespace KelmScripting
{
std::string CQELScriptingState::m_searchpath;

namespace
{
// DoStringEx looks for the terminator in this many bytes, so code passed without a length can have
// at most 4095 characters. Longer code needs an explicit length.
constexpr int MaxUnterminatedCode = 4096;
/** The Lua library's collector pause (a cycle starts when the heap has doubled). */
constexpr int kLuaDefaultPause = 200;
/** The least growth of a small heap, in KB, before its next collector cycle. */
constexpr int kMinCycleKB = 1024;
const char* const s_metaCompilerFile = "script/ide/System/Compiler/qelc.lua";

// Process-wide lists shared by all states. The mutex guards all three members, and users copy what
// they need under it and call it after unlocking, so an installer or hook may itself register
// something without deadlock.
struct Registrations
{
	std::mutex mutex;
	std::vector<ScriptApiRegistration> qelLib;
	std::vector<ScriptApiRegistration> kelmLib;
	std::function<void(lua_State*, const std::shared_ptr<QEL::CQELRuntimeState>&)> handleHook;
};

Registrations& GetRegistrations()
{
	// Built on first use, so a registration made during static initialization already finds the
	// lists constructed.
	static Registrations s_regs;
	return s_regs;
}

/** Whole extension after the last '.', compared exactly. */
bool HasExtension(const std::string& name, const char* ext)
{
	const std::size_t dot = name.rfind('.');
	if (dot == std::string::npos)
		return false;
	return name.compare(dot + 1, std::string::npos, ext) == 0;
}

bool HasSuffix(const std::string& s, const char* tail)
{
	const std::size_t n = std::strlen(tail);
	return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

/** Pops the file-name stack on every way out of a load. */
struct FileNameScope
{
	CQELScriptingState& state;
	FileNameScope(CQELScriptingState& s, const std::string& name) : state(s) { state.PushFileName(name); }
	~FileNameScope() { state.PopFileName(); }
};
} // namespace

CQELScriptingState::CQELScriptingState(bool create) : m_bOwnLuaState(create), m_ownerThread(std::this_thread::get_id())
{
#if KELM_CHECK_STATE_OWNER
	m_entryRecord.reset(new SLuaEntryRecord());
#endif
	if (create)
		CreateSetState(nullptr);
}

CQELScriptingState::~CQELScriptingState()
{
	// The state must close before the allocators go, because lua_close runs finalizers and frees
	// its memory through them.
	DestroyState();
	m_allocator.reset();
	m_space.reset();
}

// Drops the current state and takes a new one. A given state is adopted as it is: not owned, with
// no libraries opened, no guards installed and no collector pacing. With null a state is created
// with the allocator chosen by m_allocatorKind, and false means that creation failed.
bool CQELScriptingState::CreateSetState(lua_State* state)
{
	// the old state's finalizers run as it closes: none may set anything
	StopPacingCollector();
	if (m_pState)
	{
		{
			std::lock_guard<std::mutex> lock(m_loadedFilesMutex);
			m_loaded_files.clear();
		}
		// A borrowed state stays open, since whoever lent it closes it.
		if (m_bOwnLuaState)
			lua_close(m_pState);
		m_pState = nullptr;
	}
	// These caches belong to the state that was just dropped. The raised count makes
	// PushFileNameKey refuse references from it, as the same number could name another value in
	// the next registry.
	m_msgShapes.Reset();
	m_actName.Reset();
	m_activatedFile.Reset();
	++m_stateCount;
	if (state)
	{
		m_pState = state;
		m_bOwnLuaState = false;
		return true;
	}
	if (m_allocatorKind == 2)
	{
		if (!m_space)
			m_space.reset(new QEL::CQELPrivateSpace());
		m_pState = lua_newstate(QEL::qel_mem_dl_alloc, m_space.get());
	}
	else if (m_allocatorKind == 1)
	{
		if (!m_allocator)
			m_allocator.reset(new QEL::CQELStateMemAllocator());
		m_pState = lua_newstate(QEL::qel_mem_alloc, m_allocator.get());
	}
	else
		m_pState = luaL_newstate();
	m_bOwnLuaState = true;
	if (m_pState == nullptr)
		return false;
	// Set explicitly so that m_gcPause equals the real setting from the start. CollectorCycleEnded
	// compares the two to notice a script that changed the pause.
	lua_gc(m_pState, LUA_GCSETPAUSE, kLuaDefaultPause);
	m_gcPause = kLuaDefaultPause;
	ArmCollectorPacer(m_pState);
	luaL_openlibs(m_pState);
	m_msgShapes.KeepLookups(m_pState);
	// in sandbox mode Lua's own file, process and native-code functions are held to the
	// sandbox too
	QEL::ConfineStandardLibraries(m_pState);
	return true;
}

void CQELScriptingState::DestroyState()
{
	StopPacingCollector();
	if (m_pState)
	{
		{
			std::lock_guard<std::mutex> lock(m_loadedFilesMutex);
			m_loaded_files.clear();
		}
		if (m_bOwnLuaState)
			lua_close(m_pState);
		m_pState = nullptr;
	}
	m_msgShapes.Reset();
	m_actName.Reset();
	m_activatedFile.Reset();
	++m_stateCount;
}

// Creates a userdata that nothing refers to once it is popped, so the next collector cycle finds
// it dead and runs CollectorCycleEnded, which arms another one. The userdata holds the owner's
// address and m_gcPacer points into the userdata, so either side can cut the link.
void CQELScriptingState::ArmCollectorPacer(lua_State* L)
{
	auto** owner = static_cast<CQELScriptingState**>(lua_newuserdata(L, sizeof(CQELScriptingState*)));
	*owner = this;
	m_gcPacer = owner;
	// Only the first call in a Lua state creates the metatable and fills it. Later calls get the
	// existing one pushed and just attach it.
	if (luaL_newmetatable(L, "KelmCollectorPacer"))
	{
		lua_pushcfunction(L, &CQELScriptingState::CollectorCycleEnded);
		lua_setfield(L, -2, "__gc");
	}
	lua_setmetatable(L, -2);
	lua_pop(L, 1);
}

// Blanks the owner address inside the armed userdata, so its finalizer returns without touching
// this object. It has to run before lua_close, which runs the remaining finalizers, and m_gcPacer
// must still point to a live userdata here, which is why the finalizer clears it first.
void CQELScriptingState::StopPacingCollector()
{
	if (m_gcPacer != nullptr)
		*m_gcPacer = nullptr;
	m_gcPacer = nullptr;
}

int CQELScriptingState::CollectorCycleEnded(lua_State* L)
{
	// A cycle marks everything live and sweeps the string table whatever the
	// heap's size, and with the default pause the next one starts when the
	// heap has doubled: a state with a heap of some tens of KB that makes a
	// table for every message starts one every few hundred messages and
	// spends more on those fixed costs than on its tables. This finalizer runs
	// as a cycle ends, when the heap is what the cycle left live and before
	// the collector works out where the next one starts: the pause is set so
	// that about kMinCycleKB more are in use by then. A heap of that size or
	// more keeps the default.
	// only the object armed here is read: one with this metatable and room for a pointer
	if (lua_type(L, 1) != LUA_TUSERDATA || lua_objlen(L, 1) != sizeof(CQELScriptingState*) || !lua_getmetatable(L, 1))
		return 0;
	luaL_getmetatable(L, "KelmCollectorPacer");
	const bool armedHere = lua_rawequal(L, -1, -2) != 0;
	lua_pop(L, 2);
	if (!armedHere)
		return 0;
	auto* const* owner = static_cast<CQELScriptingState* const*>(lua_touserdata(L, 1));
	CQELScriptingState* self = owner != nullptr ? *owner : nullptr;
	// null once the pacing stopped (the state is closed, replaced or handed over)
	if (self == nullptr)
		return 0;
	self->m_gcPacer = nullptr; // this object is freed by the next cycle
	// At least 1, because the next line divides by it.
	const int kb = std::max(1, lua_gc(L, LUA_GCCOUNT, 0));
	// The pause is a percentage of the live heap. With 64 KB live it is 100 + 100 * 1024 / 64 =
	// 1700, so the next cycle starts near 1088 KB, 1024 KB later. With 512 KB it is 300, which
	// gives 1536 KB. From 1024 KB on it is the default 200.
	const int want = kb >= kMinCycleKB ? kLuaDefaultPause : std::max(kLuaDefaultPause, 100 + 100 * kMinCycleKB / kb);
	// Setting the pause also returns the previous value, which is the way the current setting is
	// read here.
	const int before = lua_gc(L, LUA_GCSETPAUSE, want);
	if (before != self->m_gcPause)
	{
		// a script chose its own pause (collectgarbage "setpause"): it stays,
		// and no object is armed for the next cycle
		lua_gc(L, LUA_GCSETPAUSE, before);
		return 0;
	}
	self->m_gcPause = want;
	self->ArmCollectorPacer(L);
	return 0;
}

// ---------------------------------------------------------------------------
// registration lists

void CQELScriptingState::AddQELLibRegistration(const std::string& name, std::function<void(CQELScriptingState&)> install)
{
	Registrations& r = GetRegistrations();
	std::lock_guard<std::mutex> lock(r.mutex);
	// Entries run in the order they were added, and a name added twice is installed twice, since
	// the name is not checked for duplicates.
	r.qelLib.push_back(ScriptApiRegistration{name, std::move(install)});
}

void CQELScriptingState::AddKelmLibRegistration(const std::string& name, std::function<void(CQELScriptingState&)> install)
{
	Registrations& r = GetRegistrations();
	std::lock_guard<std::mutex> lock(r.mutex);
	r.kelmLib.push_back(ScriptApiRegistration{name, std::move(install)});
}

void CQELScriptingState::ClearRegistrations()
{
	Registrations& r = GetRegistrations();
	std::lock_guard<std::mutex> lock(r.mutex);
	r.qelLib.clear();
	r.kelmLib.clear();
	r.handleHook = nullptr;
}

void CQELScriptingState::SetRuntimeStateHandleHook(std::function<void(lua_State*, const std::shared_ptr<QEL::CQELRuntimeState>&)> hook)
{
	Registrations& r = GetRegistrations();
	std::lock_guard<std::mutex> lock(r.mutex);
	r.handleHook = std::move(hook);
}

// Runs a copy of one list against this state. Registrations added later do not reach a state that
// has already run its list until it is run again.
void CQELScriptingState::RunRegistrations(bool engineLib)
{
	KELM_LUA_ENTRY(*this, engineLib ? "LoadKelmLib" : "LoadQELLib");
	if (!m_pState)
	{
		CLogger::GetSingleton().WriteFormated("can not load modules to QEL state because it is not yet initialized\n");
		return;
	}
	std::vector<ScriptApiRegistration> list;
	{
		Registrations& r = GetRegistrations();
		std::lock_guard<std::mutex> lock(r.mutex);
		list = engineLib ? r.kelmLib : r.qelLib;
	}
	for (auto& entry : list)
	{
		if (entry.install)
			entry.install(*this);
	}
}

void CQELScriptingState::LoadQELLib() { RunRegistrations(false); }
void CQELScriptingState::LoadKelmLib() { RunRegistrations(true); }

void CQELScriptingState::SetRuntimeState(const std::shared_ptr<QEL::CQELRuntimeState>& runtimeState)
{
	KELM_LUA_ENTRY(*this, "SetRuntimeState");
	if (!m_pState)
		return;
	std::function<void(lua_State*, const std::shared_ptr<QEL::CQELRuntimeState>&)> hook;
	{
		Registrations& r = GetRegistrations();
		std::lock_guard<std::mutex> lock(r.mutex);
		hook = r.handleHook;
	}
	if (hook)
		hook(m_pState, runtimeState);
	// A light userdata carries only the address and takes no share of ownership. A null
	// runtimeState stores a null address, which GetRuntimeStateFromLuaState reads back as no
	// runtime state.
	lua_pushlightuserdata(m_pState, runtimeState.get());
	lua_setfield(m_pState, LUA_REGISTRYINDEX, "__rts__");
}

std::shared_ptr<QEL::CQELRuntimeState> CQELScriptingState::GetRuntimeStateFromLuaState(lua_State* L)
{
	if (L == nullptr)
		return {};
	lua_getfield(L, LUA_REGISTRYINDEX, "__rts__");
	void* p = lua_touserdata(L, -1);
	lua_pop(L, 1);
	if (p == nullptr)
		return {};
	// Turns the bare address back into a shared owner, which is empty when no shared_ptr owns the
	// object any more.
	return static_cast<QEL::CQELRuntimeState*>(p)->weak_from_this().lock();
}

// ---------------------------------------------------------------------------
// errors

int CQELScriptingState::Traceback(lua_State* L)
{
	if (!lua_isstring(L, 1))
	{
		if (luaL_callmeta(L, 1, "__tostring") && lua_isstring(L, -1))
			lua_replace(L, 1);
		else
		{
			lua_settop(L, 1);
			return 1;
		}
	}
	lua_settop(L, 1);
	lua_getglobal(L, "_qel_traceback");
	if (lua_isfunction(L, -1))
	{
		lua_pushvalue(L, 1);
		if (lua_pcall(L, 1, 1, 0) != 0)
		{
			CLogger::GetSingleton().WriteFormated("%s <Runtime error>\r\n", lua_tostring(L, -1) ? lua_tostring(L, -1) : "");
		}
		// Either way one value is on top: the traceback text, or the error of the traceback
		// function itself, which then becomes the message.
		return 1;
	}
	lua_pop(L, 1);
	return 1;
}

// Calls the function below nargs arguments like lua_pcall, with the same stack effect, but adds
// the traceback handler when the trace level is 1 or more. On failure the error value stays on the
// stack for ProcessResult.
int CQELScriptingState::Lua_ProtectedCall(lua_State* L, int nargs, int nresults)
{
	KELM_LUA_ENTRY(*this, "Lua_ProtectedCall");
	if (m_nDebugTraceLevel < 1)
		return lua_pcall(L, nargs, nresults, 0);
	// The index of the function, where the handler is slid in. With 2 arguments and a top of 5 the
	// function is at 3; the handler then takes 3 and the function moves to 4. Removing index 3
	// afterwards leaves just the results or the error.
	const int base = lua_gettop(L) - nargs;
	lua_pushcfunction(L, Traceback);
	lua_insert(L, base);
	const int status = lua_pcall(L, nargs, nresults, base);
	lua_remove(L, base);
	return status;
}

// Reports a failed load or call and pops its error value, so callers must not pop it again. Status
// 0 leaves the stack untouched. The text goes to the script function __qel_error_callback if there
// is one, otherwise to the log.
void CQELScriptingState::ProcessResult(int status, lua_State* L)
{
	if (status == 0)
		return;
	if (L == nullptr)
		L = m_pState;
	if (L == nullptr)
		return;
	std::string text;
	if (lua_gettop(L) > 0)
	{
		std::size_t len = 0;
		// An error value that is neither string nor number gives null here, and the report then
		// consists of the suffixes alone.
		const char* s = lua_tolstring(L, -1, &len);
		if (s)
			text.assign(s, len);
		lua_pop(L, 1);
	}
	// An error in a runtime state other than the main one names that state: a file written
	// for the main state that a worker ran itself (a plain address activated there) then says
	// where it ran, rather than only that an engine table is missing.
	if (const std::shared_ptr<QEL::CQELRuntimeState> runtime = GetRuntimeStateFromLuaState(L); runtime && runtime->GetName() != "main")
		text += " (in the runtime state \"" + runtime->GetName() + "\")";
	switch (status)
	{
	case LUA_ERRRUN: text += " <Runtime error>\r\n"; break;
	case LUA_ERRSYNTAX: text += " <Syntax error>\r\n"; break;
	case LUA_ERRMEM: text += " <Memory allocation error>\r\n"; break;
	default: break;
	}
	lua_getglobal(L, "__qel_error_callback");
	if (lua_isfunction(L, -1))
	{
		lua_pushlstring(L, text.data(), text.size());
		if (lua_pcall(L, 1, 0, 0) != 0)
		{
			CLogger::GetSingleton().WriteFormated("%s <Runtime error>\r\n", lua_tostring(L, -1) ? lua_tostring(L, -1) : "");
			lua_pop(L, 1);
		}
		return;
	}
	lua_pop(L, 1);
	CLogger::GetSingleton().WriteFormated("%s", text.c_str());
}

// ---------------------------------------------------------------------------
// loaded-file table and modules

std::string CQELScriptingState::GetModuleKey(const std::string& name)
{
	// Cuts a dot and three characters from the end, so the Lua and QEL forms of a file share one
	// module: "script/a.lua" and "script/a.qel" both give "script/a". A name of four characters or
	// fewer is kept whole.
	const std::size_t n = name.size();
	if (n >= 5 && name[n - 4] == '.')
		return name.substr(0, n - 4);
	return name;
}

// True for a name with any recorded status, including one that is still loading or was not found.
bool CQELScriptingState::IsScriptFileLoaded(const std::string& name) const { return m_loaded_files.count(name) != 0; }

int CQELScriptingState::GetFileLoadStatus(const std::string& name) const
{
	auto it = m_loaded_files.find(name);
	return it == m_loaded_files.end() ? FileStatus_NotLoaded : it->second;
}

std::map<std::string, int> CQELScriptingState::CopyLoadedFiles() const
{
	std::lock_guard<std::mutex> lock(m_loadedFilesMutex);
	return m_loaded_files;
}

// Records the status under the twin name as well: "script/a.lua" also sets "script/a.qel" and the
// reverse. A request for either form is then answered by the one that was handled. Names with
// other extensions are recorded alone.
void CQELScriptingState::SetFileLoadStatus(const std::string& name, int status)
{
	std::lock_guard<std::mutex> lock(m_loadedFilesMutex);
	m_loaded_files[name] = status;
	const std::size_t dot = name.rfind('.');
	if (dot == std::string::npos)
		return;
	if (HasExtension(name, "lua"))
		m_loaded_files[name.substr(0, dot + 1) + "qel"] = status;
	else if (HasExtension(name, "qel"))
		m_loaded_files[name.substr(0, dot + 1) + "lua"] = status;
}

// Records how a file ended and keeps its module value in the registry table _file_mod_. A positive
// count is the number of results on top of the stack, of which the first is kept; they stay where
// they are. Returns how many extra values it pushed, 0 or 1, which the caller must count when it
// cleans the stack.
int CQELScriptingState::CacheFileModule(const std::string& name, int count, lua_State* L)
{
	if (L == nullptr)
		L = m_pState;
	if (L == nullptr)
		return 0;
	const int status = GetFileLoadStatus(name);
	// The file returned nothing but had already exported a value while it ran. That value and its
	// status are kept and pushed, instead of being overwritten by a count of 0.
	if (count == 0 && (status > 0 || status == FileStatus_Placeholder))
		return PopFileModule(name, L);
	SetFileLoadStatus(name, count);
	if (count == 0 || (count < 0 && count != FileStatus_Placeholder))
		return 0;
	lua_getfield(L, LUA_REGISTRYINDEX, "_file_mod_");
	if (lua_isnil(L, -1))
	{
		lua_pop(L, 1);
		lua_newtable(L);
		lua_pushvalue(L, -1);
		lua_setfield(L, LUA_REGISTRYINDEX, "_file_mod_");
	}
	if (!lua_istable(L, -1))
	{
		lua_pop(L, 1);
		return 0;
	}
	const std::string key = GetModuleKey(name);
	lua_pushlstring(L, key.data(), key.size());
	if (count == FileStatus_Placeholder)
		lua_newtable(L);
	else
		lua_pushvalue(L, -(count + 2)); // the first result, below the cache table and the key
	lua_rawset(L, -3);
	lua_pop(L, 1);
	return 0;
}

// Pushes the cached module of a file and returns 1, or pushes nothing and returns 0 when the file
// is unknown, was not found or ended without a value.
int CQELScriptingState::PopFileModule(const std::string& name, lua_State* L)
{
	if (L == nullptr)
		L = m_pState;
	if (L == nullptr)
		return 0;
	auto it = m_loaded_files.find(name);
	if (it == m_loaded_files.end())
		return 0;
	int status = it->second;
	if (status == FileStatus_NotLoaded || status == FileStatus_NotFound)
		return 0;
	// The file is requested while it is still running, as when two files include each other. The
	// requester gets an empty placeholder table, and the same table is what a later export without
	// arguments returns, so the file can fill it in for both.
	if (status == FileStatus_Loading)
	{
		CacheFileModule(name, FileStatus_Placeholder, L);
		status = FileStatus_Placeholder;
	}
	if (status == 0 || (status < -1))
		return 0;
	lua_getfield(L, LUA_REGISTRYINDEX, "_file_mod_");
	if (!lua_istable(L, -1))
	{
		lua_pop(L, 1);
		return 0;
	}
	const std::string key = GetModuleKey(name);
	lua_pushlstring(L, key.data(), key.size());
	lua_rawget(L, -2);
	// Removes the cache table from below, leaving the module value alone on the stack.
	lua_remove(L, -2);
	return 1;
}

// Called by a running script with its values on the stack. One or more values are cached under the
// current file, the first as its module, and all are returned to the script. Without values it
// returns the file's module table, creating a placeholder if needed.
int CQELScriptingState::QEL_export(lua_State* L)
{
	const std::string file = GetCurrentFileName(L);
	const int n = lua_gettop(L);
	if (n == 1)
	{
		CacheFileModule(file, 1, L);
		return 1;
	}
	if (n >= 2)
	{
		CacheFileModule(file, n, L);
		return n;
	}
	// PopFileModule pushes nothing for a status of 0, so such a file first gets a placeholder
	// table.
	if (GetFileLoadStatus(file) == 0)
		CacheFileModule(file, FileStatus_Placeholder, L);
	return PopFileModule(file, L);
}

const std::string& CQELScriptingState::GetFileName() const
{
	static const std::string s_empty;
	return m_fileStack.empty() ? s_empty : m_fileStack.back();
}

std::string CQELScriptingState::GetCurrentFileName(lua_State* state)
{
	KELM_LUA_ENTRY(*this, "GetCurrentFileName");
	if (!m_fileStack.empty())
		return m_fileStack.back();
	lua_State* L = state ? state : m_pState;
	if (L == nullptr)
		return std::string();
	// No file is being loaded, so the name comes from the chunk of the function one level up. For
	// a file run by LoadChunk that is the plain file name, because LoadChunk passes it as the
	// chunk name.
	lua_Debug ar;
	if (lua_getstack(L, 1, &ar) && lua_getinfo(L, "S", &ar) && ar.source)
		return ar.source;
	return std::string();
}

// ---------------------------------------------------------------------------
// finding and loading files

int CQELScriptingState::GetScriptDiskPath(const std::string& name, std::string& diskPath)
{
	if (!QEL::GetScriptDevDirectory().empty())
	{
		const uint32_t loc = QEL::FindScriptFile(name, QEL::ScriptFile_Disk | QEL::ScriptFile_SearchPaths);
		if (loc != 0)
		{
			diskPath = name;
			return (int)loc;
		}
	}
	uint32_t loc = QEL::FindScriptFile(name, QEL::ScriptFile_All);
	if (loc != 0)
	{
		diskPath = name;
		return (int)loc;
	}
	// the compiled copy: script/a.lua -> bin/script/a.o
	std::string compiled = name;
	const std::size_t dot = compiled.rfind('.');
	const std::size_t slash = compiled.find_last_of("/\\");
	// Only a dot after the last slash starts an extension: "a.b/c" stays whole and becomes
	// "bin/a.b/c".
	if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
		compiled = compiled.substr(0, dot + 1) + "o";
	diskPath = "bin/" + compiled;
	return (int)QEL::FindScriptFile(diskPath, QEL::ScriptFile_All);
}

// One folder is held for all states, so each call replaces the previous one. Disabling or a null
// path clears it.
void CQELScriptingState::AddSearchPath(const char* path, bool enable)
{
	if (!enable || path == nullptr)
	{
		m_searchpath.clear();
		return;
	}
	m_searchpath = path;
	if (m_searchpath.empty() || m_searchpath.back() != '/')
		m_searchpath.push_back('/');
}

// Compiles and runs one chunk and caches its results. A failure is reported here, and since
// ProcessResult pops the error, the stack is then back to where it was.
int CQELScriptingState::LoadChunk(const std::string& name, const char* text, std::size_t size, lua_State* L, bool popResults)
{
	// in sandbox mode a file a script may have written is no bytecode
	int status = luaL_loadbufferx(L, text, size, name.c_str(), QEL::IsSandboxMode() ? "t" : nullptr);
	if (status == 0)
	{
		const int base = lua_gettop(L) - 1; // below the chunk
		status = Lua_ProtectedCall(L, 0, LUA_MULTRET);
		if (status == 0)
		{
			const int n = lua_gettop(L) - base;
			const int pushed = CacheFileModule(name, n, L);
			// Takes off the results and the exported module that CacheFileModule may have pushed.
			// A file that only exports has n = 0 and pushed = 1, so one value is popped.
			if (popResults)
				lua_pop(L, n + pushed);
		}
	}
	ProcessResult(status, L);
	return status;
}

// Compiles QEL source with the script function QEL.loadstring, then runs the function it returns.
// Sets result to false only when the compiler file cannot be loaded; errors in the source are
// reported, not passed on through result.
int CQELScriptingState::LoadQelSource(const std::string& name, const char* text, std::size_t size, lua_State* L, bool popResults, bool* result)
{
	*result = true;
	// The compiler counts as loaded from the moment its own load begins, so a QEL file it pulls in
	// does not start loading it again.
	if (!IsScriptFileLoaded(s_metaCompilerFile))
	{
		if (!LoadFile(s_metaCompilerFile, false, L, true))
		{
			CLogger::GetSingleton().WriteFormated("warning: QEL meta compiler not found. \n");
			*result = false;
			return 0;
		}
	}
	lua_getglobal(L, "QEL");
	if (!lua_istable(L, -1))
	{
		lua_pop(L, 1);
		return 0;
	}
	lua_getfield(L, -1, "loadstring");
	lua_remove(L, -2);
	if (!lua_isfunction(L, -1))
	{
		lua_pop(L, 1);
		CLogger::GetSingleton().WriteFormated("warning: no QEL.loadstring function not found when compiling %s\n", name.c_str());
		return 0;
	}
	const int base = lua_gettop(L) - 1;
	lua_pushlstring(L, text, size);
	lua_pushlstring(L, name.data(), name.size());
	int status = Lua_ProtectedCall(L, 2, LUA_MULTRET);
	if (status != 0)
	{
		ProcessResult(status, L);
		return status;
	}
	const int n = lua_gettop(L) - base;
	if (n >= 1 && lua_isfunction(L, -1))
	{
		// The compiled function is the last result. It moves to the lowest result slot and
		// everything above is cut off, so the call below starts from a stack holding just that
		// function.
		lua_insert(L, base + 1);
		lua_settop(L, base + 1); // keep only the compiled function
		status = Lua_ProtectedCall(L, 0, LUA_MULTRET);
		if (status == 0)
		{
			const int results = lua_gettop(L) - base;
			const int pushed = CacheFileModule(name, results, L);
			if (popResults)
				lua_pop(L, results + pushed);
		}
		else
			ProcessResult(status, L);
	}
	else
		lua_settop(L, base);
	return status;
}

// Loads a file once; reload forces another run. The result tells whether the file was found and
// read, not whether its code ran without error, which is only reported. With popResults false the
// module value is left on the stack, and a file that was not found leaves false there.
bool CQELScriptingState::LoadFile(const std::string& name, bool reload, lua_State* state, bool popResults)
{
	KELM_LUA_ENTRY(*this, "LoadFile");
	if (m_pState == nullptr)
		return false;
	if (name.empty())
		return true;
	lua_State* L = state ? state : m_pState;
	const int status = GetFileLoadStatus(name);
	if (status != FileStatus_NotLoaded && !reload)
	{
		// A failed search is remembered too: further requests fail without looking again until
		// reload is set.
		if (popResults)
			return status != FileStatus_NotFound;
		PopFileModule(name, L);
		if (status == FileStatus_NotFound)
		{
			lua_pushboolean(L, 0);
			return false;
		}
		return true;
	}

	std::string diskPath;
	const int location = GetScriptDiskPath(name, diskPath);
	// in sandbox mode a script file outside the allowed folders is neither read nor run
	// (the test logs the security alert)
	const bool allowed = location == 0 || !QEL::IsSandboxMode() || KelmEngine::CKelmFile::IsWritablePath(diskPath, true);
	std::string content;
	const bool opened = allowed && location != 0 && QEL::ReadScriptFile(diskPath, (uint32_t)location, content);
	if (!opened)
	{
		if (HasExtension(name, "lua") || HasExtension(name, "qel"))
		{
			if (location != 0)
				CLogger::GetSingleton().WriteFormated("warning: script file %s found but can not be opened\n", diskPath.c_str());
			else
				CLogger::GetSingleton().WriteFormated("warning: script file %s not found\n", diskPath.c_str());
		}
		SetFileLoadStatus(name, FileStatus_NotFound);
		if (!popResults)
			lua_pushboolean(L, 0);
		return false;
	}

	// Set before the code runs, so a file that includes itself, directly or through others, is
	// answered from the table instead of being run again without end.
	SetFileLoadStatus(name, FileStatus_Loading);
	const char* text = content.data();
	std::size_t size = content.size();
	// Drops a leading byte order mark so that the compiler starts at the first real character. The
	// rest of the text is not converted. A file with nothing after the mark counts as a success
	// and runs nothing.
	if (size >= 3 && (unsigned char)text[0] == 0xEF && (unsigned char)text[1] == 0xBB && (unsigned char)text[2] == 0xBF)
	{
		text += 3;
		size -= 3;
	}
	else if (size >= 2 && (((unsigned char)text[0] == 0xFF && (unsigned char)text[1] == 0xFE) ||
							  ((unsigned char)text[0] == 0xFE && (unsigned char)text[1] == 0xFF)))
	{
		text += 2;
		size -= 2;
	}
	if (size == 0)
		return true;

	// While the code runs, this name is the current file, which QEL_export and
	// BindFileActivateFunc use as their key.
	FileNameScope scope(*this, name);
	bool result = true;
	// The extension of the path actually found decides, not that of the requested name: a .qel
	// script found only as its compiled copy "bin/....o" runs as a plain chunk.
	if (diskPath.size() >= 6 && HasSuffix(diskPath, ".qel"))
		LoadQelSource(name, text, size, L, popResults, &result);
	else
		LoadChunk(name, text, size, L, popResults);
	return result;
}

// Runs code text and returns its result as an integer if it left exactly one number, otherwise 0.
// Since 0 is also a valid result, ok is what tells a failure apart. A length below 1 means the
// code is terminated by a zero byte.
int CQELScriptingState::DoStringEx(const char* code, int length, const char* chunkName, bool popResults, bool textOnly, bool* ok)
{
	KELM_LUA_ENTRY(*this, "DoString");
	if (ok)
		*ok = false;
	if (code == nullptr || (code[0] == '\0' && length <= 0) || m_pState == nullptr)
		return 0;
	lua_State* L = m_pState;
	if (length < 1)
	{
		const void* end = std::memchr(code, '\0', MaxUnterminatedCode);
		if (end == nullptr)
		{
			CLogger::GetSingleton().WriteFormated("warning: sCode exceed the length limit of %d\r\n", MaxUnterminatedCode);
			CLogger::GetSingleton().WriteFormated("Error in sCode:%.*s\n", MaxUnterminatedCode, code);
			return 0;
		}
		length = (int)((const char*)end - code);
		if (length == 0)
			return 0;
	}
	const int base = lua_gettop(L);
	// in sandbox mode code text is text only: bytecode can break out of the Lua machine
	const bool text = textOnly || QEL::IsSandboxMode();
	int status = luaL_loadbufferx(L, code, (std::size_t)length, chunkName ? chunkName : "=(QEL)", text ? "t" : "bt");
	if (status != 0)
	{
		ProcessResult(status, L);
		CLogger::GetSingleton().WriteFormated("Error in sCode:%.*s\n", length, code);
		lua_settop(L, base);
		return 0;
	}
	status = Lua_ProtectedCall(L, 0, LUA_MULTRET);
	if (status != 0)
	{
		ProcessResult(status, L);
		CLogger::GetSingleton().WriteFormated("Error in sCode:%.*s\n", length, code);
		lua_settop(L, base);
		return 0;
	}
	if (ok)
		*ok = true;
	int result = 0;
	const int n = lua_gettop(L) - base;
	// The type is tested exactly, so a string such as "5" is not taken as a number, and
	// m_nLastReturnValue keeps its earlier value.
	if (n == 1 && lua_type(L, -1) == LUA_TNUMBER)
	{
		result = KelmEngine::SaturatingCast<int>(lua_tonumber(L, -1));
		m_nLastReturnValue = result;
	}
	if (popResults)
		lua_settop(L, base);
	return result;
}

int CQELScriptingState::DoString(const char* code, int length, const char* chunkName, bool popResults, bool textOnly)
{
	return DoStringEx(code, length, chunkName, popResults, textOnly, nullptr);
}

// Pushes the file name as a Lua string. The first call for a key stores the string in the
// registry, and later calls fetch it by number without building it from the text again.
void CQELScriptingState::PushFileNameKey(lua_State* L, const std::string& name, SFileNameKey& key)
{
	if (key.ref != 0 && key.state == m_stateCount)
	{
		lua_rawgeti(L, LUA_REGISTRYINDEX, key.ref);
		return;
	}
	// one name per file record and Lua state: a reset clears the records with the Lua state
	lua_pushlstring(L, name.data(), name.size());
	// luaL_ref pops the value it stores, so a second copy is pushed and the first one remains for
	// the caller. The slot must be taken while that copy is still on top.
	lua_pushvalue(L, -1);
	key.slot = QEL::LuaSlots::TopSlot(L);
	key.ref = luaL_ref(L, LUA_REGISTRYINDEX);
	key.state = m_stateCount;
}

// Puts the message into the global msg, then calls the function registered for name in __act.
// Returns 7 without a Lua state, 6 when the message or the function failed, and 0 otherwise, also
// when no function is registered. An empty name only processes the message.
int CQELScriptingState::ActivateFile(const std::string& name, const char* code, int length, bool fromOutside, SFileNameKey* key)
{
	KELM_LUA_ENTRY(*this, "ActivateFile");
	if (m_pState == nullptr)
		return 7;
	lua_State* L = m_pState;
	const bool hasCode = code != nullptr && (length > 0 || code[0] != '\0');
	if (!hasCode)
	{
		// no message text: the activation sees msg as nil, never a stale one
		lua_pushnil(L);
		lua_setglobal(L, "msg");
	}
	else if (fromOutside)
	{
		// text from outside the process is data: read it into msg, never run it
		if (!QEL::QELHelper::MsgStringToLuaObject(code, length, L, &m_msgShapes))
		{
			lua_pushnil(L);
			lua_setglobal(L, "msg");
			CLogger::GetSingleton().WriteFormated("warning: message for %s is not message table text; ignored\n", name.c_str());
			return 6;
		}
	}
	else if (!QEL::QELHelper::MsgStringToLuaObjectExact(code, length, L, &m_msgShapes))
	{
		// not plain message data: run it as code (text only, never precompiled)
		bool ok = false;
		DoStringEx(code, length, nullptr, true, true, &ok);
		if (!ok)
		{
			// the message did not run: do not call the file with the previous msg
			lua_pushnil(L);
			lua_setglobal(L, "msg");
			return 6;
		}
	}
	if (name.empty())
		return 0;
	// lua_getglobal(L, "__act"): a raw read, and the globals' metamethods
	// only when it finds nothing, as lua_gettable does
	m_actName.Push(L);
	lua_rawget(L, LUA_GLOBALSINDEX);
	int type = lua_type(L, -1);
	if (type == LUA_TNIL)
	{
		lua_pop(L, 1);
		m_actName.Push(L);
		lua_gettable(L, LUA_GLOBALSINDEX);
		type = lua_type(L, -1);
	}
	if (type != LUA_TTABLE)
	{
		lua_pop(L, 1);
		return 0;
	}
	// Callers that keep a key per file reuse its registry reference; the others go through the
	// single name remembered in m_activatedFile.
	if (key != nullptr)
		PushFileNameKey(L, name, *key);
	else
		m_activatedFile.Push(L, name);
	lua_rawget(L, -2);
	if (!lua_isfunction(L, -1))
	{
		CLogger::GetSingleton().WriteFormated("warning: no activate function found for %s\n", name.c_str());
		// Removes the value that was not a function and the __act table.
		lua_pop(L, 2);
		return 0;
	}
	const int base = lua_gettop(L) - 1; // below the function
	// without a traceback handler the call is lua_pcall itself
	const int status = m_nDebugTraceLevel < 1 ? lua_pcall(L, 0, LUA_MULTRET, 0) : Lua_ProtectedCall(L, 0, LUA_MULTRET);
	if (status == 0)
	{
		if (lua_gettop(L) - base == 1 && lua_type(L, -1) == LUA_TNUMBER)
			m_nLastReturnValue = KelmEngine::SaturatingCast<int>(lua_tonumber(L, -1));
		// base is the index of __act, with the results above it, so base - 1 drops both. On
		// failure ProcessResult has already popped the error and only __act is left.
		lua_settop(L, base - 1); // the results and __act
		return 0;
	}
	ProcessResult(status, L);
	lua_pop(L, 1); // __act
	return 6;
}

// A shorter way for messages from outside, which lets the shape cache push the function and its
// arguments directly. Returns -1 when there is nothing to work with or the cache does not take the
// message; no function has been called then and the stack is unchanged. Otherwise it returns 0 or
// 6 as ActivateFile does.
int CQELScriptingState::ActivateFromOutsideByForm(const std::string& name, const char* code, int length, SFileNameKey& key)
{
	KELM_LUA_ENTRY(*this, "ActivateFile");
	lua_State* L = m_pState;
	if (L == nullptr || name.empty() || code == nullptr || (length <= 0 && code[0] == '\0'))
		return -1;
	// Only the registry reference and slot in the key are needed, so the pushed string is dropped
	// at once.
	if (key.ref == 0 || key.state != m_stateCount)
	{
		PushFileNameKey(L, name, key);
		lua_pop(L, 1);
	}
	const int top = lua_gettop(L);
	// the traceback handler below everything the call leaves
	int handler = 0;
	if (m_nDebugTraceLevel >= 1)
	{
		lua_pushcfunction(L, Traceback);
		handler = top + 1;
	}
	const int args = m_msgShapes.PushActivationByForm(L, code, length > 0 ? (std::size_t)length : std::strlen(code), key.ref, key.slot);
	if (args < 0)
	{
		lua_settop(L, top);
		return -1;
	}
	const int status = lua_pcall(L, args, LUA_MULTRET, handler);
	if (status != 0)
	{
		ProcessResult(status, L);
		lua_settop(L, top);
		return 6;
	}
	// The handler still lies below the results and is not one of them. With top 10, the handler at
	// 11 and one result at 12, this gives 12 - 10 - 1 = 1.
	const int results = lua_gettop(L) - top - (handler != 0);
	if (results == 1)
	{
		// A special return value stands for a file without a registered function. It is tested
		// first so that it only leads to the warning.
		if (QEL::CMsgShapeCache::IsNoActivateFunction(L, -1))
			CLogger::GetSingleton().WriteFormated("warning: no activate function found for %s\n", name.c_str());
		else if (lua_type(L, -1) == LUA_TNUMBER)
			m_nLastReturnValue = KelmEngine::SaturatingCast<int>(lua_tonumber(L, -1));
	}
	// most often the function returns nothing: the stack is as it was
	if (results > 0 || handler != 0)
		lua_settop(L, top);
	return 0;
}

// Registers a Lua function in __act as the one to call when the file is activated, creating the
// table if needed and replacing an earlier function. An empty name means the file being loaded
// now. The lookup compares whole strings, so the activation must use exactly the same name.
bool CQELScriptingState::BindFileActivateFunc(lua_State* L, int funcIndex, const std::string& name)
{
	if (L == nullptr || !lua_isfunction(L, funcIndex))
		return false;
	// The pushes below would shift a relative index, so it is made absolute: -1 with a top of 3
	// becomes 3. Pseudo-indices such as the registry's do not move and are left alone.
	if (funcIndex < 0 && funcIndex > LUA_REGISTRYINDEX)
		funcIndex = lua_gettop(L) + funcIndex + 1;
	lua_getglobal(L, "__act");
	if (!lua_istable(L, -1))
	{
		lua_pop(L, 1);
		lua_newtable(L);
		lua_pushvalue(L, -1);
		lua_setglobal(L, "__act");
	}
	const std::string& key = !name.empty() ? name : GetFileName();
	lua_pushlstring(L, key.data(), key.size());
	lua_pushvalue(L, funcIndex);
	lua_rawset(L, -3);
	lua_pop(L, 1);
	return true;
}

// Turns a module name into a script file name. A name that already ends in lua or qel, and one for
// which no file is found, comes back unchanged.
std::string CQELScriptingState::GetModuleFilePath(const std::string& name, lua_State* state)
{
	if (HasExtension(name, "lua") || HasExtension(name, "qel"))
		return name;
	std::string path = name;
	for (char& c : path)
		if (c == '.')
			c = '/';
	// "^([^/]+)/?(.*)$"
	if (path.empty() || path[0] == '/')
		return name;
	const std::size_t slash = path.find('/');
	// The first part names the module folder and the rest the file in it: "foo.bar.baz" gives
	// "foo" and "bar/baz". A single word serves as both, so "foo" leads to "qel_mod/foo/foo".
	std::string a = path.substr(0, slash);
	std::string b = slash == std::string::npos ? std::string() : path.substr(slash + 1);
	if (b.empty())
		b = a;

	std::vector<std::string> candidates;
	const std::string current = GetCurrentFileName(state);
	static const char prefix[] = "qel_packages/";
	// A file inside a package looks in its own package first. From "qel_packages/Demo/x.lua", the
	// module "foo.bar" is tried as "qel_packages/Demo/qel_mod/foo/bar" before the shared folders.
	// The package folder name must consist of letters, digits and underscores for this.
	if (current.compare(0, sizeof(prefix) - 1, prefix) == 0)
	{
		std::size_t i = sizeof(prefix) - 1;
		const std::size_t startWord = i;
		while (i < current.size() && (std::isalnum((unsigned char)current[i]) || current[i] == '_'))
			++i;
		if (i > startWord && i < current.size() && current[i] == '/')
		{
			const std::string r = current.substr(0, i + 1);
			candidates.push_back(r + "qel_mod/" + a + "/" + b);
			candidates.push_back(r + "qel_packages/" + a + "/qel_mod/" + a + "/" + b);
		}
	}
	candidates.push_back("qel_mod/" + a + "/" + b);
	candidates.push_back("qel_packages/" + a + "/qel_mod/" + a + "/" + b);
	for (const std::string& c : candidates)
	{
		for (const char* ext : {".lua", ".qel"})
		{
			std::string diskPath;
			// A compiled copy is enough for a match, but the source name is returned, so LoadFile
			// records the module under that name and finds the copy again itself.
			if (GetScriptDiskPath(c + ext, diskPath) != 0)
				return c + ext;
		}
	}
	return name;
}
} // namespace KelmScripting
