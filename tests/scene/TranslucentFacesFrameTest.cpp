// The scene's sorted translucent faces on llvmpipe: two half-transparent
// quads of a model, one behind the other over the centre of the frame, blend
// the near one over the far one whichever was added first.
#include "SceneAppFrameFixture.h"
#include "OpenGLWrapper/GLTexture2D.h"
#include "app/Globals.h"
#include "app/IRenderDevice.h"
#include "assets/TextureEntity.h"
#include "assets/model/FaceGroup.h"
#include "math/Math.h"
#include "math/MatrixFunctions.h"
#include "renderer/EffectManager.h"
#include "scene/effects/SortedFaceGroups.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace KelmEngine;

namespace
{
constexpr int kWidth = 640, kHeight = 360;

/** A texture of one colour and alpha, already on the device. */
class SolidTexture : public TextureEntity
{
public:
	SolidTexture(uint8_t r, uint8_t g, uint8_t b, uint8_t a) : TextureEntity("solid"), m_info(4, 4)
	{
		std::vector<uint8_t> rgba;
		for (int i = 0; i < 16; ++i)
			rgba.insert(rgba.end(), {r, g, b, a});
		m_texture = new GLTexture2D();
		m_texture->initWithData(rgba.data(), (int64_t)rgba.size(), PixelFormat::RGBA8888, 4, 4, Size(4.f, 4.f));
	}
	~SolidTexture() override { m_texture->Release(); }
	GLTexture2D* GetTexture() override { return m_texture; }
	const TextureInfo* GetTextureInfo() override { return &m_info; }

private:
	GLTexture2D* m_texture;
	TextureInfo m_info;
};

/** A blended quad facing the camera at depth z, 4 units wide, in its texture's colour. */
void MakeQuad(CFaceGroup& g, float z, TextureEntity* texture)
{
	const Vector3 corners[6] = {Vector3(-2.f, -2.f, z), Vector3(-2.f, 2.f, z), Vector3(2.f, 2.f, z), Vector3(-2.f, -2.f, z), Vector3(2.f, 2.f, z),
		Vector3(2.f, -2.f, z)};
	for (const Vector3& c : corners)
	{
		g.m_vertices.push_back(c);
		g.m_normals.push_back(Vector3(0.f, 0.f, -1.f));
		g.m_UVs.push_back(Vector2(0.5f, 0.5f));
	}
	g.m_nNumTriangles = 2;
	g.m_alphaBlending = true;
	g.m_disableZWrite = true;
	g.m_pTexture = texture;
	g.m_material.Diffuse = LinearColor(1.f, 1.f, 1.f, 1.f);
	g.m_material.Ambient = LinearColor(1.f, 1.f, 1.f, 1.f);
	g.UpdateCenterPos();
}

class TranslucentFacesFrameTest : public SceneAppFrameTest
{
protected:
	const char* TempDirName() const override { return "translucent_faces_frame"; }
};
} // namespace

TEST_F(TranslucentFacesFrameTest, NearFacesBlendOverFarOnesWhicheverWasAddedFirst)
{
	ref_ptr<SolidTexture> red(new SolidTexture(255, 0, 0, 128));
	ref_ptr<SolidTexture> blue(new SolidTexture(0, 0, 255, 128));
	CFaceGroup nearQuad, farQuad;
	MakeQuad(nearQuad, 5.f, red.get());
	MakeQuad(farQuad, 10.f, blue.get());
	EffectManager* manager = CGlobals::GetEffectManager();
	ASSERT_NE(manager, nullptr);

	std::vector<std::vector<int>> seen;
	for (bool nearFirst : {true, false})
	{
		SCOPED_TRACE(nearFirst ? "near added first" : "far added first");
		Matrix4 proj;
		KelmMatrixPerspectiveFovLH(&proj, Math::PI / 3, (float)kWidth / kHeight, 0.5f, 100.f);
		CGlobals::GetWorldMatrixStack().assign(1, Matrix4::IDENTITY);
		CGlobals::GetViewMatrixStack().assign(1, Matrix4::IDENTITY);
		CGlobals::GetProjectionMatrixStack().assign(1, proj);
		glBindFramebuffer(GL_FRAMEBUFFER, 0);
		CGlobals::GetRenderDevice()->SetViewport(KelmViewport{0, 0, (uint32_t)kWidth, (uint32_t)kHeight, 0.f, 1.f});
		glDepthMask(GL_TRUE);
		glClearColor(0.f, 0.f, 0.f, 1.f);
		glClearDepth(1.0);
		glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

		CSortedFaceGroups faces;
		faces.AddFaceGroup(CFaceGroupInstance(&Matrix4::IDENTITY, nearFirst ? &nearQuad : &farQuad));
		faces.AddFaceGroup(CFaceGroupInstance(&Matrix4::IDENTITY, nearFirst ? &farQuad : &nearQuad));
		faces.Sort(Vector3(0.f, 0.f, 0.f));
		EXPECT_EQ(faces.GetInstance(0).m_facegroup, &farQuad) << "far first";
		ASSERT_TRUE(manager->BeginEffect(TECH_STATIC_MESH));
		faces.Render();
		manager->EndEffect();
		glFinish();
		unsigned char rgba[4] = {0, 0, 0, 0};
		glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
		seen.push_back({rgba[0], rgba[1], rgba[2]});
		// blue at half over black, then red at half over that: red twice blue (the scene's
		// light and fog scale both alike); far over near would leave blue twice red
		const float r = rgba[0], b = rgba[2];
		EXPECT_GT(r, 20.f) << (int)rgba[0] << "," << (int)rgba[1] << "," << (int)rgba[2];
		EXPECT_NEAR(rgba[1], 0, 4);
		EXPECT_NEAR(r / std::max(b, 1.f), 2.f, 0.35f) << (int)rgba[0] << "," << (int)rgba[1] << "," << (int)rgba[2];
	}
	EXPECT_EQ(seen[0], seen[1]);
}
