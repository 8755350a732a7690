// Mini scene graphs on llvmpipe: a graph of order 1 draws its objects into its
// texture in the application's frame, one of order 51 onto whatever the device
// draws into; pixels read back through NewImage.
#include "SceneAppFrameFixture.h"
#include "app/Globals.h"
#include "app/IRenderDevice.h"
#include "assets/ImageEntity.h"
#include "assets/TextureEntity.h"
#include "renderer/EffectManager.h"
#include "scene/IScene.h"
#include "scene/SceneState.h"
#include "scene/camera/CanvasCamera.h"
#include "scene/graph/MiniSceneGraph.h"
#include "scene/graph/RootSceneHost.h"
#include "scene/graph/SceneObject.h"
#include "tests/scene/SceneTestObjects.h"

#include <epoxy/gl.h>

#include <vector>

using namespace KelmEngine;

namespace
{
/** A square facing -z, of one flat colour, drawn with the scene state's camera
* matrices around the render origin of the scene it is drawn in. */
class FlatSquare : public KelmTest::CTestSceneObject
{
public:
	FlatSquare(const char* sName, float r, float g, float b, float fHalf) : CTestSceneObject(sName), m_r(r), m_g(g), m_b(b), m_fHalf(fHalf)
	{
		SetBoundingBox(2.f * fHalf, 2.f * fHalf, 0.1f, 0.f);
	}
	int Draw(SceneState* pState) override
	{
		++draws;
		const DVector3 p = GetPosition() - IScene::GetInstance().GetRenderOrigin();
		glPushAttrib(GL_ALL_ATTRIB_BITS);
		glUseProgram(0);
		glMatrixMode(GL_PROJECTION);
		glPushMatrix();
		glLoadMatrixf(&pState->m_matProjection._11);
		glMatrixMode(GL_MODELVIEW);
		glPushMatrix();
		glLoadMatrixf(&pState->m_matView._11);
		glDisable(GL_CULL_FACE);
		glDisable(GL_BLEND);
		glDisable(GL_TEXTURE_2D);
		glDisable(GL_LIGHTING);
		glEnable(GL_DEPTH_TEST);
		glDepthFunc(GL_LEQUAL);
		glDepthMask(GL_TRUE);
		glColor4f(m_r, m_g, m_b, 1.f);
		const float x = (float)p.x, y = (float)p.y, z = (float)p.z, h = m_fHalf;
		glBegin(GL_QUADS);
		glVertex3f(x - h, y - h, z);
		glVertex3f(x + h, y - h, z);
		glVertex3f(x + h, y + h, z);
		glVertex3f(x - h, y + h, z);
		glEnd();
		glPopMatrix();
		glMatrixMode(GL_PROJECTION);
		glPopMatrix();
		glPopAttrib();
		return 0;
	}
	int draws = 0;

private:
	float m_r, m_g, m_b, m_fHalf;
};

class MiniSceneGraphGLTest : public SceneAppFrameTest
{
protected:
	const char* TempDirName() const override { return "mini_scene_graph_gl"; }

	void SetUp() override
	{
		SceneAppFrameTest::SetUp();
		scene = GetHostedRootScene(CGlobals::GetScene());
		ASSERT_NE(scene, nullptr);
	}

	/** A graph of the order and size whose camera at (0, 0, -10) looks along +z at the origin. */
	CMiniSceneGraph* MakeGraph(const char* sName, int nOrder, int width, int height)
	{
		CMiniSceneGraph* g = scene->GetMiniSceneGraph(sName);
		g->SetRenderPipelineOrder(nOrder);
		g->SetRenderTargetSize(width, height);
		g->CameraSetLookAtPos(0.f, 0.f, 0.f);
		g->CameraSetEyePosByAngle(0.f, 0.f, 10.f);
		g->EnableCamera(true);
		return g;
	}

	/** RGBA bytes of the target's pixel at (x, y), GL rows (bottom row 0). */
	static std::vector<int> PixelAt(CRenderTarget* target, int x, int y)
	{
		std::vector<int> out(4, -1);
		ImageEntity* image = target->NewImage(false, Color(0u), x, y, 1, 1);
		if (image != nullptr)
		{
			if (image->data != nullptr)
				out.assign(image->data, image->data + 4);
			image->Release();
		}
		return out;
	}

	/** Marks the graph's texture as used by the frame's drawing, as a GUI showing it would. */
	static void UseTexture(CMiniSceneGraph* g)
	{
		ASSERT_NE(g->GetTexture(), nullptr);
		g->GetTexture()->GetTexture();
	}

	CSceneObject* scene = nullptr;
};
} // namespace

