/*
 * Runs the camera functions that scripts call against a scene the test controls, and compares the
 * answers with the C++ state behind them. The fixture installs that scene as the IScene instance
 * and copies the twelve key map entries before a test, then puts both back, because the map is
 * reached through static functions and changes would carry over to later tests. One test writes
 * and reads the map by index; the other asks for the current camera, first with none set and then
 * with a real one.
 */
#include "scriptapi/scene/KelmScriptingCamera.h"
#include "scene/IScene.h"
#include "scene/camera/BaseCamera.h"
#include "tests/KelmScriptBindings/ScriptApiTestState.h"

using namespace KelmEngine;

namespace
{
/** A scene whose current camera the test chooses. */
class CameraScene : public IScene
{
public:
	CBaseCamera* GetCurrentCamera() override { return camera; }
	CBaseCamera* camera = nullptr;
};

class KelmCameraTest : public ScriptApiTest::ScriptTest
{
protected:
	void SetUp() override
	{
		KelmScripting::RegisterSceneScriptApi();
		for (int i = 0; i < 12; ++i)
			saved[i] = CBaseCamera::GetKeyMap(i);
		IScene::SetInstance(&scene);
		ScriptTest::SetUp();
	}
	void TearDown() override
	{
		ScriptTest::TearDown();
		IScene::SetInstance(nullptr);
		for (int i = 0; i < 12; ++i)
			CBaseCamera::SetKeyMap(i, saved[i]);
	}
	CameraScene scene;
	int saved[12] = {};
};
} // namespace

TEST_F(KelmCameraTest, KeyMapThroughScripts)
{
	struct Case
	{
		const char* script;
		const char* expect;
	};
	// Indices 0 and 11 are the ends of the map. For -1, 12 and 2000000000 the write must raise no
	// script error and the read must give 0, not the 5 just passed.
	const Case cases[] = {
		{"KelmCamera.SetKeyMap(0, 200)", "KelmCamera.GetKeyMap(0) == 200"},
		{"KelmCamera.SetKeyMap(11, 57)", "KelmCamera.GetKeyMap(11) == 57"},
		{"KelmCamera.SetKeyMap(-1, 5)", "KelmCamera.GetKeyMap(-1) == 0"},
		{"KelmCamera.SetKeyMap(12, 5)", "KelmCamera.GetKeyMap(12) == 0"},
		{"KelmCamera.SetKeyMap(2000000000, 5)", "KelmCamera.GetKeyMap(2000000000) == 0"},
	};
	for (const Case& c : cases)
	{
		ASSERT_EQ(Run(c.script), "") << c.script;
		EXPECT_TRUE(Get<bool>(c.expect)) << c.expect;
	}
	// The refused indices touched no entry.
	for (int i = 1; i < 11; ++i)
		EXPECT_EQ(CBaseCamera::GetKeyMap(i), saved[i]) << i;
	// The KelmScene event entries share the slot.
	EXPECT_TRUE(Get<bool>("type(KelmScene.RegisterEvent) == 'function'"));
}

TEST_F(KelmCameraTest, CurrentCameraPointsAndHandle)
{
	ASSERT_EQ(Run("x, y, z = KelmCamera.GetPosition(); valid = KelmCamera.GetAttributeObject():IsValid()"), "");
	EXPECT_TRUE(Get<bool>("x == 0 and y == 0 and z == 0 and valid == false"));

	CBaseCamera camera;
	camera.SetViewParams(DVector3(1.0, 2.0, 3.0), DVector3(4.0, 5.0, 6.5));
	scene.camera = &camera;
	ASSERT_EQ(Run("x, y, z = KelmCamera.GetPosition(); a, b, c = KelmCamera.GetLookAtPosition()"), "");
	EXPECT_TRUE(Get<bool>("x == 1 and y == 2 and z == 3 and a == 4 and b == 5 and c == 6.5"));
	ASSERT_EQ(Run("KelmCamera.GetAttributeObject():SetField('FieldOfView', 1.25)"), "");
	// Read from the C++ object, which shows that the script's handle reaches this camera and not a
	// copy.
	EXPECT_FLOAT_EQ(camera.GetFieldOfView(), 1.25f);
}
