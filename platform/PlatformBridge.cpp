/*
 * Routes a script's native request to a desktop answer and carries answers back into scripts as
 * message text. LuaCallNative unpacks the argument and picks the immediate or the callback form.
 * In the other direction, onNativeCallback turns a record and a result into a message and
 * activates the record's file on the main runtime state. A callback record has one owner at a
 * time, and whoever receives it must free it.
 */
#include "platform/PlatformBridge.h"

#include "platform/DeviceInfo.h"
#include "qel/runtime/QELRuntime.h"
#include "KelmScriptBindings/luabind/object.hpp"

#include <memory>

namespace KelmEngine
{
    namespace
    {
        // True when the field is present and neither nil nor false.
        bool IsSet(const luabind::object& value)
        {
            // Follows Lua truth, so a callbackIdx of 0 or an empty string counts as set.
            return static_cast<bool>(value);
        }
    }

    std::string PlatformBridge::LuaCallNative(const luabind::object& arg)
    {
        const int t = arg.type();
        if (t == LUA_TTABLE)
        {
            // Held by a smart pointer because the casts below can throw; the record is then freed
            // on the way out.
            std::unique_ptr<LuaCB> cb;
            luabind::object luafile = arg["luafile"];
            luabind::object callbackIdx = arg["callbackIdx"];
            // Both fields are needed for the callback form; with just one, the call is answered
            // immediately.
            if (IsSet(luafile) && IsSet(callbackIdx))
            {
                cb = std::make_unique<LuaCB>();
                cb->callbackIdx = static_cast<int>(luabind::object_cast<double>(callbackIdx));
                cb->luafile = luabind::object_cast<std::string>(luafile);
            }
            std::string key, param;
            luabind::object keyObj = arg["key"];
            if (IsSet(keyObj))
                key = luabind::object_cast<std::string>(keyObj);
            luabind::object paramObj = arg["jsonParam"];
            if (IsSet(paramObj))
                param = luabind::object_cast<std::string>(paramObj);
            if (cb)
            {
                // release() hands the record over, so it must not be touched afterwards.
                call_native_withCB(key, cb.release(), param);
                return std::string();
            }
            return call_native(key, param);
        }
        if (t == LUA_TSTRING)
            return call_native(luabind::object_cast<std::string>(arg), std::string());
        // Other types, numbers included, become an empty key, which matches no operation and
        // yields an empty string.
        return call_native(std::string(), std::string());
    }

    std::string PlatformBridge::call_native(const std::string& key, const std::string& jsonParam)
    {
        if (key == "getAppInfo")
            return DeviceInfo::getAppInfoJsonStr();
        if (key == "getDeviceInfo")
            return DeviceInfo::getDeviceInfoJsonStr();
        if (key == "getChannelId")
            return DeviceInfo::getChannelId();
        return std::string();
    }

    void PlatformBridge::call_native_withCB(const std::string& key, LuaCB* cb, const std::string& jsonParam)
    {
        // No asynchronous native services on the desktop: the answer never comes,
        // so the record is released here instead of leaking.
        delete cb;
    }

    std::string PlatformBridge::BuildCallbackMessage(int callbackIdx, const std::string& result)
    {
        // The smallest level whose closing bracket first appears where we put it.
        std::string equals;
        // Tests the result joined with the closer, not the result alone: "a]" contains no "]]",
        // yet "a]" followed by "]]" closes one character early. For "a]]b" level 0 is found at 1
        // instead of 4, so level 1 is used: ret=[=[a]]b]=]. The loop ends because a finite result
        // can block only finitely many levels.
        for (;;)
        {
            const std::string closer = "]" + equals + "]";
            const std::string candidate = result + closer;
            if (candidate.find(closer) == result.size())
                break;
            equals += '=';
        }
        std::string text = "msg={_callbackIdx=" + std::to_string(callbackIdx) + ",ret=[" + equals + "[";
        // A long bracket drops a line break right after its opening; keep the result's own.
        if (!result.empty() && (result[0] == '\n' || result[0] == '\r'))
            text += '\n';
        text += result;
        text += "]" + equals + "]}\n";
        return text;
    }

    void PlatformBridge::onNativeCallback(long cb, const char* result)
    {
        // Takes ownership at once, so the record is freed on each path, also when no runtime
        // exists. cb must come from new LuaCB and be delivered once; a second delivery would use
        // freed memory.
        std::unique_ptr<LuaCB> record(reinterpret_cast<LuaCB*>(cb));
        if (!record)
            return;
        // A null result is delivered as an empty string.
        const std::string msg = BuildCallbackMessage(record->callbackIdx, result ? result : "");
        QEL::CQELRuntime* runtime = QEL::CQELRuntime::GetInstance();
        if (runtime)
            runtime->QEL_Activate(runtime->GetMainRuntimeState(), record->luafile.c_str(), msg.c_str(), (int)msg.size());
    }

    int LuaObjcBridge::qelActivate(const std::string& code, const std::string& target)
    {
        QEL::CQELRuntime* runtime = QEL::CQELRuntime::GetInstance();
        // Without a runtime there is nothing to activate, and -1 is returned.
        if (!runtime)
            return -1;
        QEL::CQELRuntimeState_ptr state = target.empty() ? runtime->GetMainRuntimeState() : runtime->GetRuntimeState(target);
        return runtime->QEL_Activate(state, target.c_str(), code.c_str(), 0, 0, 2, 3);
    }
}
