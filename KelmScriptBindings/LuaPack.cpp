/*
 * Converts between Lua values and raw bytes under the control of a format string. Packing walks
 * the format once, takes one argument per repeat and appends its bytes to a Lua buffer; unpacking
 * walks the same kind of format with a byte offset into the data and pushes one result per value.
 * Both keep a local byte order that starts as native and that an endianness letter changes for the
 * letters after it. No state survives a call, and errors in arguments or format letters are raised
 * as Lua errors.
 */
#include "KelmScriptBindings/LuaPack.h"

#include "KelmScriptBindings/luabind/lua_include.hpp"
#include "math/NumberCast.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <type_traits>

namespace {

// A number packed into a field of T bytes keeps its low bytes, as packing does
// (pack("I", -1) gives four 0xFF bytes): floats convert as they are, integers
// saturate to 64 bits first (so NaN and the infinities stay defined) and then
// wrap to the field's width.
template <class T>
T packed_number(lua_Number d) noexcept
{
    // Unsigned 64-bit fields have a branch of their own because saturating to a signed 64-bit
    // value would flatten everything from 2^63 up. Negative numbers still go through the signed
    // cast, so -1 sets all the bits. Narrower fields simply wrap: 300 in an unsigned char becomes
    // 44.
    if constexpr (std::is_floating_point_v<T>)
        return static_cast<T>(d);
    else if constexpr (std::is_unsigned_v<T> && sizeof(T) == 8)
        return d >= 0 ? KelmEngine::SaturatingCast<std::uint64_t>(d) : static_cast<T>(KelmEngine::SaturatingCast<std::int64_t>(d));
    else
        return static_cast<T>(KelmEngine::SaturatingCast<std::int64_t>(d));
}

// Byte order of the letters that follow an endianness letter.
struct byte_order {
    bool swap = false;

    // '=' matches neither comparison, so it returns to native order. On a little-endian machine
    // '>' turns swapping on and '<' turns it off.
    void set(char letter)
    {
        constexpr bool little = std::endian::native == std::endian::little;
        swap = (letter == '<' && !little) || (letter == '>' && little);
    }
};

// Reversal undoes itself, so packing and unpacking can share this one step.
void reverse_if(bool swap, unsigned char* bytes, std::size_t n)
{
    if (swap)
        std::reverse(bytes, bytes + n);
}

// Reads the repeat count after a letter; 0 when there is none (with `given`
// false). Counts beyond INT_MAX are capped.
int read_count(const char*& f, bool& given)
{
    // `given` lets callers tell a missing count from an explicit 0: "h" handles one value, "h0"
    // none.
    given = false;
    long long n = 0;
    while (*f >= '0' && *f <= '9') {
        given = true;
        // The sum is formed in long long and capped at every digit, so a long run of digits cannot
        // overflow: n is at most INT_MAX before it is multiplied by 10.
        n = std::min<long long>(n * 10 + (*f - '0'), INT_MAX);
        ++f;
    }
    return static_cast<int>(n);
}

// Appends exactly sizeof(T) bytes without padding. For example, 258 as an unsigned 16-bit value
// gives 01 02 after '>' and 02 01 after '<'.
template <class T>
void add_number(luaL_Buffer* b, lua_Number value, byte_order order)
{
    const T v = packed_number<T>(value);
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &v, sizeof(T));
    reverse_if(order.swap, bytes, sizeof(T));
    luaL_addlstring(b, reinterpret_cast<const char*>(bytes), sizeof(T));
}

// Reads a T at `pos` when it fits; advances pos.
template <class T>
bool read_number(const char* s, std::size_t len, std::size_t& pos, byte_order order, T& out)
{
    // Relies on pos <= len, which every caller keeps; otherwise the unsigned subtraction would
    // wrap to a huge remainder and the check would pass.
    if (len - pos < sizeof(T))
        return false;
    unsigned char bytes[sizeof(T)];
    // Copied bytewise because s + pos can have any alignment.
    std::memcpy(bytes, s + pos, sizeof(T));
    reverse_if(order.swap, bytes, sizeof(T));
    std::memcpy(&out, bytes, sizeof(T));
    pos += sizeof(T);
    return true;
}

// Pushes one number, or returns false with pos and the stack unchanged. Results are lua_Number, so
// a 64-bit integer too large for its precision is rounded.
template <class T>
bool unpack_number(lua_State* L, const char* s, std::size_t len, std::size_t& pos, byte_order order)
{
    T v{};
    if (!read_number(s, len, pos, order, v))
        return false;
    luaL_checkstack(L, 1, "too many results to unpack");
    lua_pushnumber(L, static_cast<lua_Number>(v));
    return true;
}

