/*
 * Gives scripts a small value that stands for one scene object, with the whole class resting on a
 * single weak pointer. The handle can be copied and passed by value freely, because a copy
 * duplicates the reference and not the object. Validity is asked anew each time through get(), so
 * it may change between two calls although nobody touched the handle. The named event accessors
 * hold no state of their own and go through one numbered getter and setter. The picking entries
 * build these handles from raw pointers and return them to the script.
 */
#pragma once
// KelmObject: the script handle of one scene object (meshes, lights,
// characters, zones, portals, render targets). It holds the object weakly and
// reads it at every call: on a dead or never-bound handle every entry does
// nothing and gives its neutral result.
#include "core/RefCounted.h"
#include "KelmScriptBindings/KelmAssetObject.h"
#include "KelmScriptBindings/KelmAttributeObject.h"
#include "KelmScriptBindings/luabind/object.hpp"
#include "KelmScriptBindings/luabind/scope.hpp"

#include <string>

// Declared at global scope because Lua's own type lives there; the same line inside a namespace
// would name a different type.
struct lua_State;

namespace KelmEngine
{
// Only pointers and template arguments name these types here, so declarations are enough. Code
// that calls through the pointers needs the full definitions.
class CBaseObject;
class IGameObject;
class IObject;
} // namespace KelmEngine

namespace KelmScripting
{
// ToCharacter() returns this type by value. Declaring such a method is legal with an incomplete
// type, but its definition and its callers must include the full class first.
class KelmCharacter;

// On these methods const speaks of the handle alone: get() const returns a non-const pointer, so a
// const KelmObject& still gives write access to the scene object.
class KelmObject
{
public:
	// Leaves m_obj empty, so get() is null and IsValid() is false. The picking entries return such
	// a handle when there is no scene or nothing was hit.
	KelmObject() = default;
	// Explicit, so a raw pointer never turns into a handle unnoticed. Pick and MousePick pass a
	// pointer that is still null after a miss, so null has to stay an accepted argument.
	explicit KelmObject(KelmEngine::CBaseObject* obj);

	/** The object while it lives, else null. */
	KelmEngine::CBaseObject* get() const { return m_obj.get(); }
	/** Unbinds the handle. */
	void reset() { m_obj.reset(); }

	// ---- identity and type
	bool IsValid() const { return get() != nullptr; }
	int GetID() const;
	std::string GetType() const;
	int GetMyType() const;
	bool IsCharacter() const;
	bool IsOPC() const;
	KelmCharacter ToCharacter() const;
	bool equals(const KelmObject& other) const;
	std::string ToString() const;
	std::string ToString1(const char* method) const;
	bool IsAttached() const;
	KelmAttributeObject GetAttributeObject() const;
	KelmAssetObject GetPrimaryAsset() const;
	KelmAssetObject GetTexture() const;
	/** The object's effect parameters, made when missing. */
	KelmParamBlock GetEffectParamBlock() const;
	KelmObject GetObject(const char* name) const;
	void AddChild(const KelmObject& child);
	bool Export(const char* fileName, const char* unused);
	std::string GetName() const;
	void SetName(const char* name);

	// ---- position, size and orientation
	void SetPosition(double x, double y, double z);
	// Absolute coordinates travel as double. Near 100000 neighbouring floats lie 0.0078125 apart,
	// so narrowing a position to float drops detail that a small offset, as in OffsetPosition,
	// still keeps.
	void GetPosition(double* x, double* y, double* z) const;
	void OffsetPosition(float dx, float dy, float dz);
	void GetViewCenter(double* x, double* y, double* z) const;
	luabind::object GetViewBox(const luabind::object& t) const;
	void Rotate(float x, float y, float z);
	void SetRotation(const luabind::object& t);
	luabind::object GetRotation(const luabind::object& t) const;
	void SetFacing(float f);
	float GetFacing() const;
	void SetScale(float s);
	void SetScaling(float s);
	float GetScale() const;
	void Reset();
	void SnapToTerrainSurface(int align);
	void GetAttachmentPosition(int id, float* x, float* y, float* z) const;
	bool HasAttachmentPoint(int id) const;
	bool IsStanding() const;
	bool IsVisible() const;
	void SetVisible(bool visible);
	void SetAnimation(int id);
	int GetAnimation() const;

	// ---- distances
	float DistanceTo(const KelmObject& other) const;
	float DistanceToSq(const KelmObject& other) const;
	float DistanceToPlayerSq() const;
	float DistanceToCameraSq() const;

	// ---- physics
	void EnablePhysics(bool enable);
	bool IsPhysicsEnabled() const;
	void LoadPhysics();
	void CheckLoadPhysics();
	void SetPhysicsGroup(int group);
	int GetPhysicsGroup() const;
	void SetPhysicsRadius(float r);
	float GetPhysicsRadius() const;
	void SetPhysicsHeight(float h);
	float GetPhysicsHeight() const;
	void SetDensity(float d);
	float GetDensity() const;

