#pragma once
// The QEL namespace's web requests and downloads: each call fills a request
// record and hands it to the request seam (the asset layer's loader).
struct lua_State;

namespace luabind
{
class object;
}

namespace KelmScripting
{
class CQELUrl
{
public:
	static bool AppendURLRequest1(lua_State* L, const luabind::object& request, const luabind::object& callback,
		const luabind::object& form, const luabind::object& poolName);
	/** Shorter calls: the missing arguments are nil. */
	static bool AppendURLRequest2(lua_State* L, const luabind::object& request, const luabind::object& callback);
	static bool AppendURLRequest3(lua_State* L, const luabind::object& request, const luabind::object& callback, const luabind::object& form);
	static void AsyncDownload3(lua_State* L, const luabind::object& request, const luabind::object& destination, const luabind::object& callback);
	static const char* EncodeURLQuery1(lua_State* L, const luabind::object& base);
	static void AsyncDownload(lua_State* L, const luabind::object& request, const luabind::object& destination,
		const luabind::object& callback, const luabind::object& downloaderName);
	static const char* EncodeURLQuery(lua_State* L, const luabind::object& base, const luabind::object& params);
	static bool ChangeRequestPoolSize(const char* poolName, int count);
	static void CancelDownload(const char* name);
	static int Download(const char* url, const char* destination, const char* callback, const char* name);
	static void Compile(const char* text);
};
} // namespace KelmScripting
