/*
 * Turns script calls into request records and hands them to the sink from GetQELUrlRequestSink.
 * AppendURLRequest1 and AsyncDownload read their Lua arguments through the helpers above them,
 * fill one QELUrlRequestRecord and submit it, while the shorter overloads pass empty objects for
 * what the script left out. A CUrlBuilder gathers positional query pairs, so the final URL can be
 * built only after the form has been read. ChangeRequestPoolSize, CancelDownload and Download
 * bypass the sink and go to the CQELRuntime instance. Functions that push onto the Lua stack
 * restore its height before they return.
 */
#include "KelmScriptBindings/KelmScriptingQELUrl.h"

#include "KelmScriptBindings/KelmFileObject.h"
#include "KelmScriptBindings/KelmScriptingQEL.h"
#include "KelmScriptBindings/luabind/luabind.hpp"
#include "KelmScriptBindings/luabind/object.hpp"
#include "qel/net/QELNetCommon.h"
#include "qel/net/QELUrlRequest.h"
#include "qel/runtime/QELHelper.h"
#include "qel/runtime/QELObjectProxy.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"
#include "util/HttpUtility.h"
#include "util/Logger.h"
#include "util/StringHelper.h"

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
}

#include <string>

namespace KelmScripting
{
using KelmEngine::CLogger;

namespace
{
/** Number text as the form and query writers use it: at most five decimals. */
std::string QelUrlNumberText(double v)
{
	char buf[64];
	KelmEngine::StringHelper::fast_dtoa(v, buf, (int)sizeof(buf), 5);
	return buf;
}

/** The text of a boolean, number or string value at the index; false for others. */
bool QelUrlScalarText(lua_State* L, int index, std::string& out)
{
	// Numbers are formatted here and not by lua_tolstring, which would use Lua's own number format
	// and change the stack value in place. Tables, userdata, functions and nil leave out
	// untouched.
	switch (lua_type(L, index))
	{
	case LUA_TBOOLEAN:
		out = lua_toboolean(L, index) ? "true" : "false";
		return true;
	case LUA_TNUMBER:
		out = QelUrlNumberText(lua_tonumber(L, index));
		return true;
	case LUA_TSTRING:
	{
		size_t n = 0;
		const char* s = lua_tolstring(L, index, &n);
		// The explicit length keeps zero bytes inside a Lua string.
		out.assign(s, n);
		return true;
	}
	default:
		return false;
	}
}

/** The text of a string object. */
std::string QelUrlText(lua_State* L, const luabind::object& o)
{
	// Works on a pushed copy and copies the text out before the pop, since Lua may collect the
	// string once nothing refers to it. A value with no text gives an empty string.
	o.push(L);
	size_t n = 0;
	const char* t = lua_tolstring(L, -1, &n);
	std::string text(t ? t : "", t ? n : 0);
	lua_pop(L, 1);
	return text;
}

/** Positional pairs: odd keys name a slot, even keys give its value. */
void QelUrlPositional(KelmEngine::CUrlBuilder& builder, int key, const std::string& text)
{
	// Keys below 1 have no slot and are dropped.
	if (key < 1)
		return;
	// Keys 1 and 2 share slot 0, keys 3 and 4 share slot 1: key 3 gives (3 - 1) / 2 = 1 and key 4
	// gives 4 / 2 - 1 = 1. The halves of a pair may arrive in either order, because lua_next
	// promises none; each call therefore passes nullptr for the half it does not have.
	const int slot = (key % 2 == 1) ? (key - 1) / 2 : key / 2 - 1;
	if (key % 2 == 1)
		builder.InsertParam(slot, text.c_str(), nullptr);
	else
		builder.InsertParam(slot, nullptr, text.c_str());
}

/** The URL of the first argument (a string, or a table's "url"); raises a
 * script error for a table whose "url" is neither nil nor a string. */
bool QelUrlTakeUrl(lua_State* L, int index, std::string& url)
{
	// The exact type test keeps numbers out, which lua_isstring would accept as strings.
	if (lua_type(L, index) == LUA_TSTRING)
	{
		url = lua_tostring(L, index);
		return true;
	}
	if (lua_type(L, index) != LUA_TTABLE)
		return false;
	lua_getfield(L, index, "url");
	// The type is noted before the pop because both the error and the result are decided after it.
	// A nil "url" raises nothing and only returns false.
	const int t = lua_type(L, -1);
	if (t == LUA_TSTRING)
		url = lua_tostring(L, -1);
	lua_pop(L, 1);
	if (t != LUA_TSTRING && t != LUA_TNIL)
		luaL_error(L, "request url must be a string");
	return t == LUA_TSTRING;
}

// Adds the request table's "headers" to the record and leaves the stack as it was. String keys are
// header names, while numeric keys hold whole header lines that are taken as they are. Other key
// or value types are skipped.
void QelUrlHeaders(lua_State* L, int table, QEL::QELUrlRequestRecord& r)
{
	lua_getfield(L, table, "headers");
	if (lua_istable(L, -1))
	{
		const int headers = lua_gettop(L);
		lua_pushnil(L);
		while (lua_next(L, headers) != 0)
		{
			// The key must be tested as a string before lua_tostring touches it: converting a
			// numeric key in place would confuse the following lua_next.
			if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TSTRING)
			{
				const std::string key = lua_tostring(L, -2);
				const std::string value = lua_tostring(L, -1);
				// "Accept" with "text/html" becomes "Accept: text/html"; an empty value gives
				// "Accept:" with no trailing space.
				r.headers.push_back(value.empty() ? key + ":" : key + ": " + value);
			}
			else if (lua_type(L, -2) == LUA_TNUMBER && lua_type(L, -1) == LUA_TSTRING)
				r.headers.push_back(lua_tostring(L, -1));
			// Drops the value but keeps the key, which lua_next needs to find the next entry.
			lua_pop(L, 1);
		}
	}
	lua_pop(L, 1);
}

/** Reads the form table at the index into the record and the builder's pairs. */
void QelUrlForm(lua_State* L, int form, QEL::QELUrlRequestRecord& r, KelmEngine::CUrlBuilder& builder)
{
	// The form index must be absolute, since the pushes below would shift a relative one.
	lua_pushnil(L);
	while (lua_next(L, form) != 0)
	{
		const int keyType = lua_type(L, -2);
		const int valueType = lua_type(L, -1);
		if (keyType == LUA_TSTRING)
		{
			const std::string key = lua_tostring(L, -2);
			std::string text;
			// The two setting names count only with the matching type. A "request_timeout" given
			// as a string, for example, falls through to the scalar branch and is sent as an
			// ordinary form field.
			if (valueType == LUA_TBOOLEAN && key == "forbid_reuse")
				r.forbidReuse = lua_toboolean(L, -1) != 0;
			else if (valueType == LUA_TNUMBER && key == "request_timeout")
				r.timeoutMs = luabind::detail::number_cast<int>(lua_tonumber(L, -1));
			else if (valueType == LUA_TTABLE)
			{
				// a file part: its bytes come only from "data", never from a file
				QEL::QELUrlFormPart part;
				part.name = key;
				part.isFile = true;
				// The part table's absolute index is kept because each lua_getfield below moves
				// the top of the stack.
				const int t = lua_gettop(L);
				lua_getfield(L, t, "file");
				if (lua_type(L, -1) == LUA_TSTRING)
					part.fileName = lua_tostring(L, -1);
				lua_getfield(L, t, "data");
				if (lua_type(L, -1) == LUA_TSTRING)
				{
					size_t n = 0;
					const char* d = lua_tolstring(L, -1, &n);
					part.value.assign(d, n);
				}
				lua_getfield(L, t, "type");
				if (lua_type(L, -1) == LUA_TSTRING)
					part.contentType = lua_tostring(L, -1);
				// Removes "file", "data" and "type", so that the part table is on top again for
				// the pop that ends the loop body.
				lua_pop(L, 3);
				if (part.fileName.empty())
					CLogger::GetSingleton().WriteFormated("warning: Mandatory: \"file\" \n");
				else
					r.form.push_back(std::move(part));
			}
			else if (valueType == LUA_TUSERDATA)
			{
				// A file object is sent as a plain field holding its base64 text, not as a file
				// part. If it yields no text, the field is left out without a warning.
				luabind::object value(luabind::from_stack(L, -1));
				if (KelmFileObject* file = luabind::object_cast_nothrow<KelmFileObject*>(value).value_or(nullptr))
				{
					const char* b64 = file->GetBase64String();
					if (b64)
						r.form.push_back(QEL::QELUrlFormPart{key, b64, "", "", false});
				}
				else
					CLogger::GetSingleton().WriteFormated("warning: only KelmFileObject user type is supported in msg input. \n");
			}
			else if (QelUrlScalarText(L, -1, text))
				r.form.push_back(QEL::QELUrlFormPart{key, text, "", "", false});
		}
		else if (keyType == LUA_TNUMBER)
		{
			std::string text;
			// Array entries go into the URL's query pairs and not into the form body.
			if (QelUrlScalarText(L, -1, text))
				QelUrlPositional(builder, luabind::detail::number_cast<int>(lua_tonumber(L, -2)), text);
		}
		lua_pop(L, 1);
	}
}
} // namespace