	// ---- sentience and persistence (game objects)
	bool IsSentient() const;
	void MakeSentient(bool sentient);
	bool IsAlwaysSentient() const;
	void SetAlwaysSentient(bool always);
	float GetSentientRadius() const;
	float GetPerceptiveRadius() const;
	void SetPerceptiveRadius(float r);
	int GetNumOfPerceivedObject() const;
	KelmObject GetPerceivedObject(int index) const;
	void SetGroupID(int group);
	void SetSentientField(unsigned int bits, bool add);
	bool IsSentientWith(const KelmObject& other) const;
	void MakeGlobal(bool global);
	bool IsGlobal() const;
	void UpdateTileContainer();
	bool IsPersistent() const;
	void SetPersistent(bool persistent);
	void SetMovableRegion(float cx, float cy, float cz, float ex, float ey, float ez);
	void GetMovableRegion(float* cx, float* cy, float* cz, float* ex, float* ey, float* ez) const;
	bool SaveToDB();
	void On_Click(unsigned int a, unsigned int b, unsigned int c);
	void AddEvent(const char* text, int type, bool unused);

	// ---- event scripts (game objects)
	std::string GetEventScript(int type) const;
	// The type is a slot number, and the named pairs below fix it: 0 enter area, 1 leave area, 2
	// click, 4 perceived, 5 frame move, 6 net send, 7 net receive. Number 3 has no named pair.
	// Both halves of a pair must use the same number: SetOnClick(s) becomes SetEventScript(2, s),
	// and GetOnClick() reads slot 2 back.
	void SetEventScript(int type, const char* script);
	std::string GetOnClick() const { return GetEventScript(2); }
	void SetOnClick(const char* s) { SetEventScript(2, s); }
	std::string GetOnEnterSentientArea() const { return GetEventScript(0); }
	void SetOnEnterSentientArea(const char* s) { SetEventScript(0, s); }
	std::string GetOnLeaveSentientArea() const { return GetEventScript(1); }
	void SetOnLeaveSentientArea(const char* s) { SetEventScript(1, s); }
	std::string GetOnPerceived() const { return GetEventScript(4); }
	void SetOnPerceived(const char* s) { SetEventScript(4, s); }
	std::string GetOnFrameMove() const { return GetEventScript(5); }
	void SetOnFrameMove(const char* s) { SetEventScript(5, s); }
	std::string GetOnNetSend() const { return GetEventScript(6); }
	void SetOnNetSend(const char* s) { SetEventScript(6, s); }
	std::string GetOnNetReceive() const { return GetEventScript(7); }
	void SetOnNetReceive(const char* s) { SetEventScript(7, s); }

	// ---- references, zones, selection, attributes, effects
	int AddReference(const KelmObject& other, int tag);
	int DeleteReference(const KelmObject& other);
	int DeleteAllRefs();
	int GetRefObjNum() const;
	KelmObject GetRefObject(int index) const;
	void SetHomeZone(const char* name);
	// A bare pointer carries no ownership, unlike the std::string that GetName returns. Copy the
	// text if it must outlast the call.
	const char* GetHomeZone() const;
	void SetSelectGroupIndex(int group);
	int GetSelectGroupIndex() const;
	void SetAttribute(unsigned int bits, bool on);
	bool CheckAttribute(unsigned int bits) const;
	int GetEffectHandle() const;
	void SetEffectHandle(int handle);

	// ---- head-on display
	void SetHeadOnText(const char* text, int index);
	const char* GetHeadOnText(int index) const;
	void SetHeadOnUITemplateName(const char* name, int index);
	const char* GetHeadOnUITemplateName(int index) const;
	void SetHeadOnTextColor(const char* color, int index);
	void SetHeadOnOffset(float x, float y, float z, int index);
	// The index comes first here but last in SetHeadOnOffset. SetHeadOnOffset(1, 2, 3, 0)
	// addresses index 0, and since integers convert silently to float, a mixed-up order still
	// compiles.
	void GetHeadOnOffset(int index, float* x, float* y, float* z) const;
	void ShowHeadOnDisplay(bool show, int index);
	bool IsHeadOnDisplayShown(int index) const;
	bool HasHeadOnDisplay(int index) const;

	// ---- replaceable textures
	int GetNumReplaceableTextures() const;
	KelmAssetObject GetDefaultReplaceableTexture(int index) const;
	KelmAssetObject GetReplaceableTexture(int index) const;
	bool SetReplaceableTexture(int index, const KelmAssetObject& texture);

	// ---- cross-referenced scripts of meshes
	int GetXRefScriptCount() const;
	const char* GetXRefScript(int index) const;
	void GetXRefScriptPosition(int index, float* x, float* y, float* z) const;
	void GetXRefScriptScaling(int index, float* x, float* y, float* z) const;
	float GetXRefScriptFacing(int index) const;
	const char* GetXRefScriptLocalMatrix(int index) const;

	// ---- attribute fields
	void GetFieldPush(const char* name, LuaStackValue defaultValue) const;
	void SetField(const char* name, LuaStackValue value);
	void CallField(const char* name);
	luabind::object GetDynamicField(const char* name, const luabind::object& defaultValue) const;
	void SetDynamicField(const char* name, const luabind::object& value);

	/** Adds the class to the KelmScene namespace of a scripting state. */
	static luabind::scope Registration();

private:
	// The result is a bare pointer that does not keep the object alive; use it within the current
	// call and do not store it.
	KelmEngine::IGameObject* GameObject() const;

	// Weak, so a script variable that lingers until Lua collects it does not prolong the object's
	// life. A method should fetch the pointer once and test it before use. The first template
	// argument is the type referred to, while get() hands the object out as a CBaseObject.
	KelmEngine::weak_ptr<KelmEngine::IObject, KelmEngine::CBaseObject> m_obj;
};

/** Parses "r g b [a]" into packed ARGB; fewer than three numbers give opaque white. */
uint32_t ParseHeadOnColor(const char* text);
} // namespace KelmScripting
