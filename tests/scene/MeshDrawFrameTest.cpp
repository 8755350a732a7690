// Scene objects in the application's frame on SDL's offscreen driver
// (llvmpipe): a mesh object's model is rendered from the frame after the one
// that decides its technique, and once selected only in the scene's selection
// stage; bounding boxes reach the frame's pixels only while they are shown.
#include "SceneAppFrameFixture.h"
#include "assets/world/KelmWorldAsset.h"
#include "scene/SceneState.h"
#include "scene/graph/BufferPicking.h"
#include "scene/graph/SceneObject.h"
#include "scene/graph/TerrainTile.h"
#include "scene/mesh/MeshObject.h"
#include "tests/scene/MeshTestObjects.h"
#include "tests/scene/SceneTestObjects.h"
#include "tests/support/LeakCheckAtExit.h"

#include <vector>


using namespace KelmEngine;

namespace
{
/** A model that records the render groups of the stage it is rendered in and whether an effect was given. */
class RecordingModel : public KelmTest::FakeStaticModel
{
public:
	int32_t Render(SceneState* pState, void* pEffect, bool, bool, float, CParameterBlock*) override
	{
		stages.push_back(pState != nullptr ? pState->m_nRenderGroups : 0u);
		withEffect = withEffect && pEffect != nullptr;
		return 0;
	}
	std::vector<uint32_t> stages;
	bool withEffect = true;
};

/** The player: a character that draws nothing. */
class QuietCharacter : public KelmTest::CTestSceneObject
{
public:
	explicit QuietCharacter(const char* sName) : CTestSceneObject(sName) { SetMyType(_Biped); }
	bool IsGlobal() override { return true; }
	int Draw(SceneState*) override { return 0; }
};

class MeshDrawFrameTest : public SceneAppFrameTest
{
protected:
	const char* TempDirName() const override { return "mesh_draw_frame"; }
};
} // namespace

TEST_F(MeshDrawFrameTest, DrawsFromTheFrameAfterItsHandleAndSelectedOnlyInTheSelectionStage)
{
	CSceneObject* scene = CSceneObject::GetInstance();
	ASSERT_NE(scene, nullptr);
	scene->EnableScene(true);
	ref_ptr<QuietCharacter> hero(new QuietCharacter("hero"));
	hero->SetPosition(DVector3(10.0, 0.0, 20.0));
	scene->AttachObject(hero.get());
	scene->GetTileRoot()->GetTileByPoint(10.f, 20.f)->AddVisitor(hero.get(), true);
	scene->SetCurrentPlayer(hero.get());

	auto* model = new RecordingModel();
	// made while its asset still loads: the object's handle is undecided
	ref_ptr<KelmTest::LoadedMeshEntity> asset(new KelmTest::LoadedMeshEntity("frame_mesh.x", -1, model));
	ref_ptr<CMeshObject> mesh(new CMeshObject());
	mesh->InitObject(asset.get(), nullptr, Vector3(10.f, 0.f, 20.f));
	ASSERT_LT(mesh->GetPrimaryTechniqueHandle(), 0);
	mesh->SetCtorPercentage(1.f); // built: drawn with its own technique, not the construction effect
	asset->SetPrimaryTechniqueHandle(3);
	scene->AttachObject(mesh.get());

	// The first frame that draws the mesh decides its handle and renders nothing.
	ASSERT_TRUE(RenderFrame());
	EXPECT_EQ(mesh->GetPrimaryTechniqueHandle(), 3);
	EXPECT_TRUE(model->stages.empty());
	ASSERT_TRUE(RenderFrame());
	ASSERT_EQ(model->stages.size(), 1u);
	EXPECT_TRUE(model->stages[0] & (RG_OPAQUE_MESHES | RG_FADED_MESHES)) << model->stages[0];
	EXPECT_TRUE(model->withEffect);

	// Selected, it is passed over in its mesh list and rendered in the selection stage.
	model->stages.clear();
	mesh->SetSelectGroupIndex(0);
	ASSERT_TRUE(RenderFrame());
	EXPECT_EQ(model->stages, (std::vector<uint32_t>{RG_SELECTION_GROUPS}));
	scene->DetachObject(mesh.get());
	scene->DetachObject(hero.get());
}

TEST_F(MeshDrawFrameTest, BoundingBoxesReachTheFrameOnlyWhileShown)
{
	// under CTest the sanitizer runtime's tracer crashed at this process's exit
	KelmTest::SkipLeakCheckAtExit();
	CSceneObject* scene = CSceneObject::GetInstance();
	ASSERT_NE(scene, nullptr);
	scene->EnableScene(true);
	// the frame clears to black: the sun's fog colour times a black factor
	scene->SetFogColorFactor(LinearColor(0.f, 0.f, 0.f, 1.f));
	ref_ptr<QuietCharacter> hero(new QuietCharacter("hero"));
	hero->SetPosition(DVector3(10.0, 0.0, 20.0));
	scene->AttachObject(hero.get());
	scene->GetTileRoot()->GetTileByPoint(10.f, 20.f)->AddVisitor(hero.get(), true);
	scene->SetCurrentPlayer(hero.get());
	// an opaque object that draws nothing itself, beside the player
	ref_ptr<KelmTest::CTestSceneObject> crate(new KelmTest::CTestSceneObject("crate", 3));
	crate->SetPosition(DVector3(11.0, 0.0, 20.0));
	scene->AttachObject(crate.get());
	auto* picking = dynamic_cast<CBufferPicking*>(CKelmWorldAsset::GetSingleton()->LoadBufferPick("backbuffer"));
	ASSERT_NE(picking, nullptr);
	// lines in one of the box colours: red, green or blue at full strength
	const auto boxPixels = [picking] {
		const int n = picking->Pick(QRect(0, 0, 639, 359));
		int count = 0;
		for (int i = 0; i < n; ++i)
		{
			const uint32_t v = picking->GetPickingID(i);
			if (((v >> 16) & 0xFF) > 0xC0 || ((v >> 8) & 0xFF) > 0xC0 || (v & 0xFF) > 0xC0)
				++count;
		}
		return count;
	};

	for (int i = 0; i < 2; ++i)
		ASSERT_TRUE(RenderFrame());
	EXPECT_EQ(boxPixels(), 0);
	scene->ShowBoundingBox(true);
	ASSERT_TRUE(RenderFrame());
	EXPECT_GT(boxPixels(), 20) << "the boxes of the crate and the player";
	scene->ShowBoundingBox(false);
	ASSERT_TRUE(RenderFrame());
	EXPECT_EQ(boxPixels(), 0);
	scene->DetachObject(crate.get());
	scene->DetachObject(hero.get());
}