// A string after a length prefix of type T. Nothing is consumed when either
// part runs past the end.
template <class T>
bool unpack_prefixed(lua_State* L, const char* s, std::size_t len, std::size_t& pos, byte_order order)
{
    // Works on a copy because read_number advances the offset it is given. If the length byte says
    // 5 and only 3 bytes follow, pos still points at the length byte, and that is the position the
    // script gets back.
    std::size_t at = pos;
    T n{};
    if (!read_number(s, len, at, order, n))
        return false;
    const auto size = static_cast<std::size_t>(n);
    // Compares against the bytes left instead of adding size to at, since a size_t prefix read
    // from the data could make that sum overflow.
    if (len - at < size)
        return false;
    luaL_checkstack(L, 1, "too many results to unpack");
    lua_pushlstring(L, s + at, size);
    pos = at + size;
    return true;
}

template <class T>
void pack_prefixed(lua_State* L, luaL_Buffer* b, int arg, byte_order order, unsigned long long limit, char letter)
{
    std::size_t size = 0;
    const char* text = luaL_checklstring(L, arg, &size);
    // Checked before anything is appended: a 256-byte string under a one-byte prefix would
    // otherwise be written with length 0. 255 bytes still fit.
    if (size > limit)
        luaL_error(L, "string too long for '%c' in pack", letter);
    add_number<T>(b, static_cast<lua_Number>(size), order);
    luaL_addlstring(b, text, size);
}

int l_pack(lua_State* L)
{
    const char* f = luaL_checkstring(L, 1);
    // Arguments are addressed by positive index because the buffer may keep pieces on top of the
    // Lua stack while it grows.
    int arg = 2;
    byte_order order;
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    while (*f) {
        const char c = *f++;
        bool given = false;
        int n = read_count(f, given);
        // A letter without a count takes one argument.
        if (!given)
            n = 1;
        if (c == '<' || c == '>' || c == '=') {
            order.set(c);
            continue;
        }
        if (c == ' ')
            continue;
        // Each repeat consumes the next argument, so "h2" reads two numbers. This holds for 'A'
        // too: here its count is a number of strings, while in unpack it is a length.
        for (; n > 0; --n, ++arg) {
            switch (c) {
            case 'z': {
                std::size_t size = 0;
                const char* text = luaL_checklstring(L, arg, &size);
                luaL_addlstring(&b, text, size);
                luaL_addchar(&b, '\0');
                break;
            }
            case 'p': pack_prefixed<unsigned char>(L, &b, arg, order, UCHAR_MAX, c); break;
            case 'P': pack_prefixed<unsigned short>(L, &b, arg, order, USHRT_MAX, c); break;
            case 'a': pack_prefixed<std::size_t>(L, &b, arg, order, ~0ull, c); break;
            case 'A': {
                std::size_t size = 0;
                const char* text = luaL_checklstring(L, arg, &size);
                luaL_addlstring(&b, text, size);
                break;
            }
            case 'f': add_number<float>(&b, luaL_checknumber(L, arg), order); break;
            case 'd': add_number<double>(&b, luaL_checknumber(L, arg), order); break;
            case 'n': add_number<lua_Number>(&b, luaL_checknumber(L, arg), order); break;
            case 'c': add_number<char>(&b, luaL_checknumber(L, arg), order); break;
            case 'b': add_number<unsigned char>(&b, luaL_checknumber(L, arg), order); break;
            case 'h': add_number<short>(&b, luaL_checknumber(L, arg), order); break;
            case 'H': add_number<unsigned short>(&b, luaL_checknumber(L, arg), order); break;
            case 'i': add_number<int>(&b, luaL_checknumber(L, arg), order); break;
            case 'I': add_number<unsigned int>(&b, luaL_checknumber(L, arg), order); break;
            case 'l': add_number<long>(&b, luaL_checknumber(L, arg), order); break;
            case 'L': add_number<unsigned long>(&b, luaL_checknumber(L, arg), order); break;
            default: return luaL_error(L, "bad format letter '%c' in pack", c);
            }
        }
    }
    luaL_pushresult(&b);
    return 1;
}