TEST_F(MiniSceneGraphGLTest, GraphOfOrderOneDrawsIntoItsTextureWhenUsedAndDirty)
{
	CMiniSceneGraph* g = MakeGraph("preview", 1, 64, 32);
	ASSERT_NE(g->GetTexture(), nullptr);
	EXPECT_EQ(g->GetCanvasTextureName(), "_miniscenegraph_preview");
	EXPECT_FLOAT_EQ(g->GetCamera()->GetAspectRatio(), 2.f);
	g->SetBackGroundColor(LinearColor(0.f, 0.f, 1.f, 1.f));
	// A red square behind a nearer green one that covers only its left half: near first under depth.
	ref_ptr<FlatSquare> red(new FlatSquare("red", 1.f, 0.f, 0.f, 1.f));
	g->AddChild(red.get());
	ref_ptr<FlatSquare> green(new FlatSquare("green", 0.f, 1.f, 0.f, 1.f));
	green->SetPosition(DVector3(-1.f, 0.0, -1.0));
	g->AddChild(green.get());

	// Dirty but its texture unused: not drawn.
	g->SetDirty(true);
	ASSERT_TRUE(RenderFrame());
	EXPECT_EQ(red->draws, 0);
	EXPECT_TRUE(g->IsDirty());

	UseTexture(g);
	ASSERT_TRUE(RenderFrame());
	EXPECT_EQ(red->draws, 1);
	EXPECT_FALSE(g->IsDirty());
	EXPECT_EQ(PixelAt(g, 0, 0), (std::vector<int>{0, 0, 255, 255}));
	EXPECT_EQ(PixelAt(g, 36, 16), (std::vector<int>{255, 0, 0, 255}));
	EXPECT_EQ(PixelAt(g, 30, 16), (std::vector<int>{0, 255, 0, 255}));

	// Not dirty: a used texture alone does not draw it again.
	UseTexture(g);
	ASSERT_TRUE(RenderFrame());
	EXPECT_EQ(red->draws, 1);
	// The objects reported to the graph; the root scene's state stayed without them.
	EXPECT_TRUE(scene->GetSceneState()->m_OpaqueMeshList.empty());
	EXPECT_EQ(&IScene::GetInstance(), scene);
}

TEST_F(MiniSceneGraphGLTest, FogClearsWithThePreviousFogColourAndRootFogReturns)
{
	CMiniSceneGraph* g = MakeGraph("fog", 1, 16, 16);
	g->EnableFog(true);
	g->SetFogDensity(0.5f);
	scene->EnableFog(false);
	g->EnableActiveRendering(true);
	UseTexture(g);
	ASSERT_TRUE(RenderFrame());
	// 0xFF00BFFF at half brightness, quantised to 8 bits, alpha 1.
	const std::vector<int> pixel = PixelAt(g, 8, 8);
	EXPECT_EQ(pixel[0], 0);
	EXPECT_NEAR(pixel[1], 95, 1);
	EXPECT_NEAR(pixel[2], 127, 1);
	EXPECT_EQ(pixel[3], 255);
	EffectManager* pManager = CGlobals::GetEffectManager();
	ASSERT_NE(pManager, nullptr);
	EXPECT_FALSE(pManager->IsFogEnabled());
}

TEST_F(MiniSceneGraphGLTest, GraphOfOrderFiftyOneDrawsOntoTheCurrentTarget)
{
	CMiniSceneGraph* g = MakeGraph("overlay", 51, 16, 16);
	EXPECT_EQ(g->GetTexture(), nullptr);
	ref_ptr<FlatSquare> red(new FlatSquare("red", 1.f, 0.f, 0.f, 1.f));
	g->AddChild(red.get());
	g->SetDirty(true);

	// A plain target stands for the frame of the overlay stage.
	ref_ptr<CRenderTarget> frame(new CRenderTarget());
	frame->SetIdentifier("frame");
	frame->SetRenderTargetSize(32, 32);
	frame->GetPrimaryAsset();
	IRenderDevice* device = CGlobals::GetRenderDevice();
	ASSERT_TRUE(device->BeginScene());
	ASSERT_TRUE(frame->Begin());
	frame->Clear(LinearColor(0.f, 0.f, 0.f, 1.f));
	scene->AdvanceScene(0.0, 1);
	EXPECT_EQ(red->draws, 0);
	EXPECT_EQ(scene->AdvanceScene(0.0, 51), 0);
	frame->End();
	device->EndScene();
	EXPECT_EQ(red->draws, 1);
	EXPECT_FALSE(g->IsDirty());
	// The square covers the middle; the rest keeps the frame's own colour (no clear by the graph).
	EXPECT_EQ(PixelAt(frame.get(), 16, 16), (std::vector<int>{255, 0, 0, 255}));
	EXPECT_EQ(PixelAt(frame.get(), 0, 0), (std::vector<int>{0, 0, 0, 255}));
	EXPECT_EQ(g->GetTexture(), nullptr);
}
