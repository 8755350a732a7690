/*
 * Turns script calls into spatial queries on the one global scene and hands the answers back as
 * weak handles, a filled Lua table, a count or a screen position. Filter names are first
 * translated to a callback; numeric names also store their number in shared filter state, so the
 * callback must be used before another numeric lookup replaces that number. Ray and mouse picks
 * split on the name: point names ignore the callback and answer with a reused marker object, while
 * other names return the object hit. Without a scene, the queries give an empty handle, zero or
 * false.
 */
#include "scriptapi/scene/KelmScriptingPicking.h"
#include "scriptapi/scene/KelmScriptingObject.h"

#include "app/Globals.h"
#include "app/IGUIRoot.h"
#include "app/IViewportManager.h"
#include "math/MatrixFunctions.h"
#include "math/ShapeAABB.h"
#include "math/ShapeFrustum.h"
#include "math/ShapeOBB.h"
#include "math/ShapeRay.h"
#include "math/ShapeSphere.h"
#include "scene/camera/BaseCamera.h"
#include "scene/camera/CameraFrustum.h"
#include "scene/graph/SceneObject.h"
#include "scene/graph/Viewport.h"
#include "scene/graph/ViewportManager.h"
#include "scene/object/ContainerObject.h"
#include "util/WinTypes.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <list>
#include <string>

using namespace KelmEngine;

