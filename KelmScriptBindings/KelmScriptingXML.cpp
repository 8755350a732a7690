// XML reader entries over TinyXML.
#include "KelmScriptBindings/KelmScriptingXML.h"
#include "io/XmlTextGuard.h"

#include "KelmScriptBindings/KelmScriptingIO.h"
#include "KelmScriptBindings/luabind/luabind.hpp"
#include "io/KelmFile.h"
#include "io/archive/ZipArchive.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace KelmScripting
{
namespace
{
/** Fills the table on top of the stack from the node. */
void ParseNode(lua_State* L, const TiXmlNode* node)
{
	// Each nesting level leaves its table on the Lua stack while its children are read, so room is
	// claimed per level. When the stack cannot grow, this raises a script error instead of
	// overrunning it.
	luaL_checkstack(L, 10, "LuaXML_ParseNode : recursion too deep");
	if (const TiXmlElement* element = node->ToElement())
	{
		lua_pushstring(L, element->Value());
		lua_setfield(L, -2, "name");
		if (const TiXmlAttribute* attribute = element->FirstAttribute())
		{
			lua_newtable(L);
			for (; attribute != nullptr; attribute = attribute->Next())
			{
				lua_pushstring(L, attribute->Value());
				lua_setfield(L, -2, attribute->Name());
			}
			lua_setfield(L, -2, "attr");
		}
	}
	// Counts only the children that are kept, so the entries have no gaps: a text, a comment and
	// an element become entries 1 and 2.
	int counter = 0;
	for (const TiXmlNode* child = node->FirstChild(); child != nullptr; child = child->NextSibling())
	{
		switch (child->Type())
		{
		case TiXmlNode::TINYXML_TEXT:
			lua_pushstring(L, child->Value());
			lua_rawseti(L, -2, ++counter);
			break;
		case TiXmlNode::TINYXML_ELEMENT:
			lua_newtable(L);
			// The new table is on top, as ParseNode expects, and is there again when it returns,
			// so lua_rawseti stores it in the parent just below.
			ParseNode(L, child);
			lua_rawseti(L, -2, ++counter);
			break;
		case TiXmlNode::TINYXML_UNKNOWN:
			lua_newtable(L);
			lua_pushstring(L, "unknown");
			lua_setfield(L, -2, "name");
			lua_pushstring(L, child->Value());
			lua_rawseti(L, -2, 1);
			lua_rawseti(L, -2, ++counter);
			break;
		default:
			break;
		}
	}
}

/** Replaces zip or package bytes by the first stored file; false when there is none. */
bool UnwrapArchive(std::string& bytes)
{
	// Bytes that are not a zip, and empty input, pass through unchanged and count as success.
	if (bytes.empty() || !KelmEngine::IsZipData(bytes.data(), bytes.size()))
		return true;
	std::string first;
	if (!KelmEngine::GetFirstFileData(bytes.data(), bytes.size(), first))
		return false;
	bytes.swap(first);
	return true;
}

// The null entry ends the list; luaopen_luaxml loops until it meets a null name.
const luaL_Reg s_luaxmlFunctions[] = {
	{"LuaXML_ParseFile", &KelmXML::LuaXML_ParseFile},
	{"LuaXML_ParseString", &KelmXML::LuaXML_ParseString},
	{nullptr, nullptr},
};
} // namespace

void KelmXML::PushDocument(lua_State* L, const char* text)
{
	// Deeper documents could not become tables anyway (the Lua stack allows
	// about as many nested tables)
	TiXmlDocument document;
	if (!KelmEngine::ParseXmlText(document, text))
		luaL_error(L, "LuaXML_ParseNode : recursion too deep");
	lua_newtable(L);
	// The document node is not an element, so the outer table has no "name"; the root element is
	// one of its numbered entries.
	ParseNode(L, &document);
}

int KelmXML::LuaXML_ParseFile(lua_State* L)
{
	const char* fileName = luaL_checkstring(L, 1);
	// read like any file a script opens: in sandbox mode only from the allowed folders
	if (!KelmIO::IsScriptPathAllowed(fileName))
		return 0;
	KelmEngine::CKelmFile file;
	file.OpenAssetFile(fileName, true);
	// Returning 0 gives the script no value, so a file that cannot be read looks like nil and
	// raises no error.
	if (file.isEof() || file.getBuffer() == nullptr)
		return 0;
	// The bytes are copied before close, because the buffer belongs to the file object.
	std::string bytes(file.getBuffer(), static_cast<size_t>(file.getSize()));
	file.close();
	if (!UnwrapArchive(bytes))
		return 0;
	PushDocument(L, bytes.c_str());
	return 1;
}

int KelmXML::LuaXML_ParseString(lua_State* L)
{
	const int type = lua_type(L, 1);
	// Unlike LuaXML_ParseFile, which raises an error for a wrong argument type, this returns
	// nothing.
	if (type != LUA_TSTRING && type != LUA_TNUMBER)
		return 0;
	size_t length = 0;
	const char* text = lua_tolstring(L, 1, &length);
	// The length matters for zip data, which contains zero bytes that would cut a plain C string
	// short.
	std::string bytes(text, length);
	if (!UnwrapArchive(bytes))
		return 0;
	PushDocument(L, bytes.c_str());
	return 1;
}

void KelmXML::SetCondenseWhiteSpace(bool condense)
{
	KelmEngine::SetXmlWhiteSpaceCondensed(condense);
}

bool KelmXML::IsWhiteSpaceCondensed()
{
	return KelmEngine::IsXmlWhiteSpaceCondensed();
}

void KelmXML::RegisterNamespace(lua_State* L)
{
	using namespace luabind;
	module(L)
	[
		namespace_("KelmXML", any_thread)
		[
			def("IsWhiteSpaceCondensed", &KelmXML::IsWhiteSpaceCondensed),
			def("SetCondenseWhiteSpace", &KelmXML::SetCondenseWhiteSpace)
		]
	];
}
} // namespace KelmScripting

// Leaves the new table on the stack as the single result. Each lua_setfield pops the function just
// pushed, so the table is back on top for the next entry.
extern "C" int luaopen_luaxml(lua_State* L)
{
	lua_newtable(L);
	for (const luaL_Reg* entry = KelmScripting::s_luaxmlFunctions; entry->name != nullptr; ++entry)
	{
		lua_pushcfunction(L, entry->func);
		lua_setfield(L, -2, entry->name);
	}
	return 1;
}
