#include "qel/runtime/QELSandboxLibs.h"

#include "io/FileServices.h"
#include "io/KelmFile.h"
#include "io/FileUtils.h"
#include "io/PathResolver.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace QEL
{
bool IsSandboxMode() { return KelmEngine::GetFileAppServices()->IsSandboxMode(); }

namespace
{
/** The file layer's sandbox test: relative names where they land, links resolved. */
bool Allowed(const char* path)
{
	return KelmEngine::CKelmFile::IsWritablePath(path, true);
}

/** Calls the function a guard stands for (its first upvalue) with the guard's arguments. */
int CallGuarded(lua_State* L)
{
	lua_pushvalue(L, lua_upvalueindex(1));
	lua_insert(L, 1);
	lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
	return lua_gettop(L);
}

/** The failure of a function that fails with nil and a message (as io.open does). */
int NotAllowed(lua_State* L, const char* path)
{
	lua_pushnil(L);
	lua_pushfstring(L, "%s: not allowed in sandbox mode", path);
	return 2;
}

using KelmEngine::BeneathLocation;
using KelmEngine::CFileDescriptor;
using KelmEngine::CPathResolver;
using KelmEngine::WriteTarget;

/** The failure of a function that fails with nil, "path: reason" and the error number. */
int Failed(lua_State* L, const char* path, int error)
{
	if (error == EACCES)
		return NotAllowed(L, path);
	lua_pushnil(L);
	lua_pushfstring(L, "%s: %s", path, std::strerror(error));
	lua_pushinteger(L, error);
	return 3;
}

/** A path argument as the library functions take it: a string, or a number they would
 * turn into its name (converted here in its slot, so both read the same name); null for
 * any other value. */
const char* PathArgument(lua_State* L, int index)
{
	return lua_isstring(L, index) ? lua_tostring(L, index) : nullptr;
}

/** The path a guard takes over: its first argument, in sandbox mode and when it names a
 * file; null otherwise (the guard then calls the function it stands for). */
const char* SandboxedPath(lua_State* L)
{
	return IsSandboxMode() ? PathArgument(L, 1) : nullptr;
}

/** Opens what a script reads by this name: a relative name in the writable folder first
 * (where its relative writes go), then as the system takes it; through the resolver, so
 * only inside the allowed folders. */
CFileDescriptor OpenScriptRead(const char* path, int flags)
{
	const std::string name = path;
	if (!KelmEngine::CFileUtils::IsAbsolutePath(name))
	{
		CFileDescriptor fd = CPathResolver::OpenForReading(CPathResolver::WrittenPath(name), flags, false);
		if (fd.IsOpen() || errno != ENOENT)
		{
			if (!fd.IsOpen() && errno == EACCES)
				CPathResolver::LogRefused(name);
			return fd;
		}
	}
	return CPathResolver::OpenForReading(name, flags);
}

/** Opens (or makes) what a script writes by this name: beneath the writable folder, a
 * relative name under it; 0 or the error number. */
int OpenScriptWrite(const char* path, int flags, CFileDescriptor& out)
{
	BeneathLocation at;
	if (const int error = CPathResolver::LocateForWriting(path, WriteTarget(), at))
		return error;
	out.Reset(openat(at.folder.Get(), at.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0666));
	return out.IsOpen() ? 0 : errno;
}

/** The entry itself a removal or a move takes (a link as a link); 0 or the error number. */
int LocateScriptEntry(const char* path, bool makesFile, BeneathLocation& out)
{
	WriteTarget target;
	target.followLast = false;
	target.makesFile = makesFile;
	return CPathResolver::LocateForWriting(path, target, out);
}

/** Calls the guarded function with argument index replaced by the name of the open
 * descriptor ("/proc/self/fd/N"), so that the library opens exactly the file the resolver
 * checked; the descriptor is closed once the call returned or raised. */
int CallThroughDescriptor(lua_State* L, int index, CFileDescriptor fd, const std::string& suffix = std::string())
{
	lua_pushstring(L, (CPathResolver::DescriptorPath(fd.Get()) + suffix).c_str());
	lua_replace(L, index);
	lua_pushvalue(L, lua_upvalueindex(1));
	lua_insert(L, 1);
	const int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
	fd.Reset();
	if (status != 0)
		return lua_error(L);
	return lua_gettop(L);
}

/** The open flags of a C stream mode: a write mode makes the file; the stream itself is
 * opened (and cut) again through the descriptor. */
bool IsWriteMode(const char* mode)
{
	return mode[0] == 'w' || mode[0] == 'a' || std::strchr(mode, '+') != nullptr;
}

/** io.open: in sandbox mode the file is reached through the resolver and opened through
 * its descriptor. */
int IoOpenGuard(lua_State* L)
{
	const char* path = SandboxedPath(L);
	if (path == nullptr)
		return CallGuarded(L);
	const char* mode = luaL_optstring(L, 2, "r");
	CFileDescriptor fd;
	int error = 0;
	if (!IsWriteMode(mode))
	{
		fd = OpenScriptRead(path, O_PATH);
		error = fd.IsOpen() ? 0 : errno;
	}
	else
	{
		error = mode[0] == 'r' ? OpenScriptWrite(path, O_PATH, fd) : OpenScriptWrite(path, O_WRONLY | O_CREAT, fd);
	}
	if (error != 0)
		return Failed(L, path, error);
	if (lua_gettop(L) < 2)
		lua_settop(L, 2);
	return CallThroughDescriptor(L, 1, std::move(fd));
}

/** io.lines and io.input (a file read by name) and io.output (written): through the
 * descriptor in sandbox mode; a refusal raises. */
template <bool Writes>
int IoStreamGuard(lua_State* L)
{
	const char* path = SandboxedPath(L);
	if (path == nullptr)
		return CallGuarded(L);
	CFileDescriptor fd;
	int error = 0;
	if (Writes)
	{
		error = OpenScriptWrite(path, O_WRONLY | O_CREAT, fd);
	}
	else
	{
		fd = OpenScriptRead(path, O_PATH);
		error = fd.IsOpen() ? 0 : errno;
	}
	if (error == EACCES)
		return luaL_error(L, "%s: not allowed in sandbox mode", path);
	if (error != 0)
		return luaL_error(L, "%s: %s", path, std::strerror(error));
	return CallThroughDescriptor(L, 1, std::move(fd));
}

/** os.remove in sandbox mode: the entry beneath the writable folder, through its folder. */
int OsRemoveGuard(lua_State* L)
{
	const char* path = SandboxedPath(L);
	if (path == nullptr)
		return CallGuarded(L);
	BeneathLocation at;
	if (const int error = LocateScriptEntry(path, false, at))
		return Failed(L, path, error);
	if (unlinkat(at.folder.Get(), at.name.c_str(), 0) != 0 &&
		((errno != EISDIR && errno != EPERM) || unlinkat(at.folder.Get(), at.name.c_str(), AT_REMOVEDIR) != 0))
		return Failed(L, path, errno);
	lua_pushboolean(L, 1);
	return 1;
}

/** os.rename in sandbox mode: both entries beneath the writable folder, through their folders. */
int OsRenameGuard(lua_State* L)
{
	const char* from = IsSandboxMode() ? PathArgument(L, 1) : nullptr;
	const char* to = IsSandboxMode() ? PathArgument(L, 2) : nullptr;
	if (from == nullptr || to == nullptr)
		return CallGuarded(L);
	BeneathLocation source, target;
	if (const int error = LocateScriptEntry(from, false, source))
		return Failed(L, from, error);
	if (const int error = LocateScriptEntry(to, true, target))
		return Failed(L, to, error);
	if (renameat(source.folder.Get(), source.name.c_str(), target.folder.Get(), target.name.c_str()) != 0)
		return Failed(L, from, errno);
	lua_pushboolean(L, 1);
	return 1;
}

/** A LuaFileSystem function whose first argument names a file it reads or looks at: the
 * name is replaced by the descriptor the resolver opened (flags as open takes them). */
template <int Flags>
int LfsReadGuard(lua_State* L)
{
	const char* path = SandboxedPath(L);
	if (path == nullptr)
		return CallGuarded(L);
	CFileDescriptor fd = OpenScriptRead(path, Flags);
	if (!fd.IsOpen())
	{
		if ((Flags & O_DIRECTORY) != 0)
			return luaL_error(L, "%s: not allowed in sandbox mode", path);
		return Failed(L, path, errno);
	}
	return CallThroughDescriptor(L, 1, std::move(fd));
}

/** lfs.symlinkattributes: the link itself, named in the folder the resolver reached. */
int LfsLinkAttributesGuard(lua_State* L)
{
	const char* path = SandboxedPath(L);
	if (path == nullptr)
		return CallGuarded(L);
	std::string name = path;
	if (!KelmEngine::CFileUtils::IsAbsolutePath(name))
		name = CPathResolver::WrittenPath(name);
	BeneathLocation at;
	if (const int error = CPathResolver::LocateForReading(name, false, at))
		return Failed(L, path, error);
	return CallThroughDescriptor(L, 1, std::move(at.folder), at.name.empty() ? std::string() : "/" + at.name);
}

/** lfs.mkdir, lfs.rmdir and lfs.lock_dir: the entry beneath the writable folder, named in
 * the folder the resolver reached (lock_dir's folder itself, for the lock it makes in it). */
template <bool InsideIt>
int LfsMakeGuard(lua_State* L)
{
	const char* path = SandboxedPath(L);
	if (path == nullptr)
		return CallGuarded(L);
	BeneathLocation at;
	if (const int error = LocateScriptEntry(path, false, at))
		return Failed(L, path, error);
	if (InsideIt)
	{
		CFileDescriptor folder(openat(at.folder.Get(), at.name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
		if (!folder.IsOpen())
			return Failed(L, path, errno);
		return CallThroughDescriptor(L, 1, std::move(folder));
	}
	return CallThroughDescriptor(L, 1, std::move(at.folder), "/" + at.name);
}

/** lfs.touch: the file beneath the writable folder, through its descriptor. */
int LfsTouchGuard(lua_State* L)
{
	const char* path = SandboxedPath(L);
	if (path == nullptr)
		return CallGuarded(L);
	CFileDescriptor fd;
	if (const int error = OpenScriptWrite(path, O_PATH, fd))
		return Failed(L, path, error);
	return CallThroughDescriptor(L, 1, std::move(fd));
}

/** The text of a file a script loads as code, read through the resolver; false with the
 * reason pushed when it cannot be read. */
bool ReadScriptText(lua_State* L, CFileDescriptor fd, const char* path, std::string& text)
{
	if (!fd.IsOpen())
	{
		lua_pushfstring(L, errno == EACCES ? "%s: not allowed in sandbox mode" : "cannot open %s", path);
		return false;
	}
	char chunk[1 << 14];
	ssize_t n;
	while ((n = ::read(fd.Get(), chunk, sizeof(chunk))) > 0)
		text.append(chunk, static_cast<size_t>(n));
	if (n < 0)
	{
		lua_pushfstring(L, "cannot read %s", path);
		return false;
	}
	return true;
}

/** Loads the file a script names as a text chunk named after it, read through the resolver. */
int LoadScriptFile(lua_State* L, CFileDescriptor fd, const char* path)
{
	std::string text;
	if (!ReadScriptText(L, std::move(fd), path, text))
		return LUA_ERRFILE;
	// a first line that begins with '#' is not code, as the stand-alone interpreter has it
	size_t skip = 0;
	if (!text.empty() && text[0] == '#')
		skip = text.find('\n') == std::string::npos ? text.size() : text.find('\n');
	const std::string chunkName = std::string("@") + path;
	return luaL_loadbufferx(L, text.data() + skip, text.size() - skip, chunkName.c_str(), "t");
}

/** A function closed in sandbox mode; its name is the second upvalue. */
int ClosedInSandbox(lua_State* L)
{
	if (IsSandboxMode())
		return luaL_error(L, "%s is closed in sandbox mode", lua_tostring(L, lua_upvalueindex(2)));
	return CallGuarded(L);
}

/** load and loadstring (one function in LuaJIT): text chunks only in sandbox mode. */
int TextChunksInSandbox(lua_State* L)
{
	if (IsSandboxMode())
	{
		if (lua_gettop(L) < 3)
			lua_settop(L, 3);
		lua_pushliteral(L, "t");
		lua_replace(L, 3);
	}
	return CallGuarded(L);
}

int LoadFileGuard(lua_State* L)
{
	if (SandboxedPath(L) == nullptr)
	{
		if (IsSandboxMode())
		{
			if (lua_gettop(L) < 2)
				lua_settop(L, 2);
			lua_pushliteral(L, "t");
			lua_replace(L, 2);
		}
		return CallGuarded(L);
	}
	const char* path = lua_tostring(L, 1);
	if (LoadScriptFile(L, OpenScriptRead(path, O_RDONLY), path) != 0)
	{
		lua_pushnil(L);
		lua_insert(L, -2);
		return 2;
	}
	return 1;
}

int DoFileGuard(lua_State* L)
{
	if (!IsSandboxMode())
		return CallGuarded(L);
	lua_settop(L, 1);
	const char* path = PathArgument(L, 1);
	const int status = path != nullptr ? LoadScriptFile(L, OpenScriptRead(path, O_RDONLY), path) : luaL_loadfilex(L, nullptr, "t");
	if (status != 0)
		return lua_error(L);
	lua_call(L, 0, LUA_MULTRET);
	return lua_gettop(L) - 1;
}

/** The JIT's modules closed in sandbox mode: its introspection hands out native addresses
 * (of functions, calls and machine code) and bytecode, and the profiler's stack dumps name
 * native functions by their addresses. */
const char* const kClosedJitModules[] = { "jit.util", "jit.profile" };

/** Whether a module is closed in sandbox mode: the FFI and the JIT modules above. */
bool IsClosedModule(const char* name)
{
	if (std::strcmp(name, "ffi") == 0)
		return true;
	for (const char* closed : kClosedJitModules)
		if (std::strcmp(name, closed) == 0)
			return true;
	return false;
}

int RequireGuard(lua_State* L)
{
	if (IsSandboxMode() && lua_type(L, 1) == LUA_TSTRING && IsClosedModule(lua_tostring(L, 1)))
		return luaL_error(L, "module '%s' is closed in sandbox mode", lua_tostring(L, 1));
	return CallGuarded(L);
}

/** Replaces t[name], a function, with a guard over it, unless it is that guard already; a
 * guard that names what it closes gets the name as its second upvalue. */
void Guard(lua_State* L, int table, const char* name, lua_CFunction guard, const char* shown = nullptr)
{
	lua_getfield(L, table, name);
	if (!lua_isfunction(L, -1) || lua_tocfunction(L, -1) == guard)
	{
		lua_pop(L, 1);
		return;
	}
	int upvalues = 1;
	if (shown != nullptr)
	{
		lua_pushstring(L, shown);
		++upvalues;
	}
	lua_pushcclosure(L, guard, upvalues);
	lua_setfield(L, table, name);
}

/** Closes in sandbox mode every function of the table at the index but the one named keep;
 * each is shown as prefix followed by its name. */
void CloseFunctionsOf(lua_State* L, int table, const char* prefix, const char* keep = nullptr)
{
	std::string names;
	lua_pushnil(L);
	while (lua_next(L, table) != 0)
	{
		const bool function = lua_isfunction(L, -1);
		lua_pop(L, 1);
		if (function && lua_type(L, -1) == LUA_TSTRING && (keep == nullptr || std::strcmp(lua_tostring(L, -1), keep) != 0))
			names += std::string(lua_tostring(L, -1)) + '\n';
	}
	for (size_t at = 0; at < names.size();)
	{
		const size_t end = names.find('\n', at);
		const std::string name = names.substr(at, end - at);
		Guard(L, table, name.c_str(), &ClosedInSandbox, (prefix + name).c_str());
		at = end + 1;
	}
}

/** The opener of a closed JIT module (the first upvalue; the module's name is the second):
 * closed in sandbox mode; outside it the module it makes has its functions closed for when
 * the sandbox is on. */
int OpenConfinedJitModule(lua_State* L)
{
	const std::string name = lua_tostring(L, lua_upvalueindex(2));
	if (IsSandboxMode())
		return luaL_error(L, "module '%s' is closed in sandbox mode", name.c_str());
	const int base = lua_gettop(L);
	lua_pushvalue(L, lua_upvalueindex(1));
	lua_insert(L, 1);
	lua_call(L, base, LUA_MULTRET);
	if (lua_gettop(L) >= 1 && lua_istable(L, 1))
		CloseFunctionsOf(L, 1, (name + ".").c_str());
	return lua_gettop(L);
}

/** The guards of LuaFileSystem's functions, in the table at the index. */
void ConfineLfsTable(lua_State* L, int table)
{
	Guard(L, table, "attributes", &LfsReadGuard<O_PATH>);
	Guard(L, table, "symlinkattributes", &LfsLinkAttributesGuard);
	Guard(L, table, "mkdir", &LfsMakeGuard<false>);
	Guard(L, table, "rmdir", &LfsMakeGuard<false>);
	Guard(L, table, "touch", &LfsTouchGuard);
	// a link made by a script could lead a later reader (a start without the sandbox, another
	// program) outside the folder, and a hard link would let a write in place change a file
	// of the application's
	Guard(L, table, "link", &ClosedInSandbox, "lfs.link");
	Guard(L, table, "lock_dir", &LfsMakeGuard<true>);
	Guard(L, table, "dir", &LfsReadGuard<O_RDONLY | O_DIRECTORY>);
	// a new working folder would change where every relative name lands
	Guard(L, table, "chdir", &ClosedInSandbox, "lfs.chdir");
}

/** LuaFileSystem's opener (the first upvalue), then its guards: every way the module is
 * opened gives the guarded functions. */
int OpenConfinedLfs(lua_State* L)
{
	const int base = lua_gettop(L);
	lua_pushvalue(L, lua_upvalueindex(1));
	lua_insert(L, 1);
	lua_call(L, base, LUA_MULTRET);
	if (lua_gettop(L) >= 1 && lua_istable(L, 1))
		ConfineLfsTable(L, 1);
	return lua_gettop(L);
}

/** Where native modules may come from in sandbox mode: the absolute templates of the
 * search path the state started with whose folders the sandbox does not let scripts write
 * (a module a script wrote could run anything). */
std::string SandboxNativePath(const std::string& startPath)
{
	std::string out;
	size_t at = 0;
	while (at <= startPath.size())
	{
		const size_t end = std::min(startPath.find(';', at), startPath.size());
		const std::string entry = startPath.substr(at, end - at);
		at = end + 1;
		const size_t slash = entry.rfind('/');
		if (entry.empty() || entry[0] != '/' || slash == std::string::npos)
			continue;
		if (KelmEngine::CKelmFile::IsWritablePath(entry.substr(0, slash + 1), false))
			continue;
		out += (out.empty() ? "" : ";") + entry;
	}
	return out;
}

/** The native module searchers (package.loaders 3 and 4). Upvalues: the searcher, the
 * package table, the native search path the state started with, and whether this is the
 * all-in-one searcher. Outside sandbox mode they search as always; in it, only LuaFileSystem
 * is found, from the system's folders. LuaFileSystem is always handed out guarded. */
int NativeSearcherGuard(lua_State* L)
{
	const char* name = luaL_checkstring(L, 1);
	const bool lfs = std::strcmp(name, "lfs") == 0;
	const bool allInOne = lua_toboolean(L, lua_upvalueindex(4)) != 0;
	if (IsSandboxMode() && (!lfs || allInOne))
	{
		lua_pushfstring(L, "\n\tnative module '%s' is closed in sandbox mode", name);
		return 1;
	}
	std::string saved;
	const bool swap = IsSandboxMode();
	if (swap)
	{
		lua_getfield(L, lua_upvalueindex(2), "cpath");
		saved = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
		lua_pop(L, 1);
		lua_pushstring(L, SandboxNativePath(lua_tostring(L, lua_upvalueindex(3))).c_str());
		lua_setfield(L, lua_upvalueindex(2), "cpath");
	}
	lua_settop(L, 1);
	lua_pushvalue(L, lua_upvalueindex(1));
	lua_insert(L, 1);
	const int status = lua_pcall(L, 1, 1, 0);
	if (swap)
	{
		lua_pushstring(L, saved.c_str());
		lua_setfield(L, lua_upvalueindex(2), "cpath");
	}
	if (status != 0)
		return lua_error(L);
	if (lfs && lua_iscfunction(L, -1))
		lua_pushcclosure(L, &OpenConfinedLfs, 1);
	return 1;
}

/** The first file of the templates (';' between them, '?' standing for file) that the sandbox
 * allows and that can be read, opened through the resolver, with its name in found; a closed
 * descriptor with what was tried added to tried. A refused file is not looked for: whether it
 * exists is not told. */
CFileDescriptor FindAllowedFile(const std::string& templates, const std::string& file, std::string& tried, std::string& found)
{
	size_t at = 0;
	while (at <= templates.size())
	{
		const size_t end = std::min(templates.find(';', at), templates.size());
		std::string candidate = templates.substr(at, end - at);
		at = end + 1;
		if (candidate.empty())
			continue;
		for (size_t q = candidate.find('?'); q != std::string::npos; q = candidate.find('?', q + file.size()))
			candidate.replace(q, 1, file);
		if (!Allowed(candidate.c_str()))
		{
			tried += "\n\tfile '" + candidate + "' is not allowed in sandbox mode";
			continue;
		}
		CFileDescriptor fd = CPathResolver::OpenForReading(candidate, O_RDONLY, false);
		if (!fd.IsOpen())
		{
			tried += errno == EACCES ? "\n\tfile '" + candidate + "' is not allowed in sandbox mode" : "\n\tno file '" + candidate + "'";
			continue;
		}
		found = candidate;
		return fd;
	}
	return CFileDescriptor();
}

/** name with every sep in it replaced by rep. */
std::string Replaced(std::string name, const std::string& sep, const std::string& rep)
{
	if (sep.empty())
		return name;
	for (size_t at = name.find(sep); at != std::string::npos; at = name.find(sep, at + rep.size()))
		name.replace(at, sep.size(), rep);
	return name;
}

/** The Lua module searcher (package.loaders 2; upvalues: the searcher, the package table):
 * in sandbox mode it takes only allowed files, as text. */
int LuaSearcherGuard(lua_State* L)
{
	if (!IsSandboxMode())
		return CallGuarded(L);
	const char* name = luaL_checkstring(L, 1);
	lua_getfield(L, lua_upvalueindex(2), "path");
	const std::string templates = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
	lua_pop(L, 1);
	std::string tried, found;
	CFileDescriptor fd = FindAllowedFile(templates, Replaced(name, ".", "/"), tried, found);
	if (!fd.IsOpen())
	{
		lua_pushstring(L, tried.c_str());
		return 1;
	}
	if (LoadScriptFile(L, std::move(fd), found.c_str()) != 0)
		return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", name, found.c_str(), lua_tostring(L, -1));
	return 1;
}

/** package.searchpath (name, path, sep, rep): in sandbox mode it finds only allowed files. */
int SearchPathGuard(lua_State* L)
{
	if (!IsSandboxMode())
		return CallGuarded(L);
	const std::string name = luaL_checkstring(L, 1);
	const std::string templates = luaL_checkstring(L, 2);
	const std::string file = Replaced(name, luaL_optstring(L, 3, "."), luaL_optstring(L, 4, "/"));
	std::string tried, found;
	if (FindAllowedFile(templates, file, tried, found).IsOpen())
	{
		lua_pushstring(L, found.c_str());
		return 1;
	}
	lua_pushnil(L);
	lua_pushstring(L, tried.c_str());
	return 2;
}

void GuardSearcher(lua_State* L, int loaders, int index, int package, const std::string& startNativePath)
{
	lua_rawgeti(L, loaders, index);
	if (!lua_isfunction(L, -1))
	{
		lua_pop(L, 1);
		return;
	}
	lua_pushvalue(L, package);
	if (index == 2)
	{
		lua_pushcclosure(L, &LuaSearcherGuard, 2);
	}
	else
	{
		lua_pushstring(L, startNativePath.c_str());
		lua_pushboolean(L, index == 4);
		lua_pushcclosure(L, &NativeSearcherGuard, 4);
	}
	lua_rawseti(L, loaders, index);
}
} // namespace

void ConfineStandardLibraries(lua_State* L)
{
	if (L == nullptr)
		return;
	const int top = lua_gettop(L);

	lua_getglobal(L, "io");
	if (lua_istable(L, -1))
	{
		const int io = lua_gettop(L);
		Guard(L, io, "open", &IoOpenGuard);
		Guard(L, io, "lines", &IoStreamGuard<false>);
		Guard(L, io, "input", &IoStreamGuard<false>);
		Guard(L, io, "output", &IoStreamGuard<true>);
		Guard(L, io, "popen", &ClosedInSandbox, "io.popen");
		// a file in the system's temporary folder, outside every allowed folder
		Guard(L, io, "tmpfile", &ClosedInSandbox, "io.tmpfile");
	}
	lua_settop(L, top);

	lua_getglobal(L, "os");
	if (lua_istable(L, -1))
	{
		const int os = lua_gettop(L);
		Guard(L, os, "remove", &OsRemoveGuard);
		Guard(L, os, "rename", &OsRenameGuard);
		Guard(L, os, "execute", &ClosedInSandbox, "os.execute");
		// it makes the file it names, outside every allowed folder
		Guard(L, os, "tmpname", &ClosedInSandbox, "os.tmpname");
		// the environment holds what the process was given (folders, keys, tokens), not the script
		Guard(L, os, "getenv", &ClosedInSandbox, "os.getenv");
	}
	lua_settop(L, top);

	lua_pushvalue(L, LUA_GLOBALSINDEX);
	const int globals = lua_gettop(L);
	Guard(L, globals, "dofile", &DoFileGuard);
	Guard(L, globals, "loadfile", &LoadFileGuard);
	Guard(L, globals, "load", &TextChunksInSandbox);
	Guard(L, globals, "loadstring", &TextChunksInSandbox);
	Guard(L, globals, "require", &RequireGuard);
	lua_settop(L, top);

	lua_getglobal(L, "package");
	if (lua_istable(L, -1))
	{
		const int package = lua_gettop(L);
		lua_getfield(L, package, "cpath");
		const std::string startNativePath = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
		lua_pop(L, 1);
		Guard(L, package, "loadlib", &ClosedInSandbox, "package.loadlib");
		Guard(L, package, "searchpath", &SearchPathGuard);
		lua_getfield(L, package, "preload");
		if (lua_istable(L, -1))
		{
			const int preload = lua_gettop(L);
			Guard(L, preload, "ffi", &ClosedInSandbox, "module 'ffi'");
			for (const char* closed : kClosedJitModules)
				Guard(L, preload, closed, &OpenConfinedJitModule, closed);
		}
		lua_pop(L, 1);
		lua_getfield(L, package, "loaders");
		if (lua_istable(L, -1))
		{
			const int loaders = lua_gettop(L);
			for (int i = 2; i <= 4; ++i)
				GuardSearcher(L, loaders, i, package, startNativePath);
		}
		lua_pop(L, 1);
		lua_getfield(L, package, "loaded");
		if (lua_istable(L, -1))
		{
			lua_getfield(L, -1, "lfs");
			if (lua_istable(L, -1))
				ConfineLfsTable(L, lua_gettop(L));
			lua_pop(L, 1);
			for (const char* closed : kClosedJitModules)
			{
				lua_getfield(L, -1, closed);
				if (lua_istable(L, -1))
					CloseFunctionsOf(L, lua_gettop(L), (std::string(closed) + ".").c_str());
				lua_pop(L, 1);
			}
		}
	}
	lua_settop(L, top);

	// what the debug library reaches (upvalues, the registry, hooks and locals) holds the
	// functions the guards stand for; a traceback reaches nothing
	lua_getglobal(L, "debug");
	if (lua_istable(L, -1))
		CloseFunctionsOf(L, lua_gettop(L), "debug.", "traceback");
	lua_settop(L, top);

	// the JIT's event hooks hand out the registers of trace exits (native addresses) and the
	// prototypes of functions as they are compiled
	lua_getglobal(L, "jit");
	if (lua_istable(L, -1))
		Guard(L, lua_gettop(L), "attach", &ClosedInSandbox, "jit.attach");
	lua_settop(L, top);
}
} // namespace QEL
