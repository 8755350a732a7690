/*
 * Drives object fields from Lua through KelmAttributeObject and compares what a script writes with
 * what Lua and the C++ object read back. Each row of a table makes an object, binds it to the Lua
 * global obj, runs a script, evaluates a Lua expression and may end with a check in C++. The
 * test's own reference keeps the object alive until the script handle has been collected. A second
 * test feeds the text form of a light to the Lua compiler.
 */
#include "../KelmScriptBindings/ScriptApiTestState.h"

#include "KelmScriptBindings/KelmAttributeObject.h"
#include "scene/camera/AutoCamera.h"
#include "scene/camera/BaseCamera.h"
#include "scene/camera/CanvasCamera.h"
#include "scene/light/LightObject.h"
#include "scene/object/ContainerObject.h"
#include "scene/object/GameObject.h"
#include "scene/mesh/MeshObject.h"
#include "scene/object/TileObject.h"

#include <functional>

using namespace ScriptApiTest;
using namespace KelmEngine;
using KelmScripting::KelmAttributeObject;

namespace
{
/** A base object that counts SetDead calls. */
class Mortal : public CBaseObject
{
public:
	// Death follows from the counter, so a single SetDead call is visible both to the script,
	// through IsDead, and to the C++ check, which wants exactly one.
	bool IsDead() override { return deaths > 0; }
	void SetDead() override { ++deaths; }
	int deaths = 0;
};

// One row of the table. The script may be empty when the object's initial state is what the
// expression examines.
struct FieldCase
{
	const char* what;
	// Returns a new object on which the test does not yet hold a reference; the loop takes one
	// before anything else touches it.
	std::function<CBaseObject*()> make;
	const char* script;   // run with `obj` bound to the object
	const char* expect;   // a Lua expression that must be true afterwards
	std::function<bool(CBaseObject*)> check; // may be empty
};

/** A camera holding a copied orthographic projection that its own ortho sizes
* would not give, so a rebuild of the projection shows. */
CBaseCamera* MakeCameraWithStaleProjection()
{
	// The width of 10 gives this projection an _11 of 0.1. The copy receives the matrix but keeps
	// its own width, from which a rebuild gives 0.01, so _11 tells whether a field write rebuilt
	// the projection.
	CBaseCamera ortho;
	ortho.SetOrthoWidth(10.f);
	ortho.SetIsPerspectiveView(false);
	CBaseCamera* camera = new CBaseCamera();
	camera->CopyCameraParamsFrom(&ortho);
	return camera;
}

class SceneFieldsTest : public ScriptTest
{
};
} // namespace

