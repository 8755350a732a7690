#pragma once

#include <string>

namespace luabind
{
    class object;
}

namespace KelmEngine
{
    /** The callback record of an asynchronous native call. */
    struct LuaCB
    {
        int callbackIdx = 0;
        std::string luafile;
    };

    /** Scripts' entry to the platform's native operations (KelmMisc.LuaCallNative).
    * The desktop answers "getAppInfo", "getDeviceInfo" and "getChannelId" at once
    * and never answers an asynchronous call. */
    class PlatformBridge
    {
    public:
        /** The argument is the key, or a table with "key", "jsonParam", "luafile" and
        * "callbackIdx". A wrongly typed field throws the binding layer's cast error. */
        static std::string LuaCallNative(const luabind::object& arg);
        static std::string call_native(const std::string& key, const std::string& jsonParam);
        /** Takes ownership of cb; on the desktop no answer ever comes, so it is freed here. */
        static void call_native_withCB(const std::string& key, LuaCB* cb, const std::string& jsonParam);
        /** Delivers an answer to the record's file and frees the record (cb is a LuaCB*). */
        static void onNativeCallback(long cb, const char* result);

        /** The message text of an answer: msg={_callbackIdx=N,ret=[[...]]} with a line
        * break, the result in a long bracket of a level that it cannot close. */
        static std::string BuildCallbackMessage(int callbackIdx, const std::string& result);
    };

    /** Hands QEL code from native code to a runtime state. */
    class LuaObjcBridge
    {
    public:
        /** Activates the target text as the file name with code as the message from
        * the runtime state of that name (the main state for an empty target);
        * returns the runtime's result. */
        static int qelActivate(const std::string& code, const std::string& target);
    };
}
