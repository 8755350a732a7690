#pragma once
// Helpers shared by the QelOce script bindings: argument reading with the
// module's defaults, checked handles, tables of numbers and the guard that
// turns native failures into script errors. Only binding sources include it.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct lua_State;

namespace qeloce
{
class Node;
}

namespace qeloce::binding
{

/// An entry body; `where` is its message "#ferror in function 'QelOce::...'".
using EntryBody = int (*)(lua_State* L, const char* where);

/// Held by every entry and collector of the module: script states on several
/// threads may load it, while its objects and process-wide tables (live scenes,
/// the animation registry, the handle tracking) are used by one thread at a time.
std::recursive_mutex& moduleMutex();

/// Runs the body under the module's mutex, after voiding the calling state's
/// handles of objects that died on other threads; an OpenCASCADE or standard
/// exception leaves the C++ scope and becomes the script error
/// "error in function '...': <class>: <message>".
int guardEntry(lua_State* L, const char* where, EntryBody body);

/// Defines the lua_CFunction `Function` whose failures name `Qualified`
/// ("Class::entry"), followed by its body's block.
#define QELOCE_ENTRY(Function, Qualified)                                                                            \
    int Function##Body(lua_State* L, const char* where);                                                             \
    int Function(lua_State* L)                                                                                       \
    {                                                                                                                \
        return ::qeloce::binding::guardEntry(L, "#ferror in function 'QelOce::" Qualified "'", Function##Body);     \
    }                                                                                                                \
    int Function##Body([[maybe_unused]] lua_State* L, [[maybe_unused]] const char* where)

// ---- plain arguments (absent ones read the default) ----
double numberArg(lua_State* L, int index, double def = 0.0);
bool boolArg(lua_State* L, int index, bool def = false);
/// Null for an absent argument or a value that is neither text nor number.
const char* textArg(lua_State* L, int index, const char* def = nullptr);
/// Truncated toward zero; values beyond the int range are clamped.
int intArg(lua_State* L, int index, int def = 0);

// ---- checked arguments (each raises the entry's error on failure) ----
/// A handle of the type (or a derived one); nil passes only when allowed and
/// reads null. A voided handle (its object destroyed) always fails.
void* objectArg(lua_State* L, int index, const char* type, bool nilAllowed, const char* where);
/// Fails when an argument is given at the index.
void noMoreArgs(lua_State* L, int index, const char* where);
/// Fails unless the argument is a table whose entries 1..count are numbers.
void numberArrayArg(lua_State* L, int index, int count, const char* where);
/// Fails unless the argument is a table whose entries 1..count are shape handles or nil.
void shapeArrayArg(lua_State* L, int index, int count, const char* where);
/// Fails with "argument #index is <what>" (a count, a size or a list out of range).
void badArg(lua_State* L, int index, const char* what, const char* where);

/// Entry i (1-based) of the table at index, as a number (missing or not a number: 0).
double tableNumber(lua_State* L, int index, int i);
/// Every value of the table in traversal order as numbers; raises unless the
/// argument is a table holding at least `needed` values.
std::vector<double> valueList(lua_State* L, int index, size_t needed, const char* where);

// ---- results ----
void pushNumbers(lua_State* L, const double* values, int count);
/// Pushes the handle of the object (nil for null).
void pushObject(lua_State* L, void* object, const char* type);
/// A node found in the tree: typed as a joint when it is one, as a shape node
/// when it is one; a plain node gets the Node class, which has no entries.
int pushFoundNode(lua_State* L, Node* node);

// ---- handle lifetime ----
/// Remembers the state as one whose handles are voided when objects die.
void trackState(lua_State* L);
/// Voids every handle of the object in the tracked states of this thread, and
/// in the others' at their next entry.
void forgetObject(const void* object);
/// Voids the handles of the state's objects that died on other threads.
void voidPendingHandles(lua_State* L);
/// Stops tracking states and voiding handles.
void stopTracking();

} // namespace qeloce::binding