// Builds the record for a web request and submits it. Returns false when there is no URL, the
// callback is not a string, no sink is set or the sink refuses the record.
bool CQELUrl::AppendURLRequest1(lua_State* L, const luabind::object& request, const luabind::object& callback,
	const luabind::object& form, const luabind::object& poolName)
{
	const int top = lua_gettop(L);
	request.push(L);
	const int req = lua_gettop(L);
	std::string url;
	const bool hasUrl = QelUrlTakeUrl(L, req, url);
	if (!hasUrl || callback.type() != LUA_TSTRING)
	{
		lua_settop(L, top);
		return false;
	}
	QEL::QELUrlRequestRecord r;
	callback.push(L);
	r.callback = lua_tostring(L, -1);
	lua_pop(L, 1);
	r.progress = false;
	r.queue = 2;
	// Strips the prefix however often it is repeated, so "-I -I host/a" becomes "host/a" with
	// headersOnly set. This must come before SetBaseURL, or the prefix would end up in the URL.
	while (url.compare(0, 3, "-I ") == 0)
	{
		r.headersOnly = true;
		url.erase(0, 3);
	}
	KelmEngine::CUrlBuilder builder;
	builder.SetBaseURL(url);
	form.push(L);
	// Starts at the form argument; a "form" table inside the request takes its place below. That
	// lookup happens only without a string "postfields", so with a body the form argument is still
	// read.
	int formIndex = lua_gettop(L);
	if (lua_istable(L, req))
	{
		QelUrlHeaders(L, req, r);
		lua_getfield(L, req, "postfields");
		if (lua_type(L, -1) == LUA_TSTRING)
		{
			size_t n = 0;
			const char* body = lua_tolstring(L, -1, &n);
			r.body.assign(body, n);
			r.hasBody = true;
		}
		else
		{
			lua_getfield(L, req, "form");
			if (lua_istable(L, -1))
				formIndex = lua_gettop(L);
		}
		lua_getfield(L, req, "options");
		if (lua_istable(L, -1))
		{
			r.options = std::make_shared<QEL::QELObjectProxy>();
			QEL::QELHelper::LuaObjectToQELObject(L, lua_gettop(L), *r.options);
		}
	}
	if (lua_istable(L, formIndex))
		QelUrlForm(L, formIndex, r, builder);
	// Drops everything pushed since entry in one step, which is why the lookups above need no pops
	// of their own.
	lua_settop(L, top);
	r.url = builder.ToString();
	r.synchronous = poolName.type() == LUA_TSTRING && QelUrlText(L, poolName) == "self";
	if (r.synchronous)
	{
		// the callback runs at once only in the caller's own state; another state gets it posted
		std::string stateName;
		if (!r.callback.empty() && r.callback[0] == '(')
		{
			// "(abc)run()" has its bracket at 4, so substr(1, 3) gives "abc". Without a closing
			// bracket the rest of the text is the name. "gl" and a missing prefix both mean the
			// empty name.
			const size_t close = r.callback.find(')');
			stateName = r.callback.substr(1, close == std::string::npos ? std::string::npos : close - 1);
			if (stateName == "gl")
				stateName.clear();
		}
		QEL::CQELRuntime* runtime = QEL::CQELRuntime::GetInstance();
		// Without a runtime the states cannot be compared, so the callback is posted.
		r.postCallback = runtime == nullptr || runtime->GetRuntimeState(stateName) != CQEL::GetCallingState(L);
	}
	QEL::IQELUrlRequestSink* sink = QEL::GetQELUrlRequestSink();
	return sink != nullptr && sink->AppendURLRequest(r);
}

