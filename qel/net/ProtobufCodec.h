#pragma once
// The "pb" script module: protocol-buffers wire primitives (varints, zig-zag,
// fixed-width values) and the output buffer type "protobuf.IOString".
struct lua_State;

namespace QEL
{
class IQELRuntimeState;

/** Registers the module as the global table pb; leaves it on the stack. */
int luaopen_pb(lua_State* L);

/** The native activation of "protocol/pb.cpp": loads the module into the
 * activating state's Lua state. The message is not read. */
int QEL_activate_protocol_pb_cpp(IQELRuntimeState* state);

/** Makes QEL_activate_protocol_pb_cpp known to the runtime's table of native
 * activation functions. */
void RegisterProtobufModule();
} // namespace QEL
