#pragma once
// Lua's own libraries in sandbox mode. A scripting state opens the standard libraries, whose
// file, process and native-code functions reach the whole machine; ConfineStandardLibraries
// puts a guard in front of each of them. While the engine's sandbox mode is off (the default)
// a guard only calls the function it stands for; while it is on, every path goes through the
// file layer's sandbox test (CKelmFile::IsWritablePath) and what cannot be held to the allowed
// folders is closed:
// - io.open, io.lines, io.input, io.output, os.remove, os.rename, dofile, loadfile, the Lua
//   module searcher and LuaFileSystem reach their files through the file layer's resolver
//   (io/PathResolver.h): what they read lies in the allowed folders, what they write, make,
//   move or remove beneath the writable folder (a relative name written lies under it), and
//   the library then opens exactly the file the resolver checked (through its descriptor,
//   "/proc/self/fd/N"), so a link swapped meanwhile is never followed out; package.searchpath
//   finds only such files; io.popen, io.tmpfile, os.execute, os.tmpname, os.getenv,
//   package.loadlib and lfs.link are closed;
// - native modules are closed except LuaFileSystem, which is loaded from the system's own
//   module folders and confined like io (lfs.chdir is closed); the FFI is closed, and so are
//   the JIT's introspection (jit.util), its profiler (jit.profile, whose stack dumps name
//   native functions by address), both also when they were opened before, and its event
//   hooks (jit.attach), which hand out native addresses and bytecode;
// - chunks load as text only (bytecode can break out of the Lua machine), and the debug
//   library is closed but for traceback (it reaches the functions the guards stand for).
// The engine's own ways into a state follow the same rules in sandbox mode (CQELScriptingState):
// code text runs as text only, and a script file loads only from an allowed path, as text.

struct lua_State;

namespace QEL
{
	/** Installs the guards in a state whose standard libraries are open. */
	void ConfineStandardLibraries(lua_State* L);
	/** Whether the engine runs in sandbox mode now. */
	bool IsSandboxMode();
}