bool CQELUrl::AppendURLRequest2(lua_State* L, const luabind::object& request, const luabind::object& callback)
{
	return AppendURLRequest1(L, request, callback, luabind::object(), luabind::object());
}

bool CQELUrl::AppendURLRequest3(lua_State* L, const luabind::object& request, const luabind::object& callback, const luabind::object& form)
{
	return AppendURLRequest1(L, request, callback, form, luabind::object());
}

void CQELUrl::AsyncDownload3(lua_State* L, const luabind::object& request, const luabind::object& destination, const luabind::object& callback)
{
	AsyncDownload(L, request, destination, callback, luabind::object());
}

const char* CQELUrl::EncodeURLQuery1(lua_State* L, const luabind::object& base) { return EncodeURLQuery(L, base, luabind::object()); }

// Submits a download to a destination. Nothing is returned to the script: a missing URL ends the
// call silently, and a refused request is only logged. The last argument is ignored.
void CQELUrl::AsyncDownload(lua_State* L, const luabind::object& request, const luabind::object& destination,
	const luabind::object& callback, const luabind::object&)
{
	const int top = lua_gettop(L);
	request.push(L);
	const int req = lua_gettop(L);
	QEL::QELUrlRequestRecord r;
	if (!QelUrlTakeUrl(L, req, r.url))
	{
		lua_settop(L, top);
		return;
	}
	if (lua_istable(L, req))
	{
		lua_getfield(L, req, "request_timeout");
		if (lua_type(L, -1) == LUA_TNUMBER)
			r.timeoutMs = luabind::detail::number_cast<int>(lua_tonumber(L, -1));
		lua_pop(L, 1);
		QelUrlHeaders(L, req, r);
	}
	lua_settop(L, top);
	if (destination.type() == LUA_TSTRING)
		r.destination = QelUrlText(L, destination);
	if (callback.type() == LUA_TSTRING)
		r.callback = QelUrlText(L, callback);
	r.queue = 1;
	// Both log lines show this text in place of r.url.
	const std::string shown = QEL::QELRedactUrl(r.url);
	CLogger::GetSingleton().WriteFormated("QEL.AsyncDownload Started:%s\n", shown.c_str());
	QEL::IQELUrlRequestSink* sink = QEL::GetQELUrlRequestSink();
	if (sink == nullptr || !sink->AppendURLRequest(r))
		CLogger::GetSingleton().WriteFormated("QEL.AsyncDownload Failed:%s\n", shown.c_str());
}