TEST_F(SceneFieldsTest, FieldsThroughTheScriptHandle)
{
	// The second argument of GetField differs from the expected result in each expression, so
	// getting it back unchanged fails the row. Plain equality works because values such as 1.25
	// and 0.3125 are exact in binary; the light's yaw goes through a sine and cosine and gets a
	// tolerance instead. Lua counts from 1, so m[13] to m[15] hold a matrix's translation: an eye
	// at z = -5 looking at the origin gives m[15] == 5. The sphere's script position is its
	// centre, 5, while GetPosition gives its base, 4.5.
	const FieldCase cases[] = {
		{"facing writes yaw", [] { return new CTileObject(); }, "obj:SetField('facing', 1.25)", "obj:GetField('yaw', 0) == 1.25", nullptr},
		{"yaw writes facing", [] { return new CTileObject(); }, "obj:SetField('yaw', -0.5)", "obj:GetField('facing', 0) == -0.5", nullptr},
		{"HeadOn3DUIScaling is HeadOnMaxUIScaling", [] { return new CBaseObject(); }, "obj:SetField('HeadOn3DUIScaling', 2.5)",
			"obj:GetField('HeadOnMaxUIScaling', 0) == 2.5", nullptr},
		{"ShadowCaster is the inverse bit", [] { return new CBaseObject(); }, "obj:SetField('ShadowCaster', false)",
			"obj:GetField('ShadowCaster', true) == false", [](CBaseObject* o) { return o->CheckAttribute(OBJ_NO_SHADOW_CASTER); }},
		{"false written to IsDead still kills", [] { return new Mortal(); }, "obj:SetField('IsDead', false)",
			"obj:GetField('IsDead', false) == true", [](CBaseObject* o) { return static_cast<Mortal*>(o)->deaths == 1; }},
		{"RenderWorldMatrix as 16 numbers", [] { CTileObject* t = new CTileObject(); t->SetPosition(DVector3(1.0, 2.0, 3.0)); return t; }, "",
			"(function() local m = obj:GetField('RenderWorldMatrix', {}); return #m == 16 and m[1] == 1 and m[6] == 1 and m[11] == 1 "
			"and m[13] == 1 and m[14] == 2 and m[15] == 3 and m[16] == 1 end)()", nullptr},
		{"sphere position is the centre", [] { return new CSphereObject(); }, "obj:SetField('position', {0, 5, 0})",
			"(function() local p = obj:GetField('position', {}); return p[2] == 5 end)()",
			[](CBaseObject* o) { return o->GetPosition().y == 4.5; }},
		{"tile position is the base", [] { return new CTileObject(); }, "obj:SetField('position', {1, 2, 3})",
			"(function() local p = obj:GetField('position', {}); return p[1] == 1 and p[2] == 2 and p[3] == 3 end)()", nullptr},
		{"light Range 4 sets the attenuation", [] { return new CLightObject(); }, "obj:SetField('Range', 4)",
			"obj:GetField('Attenuation0', 0) == 1 and obj:GetField('Attenuation1', 0) == 1 and obj:GetField('Attenuation2', 0) == 0.3125", nullptr},
		{"light Yaw turns the Direction", [] { return new CLightObject(); }, "obj:SetField('Yaw', math.pi / 2)",
			"(function() local d = obj:GetField('Direction', {}); return math.abs(d[1] - 1) < 1e-5 and math.abs(d[3]) < 1e-5 end)()", nullptr},
		{"light Diffuse", [] { return new CLightObject(); }, "obj:SetField('Diffuse', {0.5, 0.25, 1})",
			"(function() local d = obj:GetField('Diffuse', {}); return d[1] == 0.5 and d[2] == 0.25 and d[3] == 1 end)()", nullptr},
		{"container ChildCount", [] { CContainerObject* c = new CContainerObject(); c->AddChild(new CBaseObject()); return c; }, "",
			"obj:GetField('ChildCount', 0) == 1 and obj:GetField('id', 0) >= 2", nullptr},
		{"SmoothFramesNum of 0 keeps the value", [] { return new CBaseCamera(); }, "obj:SetField('SmoothFramesNum', 4); obj:SetField('SmoothFramesNum', 0)",
			"obj:GetField('SmoothFramesNum', 0) == 4", nullptr},
		{"an unchanged FieldOfView keeps the projection", [] { return MakeCameraWithStaleProjection(); },
			"obj:SetField('FieldOfView', obj:GetField('FieldOfView', 0))", "true",
			[](CBaseObject* o) { return static_cast<CBaseCamera*>(o)->GetProjMatrix()._11 == 0.1f; }},
		{"an unchanged NearPlane rebuilds the projection", [] { return MakeCameraWithStaleProjection(); },
			"obj:SetField('NearPlane', obj:GetField('NearPlane', 0))", "true",
			[](CBaseObject* o) { return static_cast<CBaseCamera*>(o)->GetProjMatrix()._11 == 0.01f; }},
		{"camera Eye position", [] { return new CBaseCamera(); }, "obj:SetField('Eye position', {1, 2, -3})",
			"(function() local p = obj:GetField('Eye position', {}); return p[1] == 1 and p[2] == 2 and p[3] == -3 end)()",
			[](CBaseObject* o) { return static_cast<CBaseCamera*>(o)->GetViewMatrix()._43 != 0.f; }},
		{"auto camera ViewMatrix as 16 numbers", [] { CAutoCamera* c = new CAutoCamera(); c->SetViewParams(DVector3(0.0, 0.0, -5.0), DVector3(0.0, 0.0, 0.0)); return c; }, "",
			"(function() local m = obj:GetField('ViewMatrix', {}); return #m == 16 and m[1] == 1 and m[11] == 1 and m[15] == 5 and m[16] == 1 end)()", nullptr},
		{"auto camera CameraObjectDistance held by a forced omni distance",
			[] { CAutoCamera* c = new CAutoCamera(); c->SetForceOmniCameraObjectDistance(2.0); return c; }, "obj:SetField('CameraObjectDistance', 8)",
			"obj:GetField('CameraObjectDistance', 0) == 2 and obj:GetField('CameraMode', 0) == 2", nullptr},
		{"canvas camera shares the camera fields", [] { return new CCanvasCamera(); }, "obj:SetField('FarPlane', 50)",
			"obj:GetField('FarPlane', 0) == 50 and obj:GetField('NearPlane', 0) > 0.29 and obj:GetField('IsPerspectiveView', false)", nullptr},
		{"On_FrameMove is callback 5", [] { return new CBaseCamera(); }, "obj:SetField('On_FrameMove', ';cam_moved()')",
			"obj:GetField('On_FrameMove', '') == ';cam_moved()'", [](CBaseObject* o) { return o->GetScriptCallback(Type_FrameMove) != nullptr; }},
		{"game object Sentient", [] { return new CGameObject(); }, "obj:SetField('Sentient', true)",
			"obj:GetField('Sentient', false) == true and obj:GetField('AlwaysSentient', true) == false",
			[](CBaseObject* o) { return static_cast<IGameObject*>(o)->GetSentientObjCount() == 1; }},
		{"game object OnLoadScript", [] { return new CGameObject(); }, "obj:SetField('OnLoadScript', 'a.lua;go()')",
			"obj:GetField('OnLoadScript', '') == 'a.lua;go()' and obj:GetField('IsLoaded', true) == false", nullptr},
		{"game object On_Click is callback 2", [] { return new CGameObject(); }, "obj:SetField('On_Click', 'c.lua;clicked()')",
			"obj:GetField('On_Click', '') == 'c.lua;clicked()' and obj:GetField('On_Event', 'x') == ''",
			[](CBaseObject* o) { return o->GetScriptCallback(Type_Click)->GetFileName() == "c.lua"; }},
		{"game object PerceptiveRadius raises Sentient Radius", [] { return new CGameObject(); },
			"obj:SetField('PerceptiveRadius', 80); obj:SetField('SentientField', 6); obj:SetField('GroupID', 3)",
			"obj:GetField('Sentient Radius', 0) == 80 and obj:GetField('SentientField', 0) == 6 and obj:GetField('GroupID', 0) == 3 "
			"and obj:GetField('global', false) == true",
			nullptr},
		{"mesh object FaceCullingDisabled", [] { return new CMeshObject(); }, "obj:SetField('FaceCullingDisabled', true)",
			"obj:GetField('FaceCullingDisabled', false) == true",
			[](CBaseObject* o) { return static_cast<CMeshObject*>(o)->IsFaceCullingDisabled(); }},
		{"visible hides", [] { return new CBaseObject(); }, "obj:SetField('visible', false)", "obj:GetField('visible', true) == false",
			[](CBaseObject* o) { return !o->IsVisible(); }},
	};
	for (const FieldCase& c : cases)
	{
		CBaseObject* obj = c.make();
		// Held until the end of the pass, since the raw pointer is used again by the C++ check
		// after the script has run.
		obj->addref();
		luabind::globals(L)["obj"] = KelmAttributeObject(obj);
		// Run gives back the error text, so an empty string means that the script ran without an
		// error.
		EXPECT_EQ("", Run(c.script)) << c.what;
		EXPECT_TRUE(Get<bool>(c.expect)) << c.what;
		// Rows without a C++ check store nullptr here, and calling an empty std::function would
		// throw.
		if (c.check)
		{
			EXPECT_TRUE(c.check(obj)) << c.what;
		}
		// Clearing the global and forcing a full collection destroys the script handle while the
		// object still exists. The order matters: after the Release below, the handle could be
		// left with a destroyed object.
		ASSERT_EQ("", Run("obj = nil; collectgarbage()"));
		obj->Release();
	}
}

// The text of a light must compile as Lua even for extreme numbers. Without an exponent 1e100
// takes 101 digits before the point, and 3e38 lies just under the largest float.
TEST_F(SceneFieldsTest, LightTextLoadsAsScript)
{
	struct Case { DVector3 position; float range; };
	for (const Case& c : {Case{{0.0, 0.0, 0.0}, 3.f}, Case{{1e100, -2.5, 7.0}, 3e38f}})
	{
		CLightObject light;
		light.SetPosition(c.position);
		light.SetRange(c.range);
		luabind::globals(L)["text"] = light.ToString(0u);
		// loadstring compiles the text without running it and returns nil on a syntax error, so
		// this tests the syntax and not the effect of the script.
		EXPECT_TRUE(Get<bool>("loadstring(text) ~= nil")) << light.ToString(0u);
		// gsub returns the new string and the number of replacements; select picks the second, so
		// the text must contain exactly two line breaks.
		EXPECT_TRUE(Get<bool>("select(2, text:gsub('\\n', '')) == 2"));
	}
}