int l_unpack(lua_State* L)
{
    std::size_t len = 0;
    const char* s = luaL_checklstring(L, 1, &len);
    const char* f = luaL_checkstring(L, 2);
    const lua_Number init = luaL_optnumber(L, 3, 1);
    std::size_t pos = 0;
    // init is 1-based, so 3 starts at offset 2; anything up to 1 starts at the beginning. The
    // comparison is made in lua_Number before the cast, because converting a value too big for
    // size_t is undefined. With 5 bytes, init 9 gives offset 5, the end.
    if (init > 1)
        pos = init - 1 >= static_cast<lua_Number>(len) ? len : static_cast<std::size_t>(init - 1);

    // The final position is known only after the loop but must be the first result, so this slot
    // is reserved below the values.
    lua_pushnil(L); // becomes the position
    const int first = lua_gettop(L);
    byte_order order;
    bool more = true;
    while (more && *f) {
        const char c = *f++;
        bool given = false;
        int n = read_count(f, given);
        if (c == '<' || c == '>' || c == '=') {
            order.set(c);
            continue;
        }
        if (c == ' ')
            continue;
        if (c == 'A') {
            // The count is the length of one string.
            const auto size = static_cast<std::size_t>(given ? n : 1);
            // Leaves the format loop with the values found so far; pos stays in front of the
            // string that did not fit.
            if (len - pos < size)
                break;
            // Room is asked for before each value because a count can produce far more results
            // than the stack slots a C function is given by default.
            luaL_checkstack(L, 1, "too many results to unpack");
            lua_pushlstring(L, s + pos, size);
            pos += size;
            continue;
        }
        if (!given)
            n = 1;
        for (; more && n > 0; --n) {
            switch (c) {
            case 'z': {
                // At the end of the data there is no string, not even an empty one, so unpacking
                // stops.
                if (pos >= len) {
                    more = false;
                    break;
                }
                const void* end = std::memchr(s + pos, '\0', len - pos);
                // Without a terminator the string is the rest of the data. For "ab", a zero byte
                // and "c" from offset 0, size is 2 and pos becomes 3, past the zero byte.
                const std::size_t size = end ? static_cast<const char*>(end) - (s + pos) : len - pos;
                luaL_checkstack(L, 1, "too many results to unpack");
                lua_pushlstring(L, s + pos, size);
                pos = end ? pos + size + 1 : len;
                break;
            }
            case 'p': more = unpack_prefixed<unsigned char>(L, s, len, pos, order); break;
            case 'P': more = unpack_prefixed<unsigned short>(L, s, len, pos, order); break;
            case 'a': more = unpack_prefixed<std::size_t>(L, s, len, pos, order); break;
            case 'f': more = unpack_number<float>(L, s, len, pos, order); break;
            case 'd': more = unpack_number<double>(L, s, len, pos, order); break;
            case 'n': more = unpack_number<lua_Number>(L, s, len, pos, order); break;
            case 'c': more = unpack_number<char>(L, s, len, pos, order); break;
            case 'b': more = unpack_number<unsigned char>(L, s, len, pos, order); break;
            case 'h': more = unpack_number<short>(L, s, len, pos, order); break;
            case 'H': more = unpack_number<unsigned short>(L, s, len, pos, order); break;
            case 'i': more = unpack_number<int>(L, s, len, pos, order); break;
            case 'I': more = unpack_number<unsigned int>(L, s, len, pos, order); break;
            case 'l': more = unpack_number<long>(L, s, len, pos, order); break;
            case 'L': more = unpack_number<unsigned long>(L, s, len, pos, order); break;
            default: return luaL_error(L, "bad format letter '%c' in unpack", c);
            }
        }
    }
    // Replaces the reserved nil and pops the pushed number, leaving position and values in a row
    // from `first`. With two arguments and two values, first is 3 and the top 5, so 3 results are
    // returned.
    lua_pushnumber(L, static_cast<lua_Number>(pos + 1));
    lua_replace(L, first);
    return lua_gettop(L) - first + 1;
}

} // namespace

// Extends the existing string table, so its other functions stay; a table is created only when the
// global is not one.
extern "C" int luaopen_lua_pack(lua_State* L)
{
    lua_getfield(L, LUA_GLOBALSINDEX, LUA_STRLIBNAME);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        // setfield pops the value it stores, so a second reference is kept for adding the two
        // functions below.
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_GLOBALSINDEX, LUA_STRLIBNAME);
    }
    lua_pushcfunction(L, &l_pack);
    lua_setfield(L, -2, "pack");
    lua_pushcfunction(L, &l_unpack);
    lua_setfield(L, -2, "unpack");
    lua_pop(L, 1);
    return 0;
}