// Appends the table's scalar values to the base URL: string keys as named parameters, numeric keys
// as positional pairs. Named parameters follow lua_next's order, which is unspecified. A base that
// is not a string counts as empty.
const char* CQELUrl::EncodeURLQuery(lua_State* L, const luabind::object& base, const luabind::object& params)
{
	KelmEngine::CUrlBuilder builder;
	builder.SetBaseURL(base.type() == LUA_TSTRING ? QelUrlText(L, base) : std::string());
	const int top = lua_gettop(L);
	params.push(L);
	const int t = lua_gettop(L);
	if (lua_istable(L, t))
	{
		lua_pushnil(L);
		while (lua_next(L, t) != 0)
		{
			std::string text;
			if (QelUrlScalarText(L, -1, text))
			{
				if (lua_type(L, -2) == LUA_TSTRING)
					builder.AppendParam(lua_tostring(L, -2), text);
				else if (lua_type(L, -2) == LUA_TNUMBER)
					QelUrlPositional(builder, luabind::detail::number_cast<int>(lua_tonumber(L, -2)), text);
			}
			lua_pop(L, 1);
		}
	}
	lua_settop(L, top);
	// the text lives in the Lua state until the caller has taken it
	lua_pushstring(L, builder.ToString().c_str());
	const char* s = lua_tostring(L, -1);
	// lua_setfield pops the string, and the registry entry then keeps it alive. The next call
	// overwrites that entry, so the caller must copy the text before calling again.
	lua_setfield(L, LUA_REGISTRYINDEX, "__kelm_url_query");
	return s;
}

bool CQELUrl::ChangeRequestPoolSize(const char* poolName, int count)
{
	QEL::CQELRuntime* runtime = QEL::CQELRuntime::GetInstance();
	return runtime != nullptr && poolName != nullptr && runtime->ChangeRequestPoolSize(poolName, count) != 0;
}

void CQELUrl::CancelDownload(const char* name)
{
	if (QEL::CQELRuntime* runtime = QEL::CQELRuntime::GetInstance())
		runtime->CancelDownload(name);
}

int CQELUrl::Download(const char* url, const char* destination, const char* callback, const char* name)
{
	QEL::CQELRuntime* runtime = QEL::CQELRuntime::GetInstance();
	// Without a runtime the answer is 1.
	return runtime ? runtime->Download(url, destination, callback, name) : 1;
}

void CQELUrl::Compile(const char*) { CLogger::GetSingleton().WriteFormated("warning: QEL.Compile is obsoleted. Use the QEL script version instead \n"); }
} // namespace KelmScripting
