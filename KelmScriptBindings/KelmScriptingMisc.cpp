/*
 * Turns script arguments into plain byte strings and hands them to StringHelper or the application
 * services, then binds these wrappers as one script namespace. Text passes through one of two
 * readers: one keeps the whole byte string, the other cuts it at the first zero byte for functions
 * that take a C string. The random entries differ: given a table, they step a generator whose
 * whole state is that table's "_seed" number, so a script can repeat a sequence; given anything
 * else, they draw from the process-wide std::rand.
 */
#include "KelmScriptBindings/KelmScriptingMisc.h"

#include "KelmScriptBindings/KelmScriptingGlobalServices.h"
#include "KelmScriptBindings/luabind/luabind.hpp"
#include "qel/runtime/QELRuntimeState.h"
#include "qel/runtime/QELScriptingState.h"
#include "util/StringHelper.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace KelmScripting
{
namespace
{
using KelmEngine::StringHelper;
using luabind::text_or_nil;

// Nil becomes the empty string here, so the wrappers below need no nil test of their own unless
// nil must differ from empty text.
std::string TextOf(const text_or_nil& text) { return text.nil ? std::string() : std::string(text.text); }

/** The text up to its first zero byte, as the character entries read it. */
std::string CTextOf(const text_or_nil& text)
{
	const std::string whole = TextOf(text);
	return whole.substr(0, std::strlen(whole.c_str()));
}

std::string UniSubString(const text_or_nil& text, int from, int to)
{
	// The temporary string lives until the end of the full expression, so its pointer holds for
	// the whole call.
	return StringHelper::UniSubString(CTextOf(text).c_str(), from, to);
}

int GetUnicodeCharNum(const text_or_nil& text) { return StringHelper::GetUnicodeCharNum(CTextOf(text).c_str()); }

std::string EncodingConvert(const text_or_nil& src, const text_or_nil& dst, const text_or_nil& text)
{
	const std::string bytes = TextOf(text);
	if (bytes.empty())
		return std::string();
	return StringHelper::EncodingConvert(TextOf(src), TextOf(dst), bytes);
}

std::string UTF16ToUTF8(const text_or_nil& bytes)
{
	const std::string raw = TextOf(bytes);
	// machine-order code units; an odd last byte is dropped
	std::u16string units(raw.size() / 2, u'\0');
	// Copied with memcpy because the bytes of a string need not be aligned for char16_t. Five
	// input bytes give two units, and four bytes are copied.
	if (!units.empty())
		std::memcpy(units.data(), raw.data(), units.size() * sizeof(char16_t));
	std::string out;
	StringHelper::UTF16ToUTF8(units, out);
	return out;
}

std::string UTF8ToUTF16(const text_or_nil& text)
{
	std::u16string units;
	StringHelper::UTF8ToUTF16_Safe(TextOf(text), units);
	// The length is given explicitly, two bytes per unit in machine order: ASCII text in UTF-16
	// has a zero byte in every unit, so a C string would end at once.
	return std::string(reinterpret_cast<const char*>(units.data()), units.size() * sizeof(char16_t));
}

std::string SimpleEncode(const text_or_nil& text) { return StringHelper::SimpleEncode(TextOf(text)); }
std::string SimpleDecode(const text_or_nil& text) { return StringHelper::SimpleDecode(TextOf(text)); }

std::string GetTextFromClipboard()
{
	return GetScriptAppServices().GetTextFromClipboard();
}

bool CopyTextToClipboard(const text_or_nil& text)
{
	// Nil is refused, but an empty string still goes on to the clipboard service.
	if (text.nil)
		return false;
	return GetScriptAppServices().CopyTextToClipboard(CTextOf(text).c_str());
}

std::string Md5(const text_or_nil& text, bool raw) { return StringHelper::md5(TextOf(text), raw); }
std::string Md5Hex(const text_or_nil& text) { return Md5(text, false); }
std::string Sha1(const text_or_nil& text, bool raw) { return StringHelper::sha1(TextOf(text), raw); }
std::string Sha1Hex(const text_or_nil& text) { return Sha1(text, false); }
std::string Base64(const text_or_nil& bytes) { return StringHelper::base64(TextOf(bytes)); }
std::string Unbase64(const text_or_nil& text) { return StringHelper::unbase64(TextOf(text)); }

std::string LuaCallNative(const luabind::object& arg) { return GetScriptAppServices().LuaCallNative(arg); }

/** A table's "_seed" advanced one step and stored back; false for any other value. */
bool AdvanceTableSeed(const luabind::object& seed, uint32_t& x)
{
	if (luabind::type(seed) != LUA_TTABLE)
		return false;
	luabind::object value = seed["_seed"];
	if (luabind::type(value) != LUA_TNUMBER)
		throw luabind::cast_failed("KelmMisc: the seed table's \"_seed\" must be a number");
	// The cast to int64_t is defined only for values in its range, hence the test; an infinite,
	// NaN or huge seed counts as 0. A seed of 1.9 gives state 1, and -1 gives 0xFFFFFFFF.
	const double d = luabind::object_cast<double>(value);
	// truncated to an integer, of which the low 32 bits are the state
	const int64_t whole = (std::isfinite(d) && std::fabs(d) < 9.2e18) ? (int64_t)d : 0;
	x = KelmMisc::NextSeed((uint32_t)whole);
	// Stored as a signed number, which may be negative; reading it back yields the same 32 bits,
	// so the sequence continues unbroken.
	seed["_seed"] = (int32_t)x;
	return true;
}
} // namespace

// Starting from 1 the three shifts give 0x200001, 0x210001 and 0x2310011 (36765713). Zero maps to
// zero, so a table seeded with 0 stays at 0; a non-zero state never reaches it.
uint32_t KelmMisc::NextSeed(uint32_t x)
{
	x ^= x << 21;
	x ^= x >> 5;
	x ^= x << 4;
	return x;
}

// With a table the result covers the full signed range; without one it is a std::rand value and
// never negative.
int32_t KelmMisc::RandomLong(const luabind::object& seed)
{
	uint32_t x = 0;
	if (AdvanceTableSeed(seed, x))
		return (int32_t)x;
	return (int32_t)std::rand();
}

// Steps the same "_seed" as RandomLong, so mixed calls share one sequence. The sign bit is masked
// off, which gives 0 to 1 with both ends included: a seed of 1 yields 36765713 / 2147483647, about
// 0.0171.
double KelmMisc::RandomDouble(const luabind::object& seed)
{
	uint32_t x = 0;
	if (AdvanceTableSeed(seed, x))
		return (double)(x & 0x7FFFFFFFu) / 2147483647.0;
	return (double)std::rand() / 2147483647.0;
}

void KelmMisc::Register(lua_State* L)
{
	using namespace luabind;
	// Entries defined twice under one name are overloads chosen by the script's arguments: md5 and
	// sha1 take an optional second argument for the raw flag.
	module(L)[namespace_("KelmMisc", any_thread)[
		def("UniSubString", &UniSubString),
		def("GetUnicodeCharNum", &GetUnicodeCharNum),
		def("EncodingConvert", &EncodingConvert),
		def("UTF16ToUTF8", &UTF16ToUTF8),
		def("UTF8ToUTF16", &UTF8ToUTF16),
		def("SimpleEncode", &SimpleEncode),
		def("SimpleDecode", &SimpleDecode),
		// the clipboard belongs to the main thread (SDL's is not safe elsewhere)
		placed(main_thread_only)[def("GetTextFromClipboard", &GetTextFromClipboard),
			def("CopyTextToClipboard", &CopyTextToClipboard)],
		def("RandomDouble", &KelmMisc::RandomDouble),
		def("RandomLong", &KelmMisc::RandomLong),
		def("md5", &Md5),
		def("md5", &Md5Hex),
		def("sha1", &Sha1Hex),
		def("sha1", &Sha1),
		def("base64", &Base64),
		def("unbase64", &Unbase64),
		def("LuaCallNative", &LuaCallNative)
	]];
}
} // namespace KelmScripting
