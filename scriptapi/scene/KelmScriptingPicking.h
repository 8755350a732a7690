#pragma once
// The picking and spatial-query entries of KelmScene: picks along a ray or
// under the mouse with named filters, objects by sphere, screen rectangle and
// view box, numbered selection groups and the projection of points onto the
// screen; and the name-to-filter translations the mini scene graphs share.
#include "KelmScriptBindings/luabind/object.hpp"
#include "KelmScriptBindings/luabind/scope.hpp"
#include "scene/graph/PickingFilters.h"

#include <cstdint>

namespace KelmScripting
{
class KelmObject;

/** The filter of a name; numeric names ("12", "p:3") first set the matching filter value. */
KelmEngine::OBJECT_FILTER_CALLBACK GetFilterFuncByName(const char* name);
/** "walkpoint" 0xFFFFFFF2, "terrain" 0, any other name the scene's current mask. */
uint32_t GetPhysicsGroupMaskByName(const char* name);

class KelmScenePicking
{
public:
	static KelmObject Pick(float ox, float oy, float oz, float dx, float dy, float dz, float maxDistance, const char* filter);
	static KelmObject MousePick(float maxDistance, const char* filter);
	static int GetObjectsBySphere(const luabind::object& result, float x, float y, float z, float radius, const char* filter);
	static int GetActionMeshesBySphere(const luabind::object& result, float x, float y, float z, float radius);
	static int GetObjectsByScreenRect(const luabind::object& result, int left, int top, int right, int bottom, const char* filter, float maxDistance);
	static int SelectObjectBySphere(int group, float x, float y, float z, float radius, const char* filter);
	static int SelectObjectByBox(int group, float x1, float y1, float z1, float x2, float y2, float z2, float rotY, const char* filter);
	static KelmObject GetObjectByViewBox(const luabind::object& viewBox);
	static bool GetScreenPosFrom3DPoint(float x, float y, float z, const luabind::object& result);
};
} // namespace KelmScripting