namespace KelmScripting
{
namespace
{
/** The leading decimal number of a text (digits only, cut to 32 bits). */
uint32_t LeadingNumber(const char* s)
{
	// Unsigned arithmetic wraps by rule, so "4294967297" ends as 1. Parsing stops at the first
	// character that is no digit: "12ab" gives 12, and an empty text gives 0.
	uint32_t value = 0;
	// The cast matters where char is signed: a byte above 127 would reach isdigit as a negative
	// value, which is undefined.
	for (; std::isdigit((unsigned char)*s); ++s)
		value = value * 10u + (uint32_t)(*s - '0');
	return value;
}

/** The marker a point pick returns; one per entry, kept until shutdown, never attached. */
CSphereObject* PointMarker(int which)
{
	// Handles are weak, so these strong references are what keeps a marker alive once the pick has
	// returned. The index must be 0 (Pick) or 1 (MousePick). A later pick through the same entry
	// moves the marker that earlier handles still refer to, so a script has to read the position
	// before it picks again.
	static ref_ptr<CSphereObject> s_markers[2];
	if (!s_markers[which])
		s_markers[which] = new CSphereObject();
	return s_markers[which].get();
}

bool IsPointFilter(const char* filter)
{
	// A null filter is no point filter and therefore takes the object branch of both picks.
	return filter != nullptr && (std::strcmp(filter, "point") == 0 || std::strcmp(filter, "walkpoint") == 0 || std::strcmp(filter, "terrain") == 0);
}

// The returned handle refers to the marker, not to the object hit: changing its position moves
// only the marker. The object hit is passed on by its identifier alone.
KelmObject MarkAt(int which, const Vector3& hit, CBaseObject* hitObject)
{
	CSphereObject* marker = PointMarker(which);
	marker->SetPosition(DVector3(hit.x, hit.y, hit.z));
	// The empty string has to be written when the hit has no object, or the reused marker would
	// still carry the identifier of an earlier hit.
	marker->SetIdentifier(hitObject ? hitObject->GetIdentifier() : std::string());
	return KelmObject(marker);
}

/** Writes the objects at keys 1..n of the table (ordinary assignment); n. Objects to
 * write into a value that is no table are the script's error, named after the entry. */
int FillResult(const luabind::object& result, const std::list<CBaseObject*>& objects, const char* entry)
{
	// The type is checked only when there is something to write, so a query that finds nothing
	// accepts any value as the result argument and returns 0.
	if (!objects.empty() && result.type() != LUA_TTABLE)
		throw luabind::error(std::string("KelmScene.") + entry + ": the result argument is not a table");
	// Keys start at 1, as Lua sequences do. Older entries are not cleared: a table holding five
	// objects that is reused for three keeps its keys 4 and 5, so scripts must go by the returned
	// count.
	int n = 0;
	for (CBaseObject* obj : objects)
		result[++n] = KelmObject(obj);
	return n;
}

// Leaves the Lua stack as it found it: the table and the field value are pushed, and both are
// popped at the end. A missing key reads as 0.
double NumberField(const luabind::object& t, const char* key)
{
	lua_State* L = t.interpreter();
	t.push(L);
	lua_getfield(L, -1, key);
	// lua_tonumber alone would convert the string "3" to 3; the strict type test makes it 0, like
	// a missing key.
	const double v = lua_type(L, -1) == LUA_TNUMBER ? lua_tonumber(L, -1) : 0.0;
	lua_pop(L, 2);
	return v;
}
} // namespace

// Exact, case-sensitive names are tried first, then the two numeric forms, and whatever is left
// gets the filter for all objects. The result is thus the current value of one of the filter
// globals, even for a null name.
OBJECT_FILTER_CALLBACK GetFilterFuncByName(const char* name)
{
	if (name == nullptr)
		return g_fncPickingAll;
	// The table keeps the addresses of the filter globals, not their values, so it is correct
	// whatever the order in which those globals are initialised, and each lookup sees their
	// current value.
	static const struct
	{
		const char* name;
		OBJECT_FILTER_CALLBACK* filter;
	} kNamed[] = {
		{"notplayer", &g_fncPickingNotPlayer}, {"anyobject", &g_fncPickingAnyObject}, {"light", &g_fncPickingLight},
		{"actionmesh", &g_fncPickingActionMesh}, {"global", &g_fncPickingGlobal}, {"", &g_fncPickingAll},
		{"mesh", &g_fncPickingMesh}, {"biped", &g_fncPickingBiped}, {"cmesh", &g_fncPickingNPCMesh},
	};
	for (const auto& entry : kNamed)
		if (std::strcmp(name, entry.name) == 0)
			return *entry.filter;
	// The number travels beside the returned callback: "12" stores 12 as the picking filter and
	// returns the object-type filter. The next numeric name overwrites the stored value.
	if (std::isdigit((unsigned char)name[0]))
	{
		SetPickingFilter(LeadingNumber(name));
		return g_fncPickingByObjectTypes;
	}
	// The tests run left to right and stop at the terminator, so a plain "p" is never read past
	// its end. "p:3" stores physics group value 3, while "p:" without a digit falls through to the
	// default.
	if (name[0] == 'p' && name[1] == ':' && std::isdigit((unsigned char)name[2]))
	{
		SetPickingPhysicsFilter(LeadingNumber(name + 2));
		return g_fncPickingByPhysicsGroup;
	}
	// "point", "walkpoint" and "terrain" also end here; the picks recognise those names separately
	// and do not use this callback for them.
	return g_fncPickingAll;
}

uint32_t GetPhysicsGroupMaskByName(const char* name)
{
	if (name != nullptr && std::strcmp(name, "walkpoint") == 0)
		return 0xFFFFFFF2u;
	if (name != nullptr && std::strcmp(name, "terrain") == 0)
		return 0;
	// "point" and null take this path too, so a change of the scene's mask affects later "point"
	// picks.
	CSceneObject* scene = CSceneObject::GetInstance();
	return scene ? scene->GetPhysicsGroupMask() : 0xFFFFFFFFu;
}

KelmObject KelmScenePicking::Pick(float ox, float oy, float oz, float dx, float dy, float dz, float maxDistance, const char* filter)
{
	CSceneObject* scene = CSceneObject::GetInstance();
	// Runs before the scene test, so a numeric filter name stores its value even when the call
	// then returns an empty handle.
	OBJECT_FILTER_CALLBACK fn = GetFilterFuncByName(filter);
	if (scene == nullptr)
		return KelmObject();
	const Vector3 origin(ox, oy, oz);
	Vector3 dir(dx, dy, dz);
	if (!IsPointFilter(filter))
	{
		// Scales the direction to unit length, so (0, 0, 5) becomes (0, 0, 1). A vector no longer
		// than 1e-8 is left as it is, which avoids dividing by zero.
		const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
		if (length > 1e-8f)
			dir = Vector3(dx / length, dy / length, dz / length);
		CBaseObject* picked = nullptr;
		scene->PickObject(CShapeRay(origin, dir), &picked, maxDistance, fn);
		return KelmObject(picked);
	}
	CBaseObject* hitObject = nullptr;
	Vector3 hit(0.f, 0.f, 0.f);
	const float distance = scene->PickClosest(origin, dir, &hitObject, &hit, nullptr, false, maxDistance, GetPhysicsGroupMaskByName(filter), true);
	// A negative distance signals a miss; zero still counts as a hit.
	if (distance < 0.f)
		return KelmObject();
	return MarkAt(0, hit, hitObject);
}

KelmObject KelmScenePicking::MousePick(float maxDistance, const char* filter)
{
	CSceneObject* scene = CSceneObject::GetInstance();
	OBJECT_FILTER_CALLBACK fn = GetFilterFuncByName(filter);
	IGUIRoot* gui = CGlobals::GetGUI();
	// The order of the tests below matters: the GUI pointer is checked before it is used, and the
	// coordinates are compared only after GetMousePosition has filled them.
	int x = -1, y = -1;
	if (scene == nullptr || gui == nullptr || !gui->GetMouseInClient() || !gui->GetMousePosition(x, y) || x < 0 || y < 0)
		return KelmObject();
	if (!IsPointFilter(filter))
	{
		CBaseObject* picked = nullptr;
		scene->PickObject(x, y, &picked, maxDistance, fn);
		return KelmObject(picked);
	}
	CBaseObject* hitObject = nullptr;
	Vector3 hit(0.f, 0.f, 0.f);
	const float distance = scene->PickClosest(x, y, &hitObject, &hit, nullptr, false, maxDistance, GetPhysicsGroupMaskByName(filter), true);
	if (distance < 0.f)
		return KelmObject();
	// Uses its own marker, so the result of a mouse pick and that of a ray pick can be held side
	// by side.
	return MarkAt(1, hit, hitObject);
}

int KelmScenePicking::GetObjectsBySphere(const luabind::object& result, float x, float y, float z, float radius, const char* filter)
{
	CSceneObject* scene = CSceneObject::GetInstance();
	OBJECT_FILTER_CALLBACK fn = GetFilterFuncByName(filter);
	if (scene == nullptr)
		return 0;
	std::list<CBaseObject*> found;
	scene->GetObjectsBySphere(found, CShapeSphere(Vector3(x, y, z), radius), fn);
	// GetActionMeshesBySphere forwards to this method, so the name for the error text is derived
	// from the filter. Calling this entry directly with "actionmesh" therefore reports the other
	// name as well.
	return FillResult(result, found, filter != nullptr && std::strcmp(filter, "actionmesh") == 0 ? "GetActionMeshesBySphere" : "GetObjectsBySphere");
}

int KelmScenePicking::GetActionMeshesBySphere(const luabind::object& result, float x, float y, float z, float radius)
{
	return GetObjectsBySphere(result, x, y, z, radius, "actionmesh");
}

int KelmScenePicking::GetObjectsByScreenRect(const luabind::object& result, int left, int top, int right, int bottom, const char* filter, float maxDistance)
{
	CSceneObject* scene = CSceneObject::GetInstance();
	OBJECT_FILTER_CALLBACK fn = GetFilterFuncByName(filter);
	// A rectangle without width or height, or with swapped edges, yields 0 and leaves the result
	// table untouched.
	if (scene == nullptr || top >= bottom || left >= right)
		return 0;
	std::list<CBaseObject*> found;
	tagRECT rect{left, top, right, bottom};
	scene->GetObjectsByScreenRect(found, rect, fn, maxDistance);
	return FillResult(result, found, "GetObjectsByScreenRect");
}

int KelmScenePicking::SelectObjectBySphere(int group, float x, float y, float z, float radius, const char* filter)
{
	CSceneObject* scene = CSceneObject::GetInstance();
	OBJECT_FILTER_CALLBACK fn = GetFilterFuncByName(filter);
	return scene ? scene->SelectObject(group, CShapeSphere(Vector3(x, y, z), radius), fn) : 0;
}

int KelmScenePicking::SelectObjectByBox(int group, float x1, float y1, float z1, float x2, float y2, float z2, float rotY, const char* filter)
{
	CSceneObject* scene = CSceneObject::GetInstance();
	OBJECT_FILTER_CALLBACK fn = GetFilterFuncByName(filter);
	if (scene == nullptr)
		return 0;
	// The two points are opposite corners, and their order does not matter, because differences
	// are squared or made absolute. Corners (0, 0, 0) and (6, 2, 8) give centre (3, 1, 4) and d =
	// sqrt(36 + 64) / 2 = 5.
	const Vector3 center((x1 + x2) / 2, (y1 + y2) / 2, (z1 + z2) / 2);
	const float d = std::sqrt((x1 - x2) * (x1 - x2) + (z1 - z2) * (z1 - z2)) / 2;
	const Vector3 extents(std::fabs(std::cos(rotY) * d), std::fabs((y1 - y2) / 2), std::fabs(d * std::sin(rotY)));
	Matrix4 rot;
	KelmMatrixRotationY(&rot, rotY);
	return scene->SelectObject(group, CShapeOBB(center, extents, rot), fn);
}

KelmObject KelmScenePicking::GetObjectByViewBox(const luabind::object& viewBox)
{
	CSceneObject* scene = CSceneObject::GetInstance();
	if (scene == nullptr || viewBox.type() != LUA_TTABLE)
		return KelmObject();
	const Vector3 center((float)NumberField(viewBox, "pos_x"), (float)NumberField(viewBox, "pos_y"), (float)NumberField(viewBox, "pos_z"));
	// The obb_ fields hold full sizes while the shape takes half sizes: obb_x = 4 becomes 2.
	const Vector3 half((float)NumberField(viewBox, "obb_x") / 2, (float)NumberField(viewBox, "obb_y") / 2, (float)NumberField(viewBox, "obb_z") / 2);
	return KelmObject(scene->GetObjectByViewBox(CShapeAABB(center, half)));
}

// The distance is written before the visibility test, the other keys only on success. After false,
// a reused table may still hold x, y, z and visible from an earlier call, so scripts should go by
// the return value.
bool KelmScenePicking::GetScreenPosFrom3DPoint(float x, float y, float z, const luabind::object& result)
{
	CSceneObject* scene = CSceneObject::GetInstance();
	CBaseCamera* camera = scene ? scene->GetCurrentCamera() : nullptr;
	if (camera == nullptr || result.type() != LUA_TTABLE)
		return false;
	const DVector3 eye = camera->GetEyePosition();
	const float ex = (float)eye.x - x, ey = (float)eye.y - y, ez = (float)eye.z - z;
	const float s = ex * ex + ey * ey + ez * ez;
	result["distance"] = (double)(s > 0.01f ? std::sqrt(s) : s);
	// The camera's own view and projection place the point: its view matrix has the scene's
	// render origin (the eye cut to whole units) at its origin, so the point is taken
	// relative to that; they hold between frames too (the frame's frustum is built only
	// while the scene draws).
	const DVector3 origin = scene->GetRenderOrigin();
	// The subtraction runs in double and only the small difference is narrowed: x = 20010.5 with
	// origin 20000 gives 10.5.
	const Vector3 point((float)(x - origin.x), (float)(y - origin.y), (float)(z - origin.z));
	const Matrix4 viewProj = camera->GetViewMatrix() * camera->GetProjMatrix();
	CCameraFrustum frustum;
	frustum.UpdateFrustum(&viewProj);
	// Must come before the projection, since a point behind the camera could otherwise be
	// projected to believable screen coordinates.
	if (!frustum.CullPointsWithFrustum(&point, 1))
		return false;
	KelmViewport viewport{0, 0, 0, 0, 0.f, 1.f};
	IViewportManager* manager = CGlobals::GetViewportManager();
	if (auto* viewports = manager ? dynamic_cast<CViewportManager*>(manager->GetAttributeObject()) : nullptr)
	{
		// Clamping comes before the cast, because -1 as an unsigned 32-bit value would be
		// 4294967295.
		viewport.Width = (uint32_t)std::max(0, viewports->GetWidth());
		viewport.Height = (uint32_t)std::max(0, viewports->GetHeight());
		// An active viewport with a positive width replaces the overall size. Only its size is
		// copied, so the viewport offset stays 0.
		if (CViewport* active = viewports->GetActiveViewPort(); active && active->GetWidth() > 0)
		{
			viewport.Width = (uint32_t)active->GetWidth();
			viewport.Height = (uint32_t)std::max(0, active->GetHeight());
		}
	}
	Vector3 screen(0.f, 0.f, 0.f);
	KelmVec3Project(&screen, &point, &viewport, &camera->GetProjMatrix(), &camera->GetViewMatrix(), nullptr);
	IGUIRoot* gui = CGlobals::GetGUI();
	// Converts pixels to the GUI's scaled units: pixel 800 at a scale of 2 becomes 400. Without a
	// GUI the factor is 1 and pixels are returned.
	const float sx = gui ? gui->GetUIScalingX() : 1.f, sy = gui ? gui->GetUIScalingY() : 1.f;
	result["visible"] = true;
	result["x"] = (double)(screen.x / sx);
	result["y"] = (double)(screen.y / sy);
	result["z"] = (double)screen.z;
	return true;
}
} // namespace KelmScripting
