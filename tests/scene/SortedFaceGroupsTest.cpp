/*
 * Tests a list of face group instances that is filled, sorted by order and distance from the eye
 * and then rendered, and FillVertices, which turns an instance into draw vertices with skinning
 * and texture bands. Instances point at their groups, so the groups must outlive the list. The
 * last test streams such vertices through a small buffer into a recording device to see how they
 * are cut into draws.
 */
#include "scene/SceneState.h"
#include "scene/effects/SortedFaceGroups.h"
#include "util/Logger.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace KelmEngine;

namespace
{
	Matrix4 Translation(float x, float y, float z)
	{
		Matrix4 m = Matrix4::IDENTITY;
		m.setTrans(Vector3(x, y, z));
		return m;
	}

	/** The application log, sent to a file of this test for its duration. */
	class LogFile
	{
	public:
		// The process id keeps test processes running side by side from sharing one file.
		LogFile() : m_path("/tmp/kelm_sorted_faces_log_" + std::to_string(getpid()) + ".txt")
		{
			std::remove(m_path.c_str());
			m_previous = CLogger::GetSingleton().GetLogFile();
			CLogger::GetSingleton().SetLogFile(m_path);
			// Text reads the file while the logger is still using it, so messages must reach it at
			// once.
			CLogger::GetSingleton().SetForceFlush(true);
		}
		~LogFile()
		{
			// The log is closed before its file is removed; the earlier file, if there was one, is
			// set again last.
			CLogger::GetSingleton().CloseLog();
			std::remove(m_path.c_str());
			if (!m_previous.empty())
				CLogger::GetSingleton().SetLogFile(m_previous);
		}
		std::string Text() const
		{
			std::ifstream in(m_path);
			std::stringstream ss;
			ss << in.rdbuf();
			return ss.str();
		}

	private:
		std::string m_path, m_previous;
	};
}

TEST(SortedFaceGroups, FarthestFirstWithinAnOrderHigherOrdersFirst)
{
	CFaceGroup plain, first;
	first.m_order = 1;
	const Matrix4 near = Translation(0.f, 0.f, 2.f), mid = Translation(0.f, 0.f, 5.f), far = Translation(0.f, 0.f, 9.f);
	CSortedFaceGroups groups;
	groups.AddFaceGroup(CFaceGroupInstance(&near, &plain));
	groups.AddFaceGroup(CFaceGroupInstance(&near, &first));
	groups.AddFaceGroup(CFaceGroupInstance(&far, &plain));
	groups.AddFaceGroup(CFaceGroupInstance(&mid, &plain));
	EXPECT_FALSE(groups.IsSorted());
	groups.Sort(Vector3(0.f, 0.f, 0.f));
	EXPECT_TRUE(groups.IsSorted());
	ASSERT_EQ(groups.GetCount(), 4u);
	EXPECT_EQ(groups.GetInstance(0).m_facegroup, &first) << "order 1 before every order-0 instance, though nearest";
	// Distances stay squared, which keeps their order without a square root. The groups have no
	// vertices yet, so their centre is the origin and the farthest instance gives 9 * 9 = 81.
	EXPECT_EQ(groups.GetInstance(1).m_fDist, 81.f);
	EXPECT_EQ(groups.GetInstance(2).m_fDist, 25.f);
	EXPECT_EQ(groups.GetInstance(3).m_fDist, 4.f);

	// the centre is transformed before measuring
	plain.m_vertices = {Vector3(0.f, 0.f, 10.f), Vector3(0.f, 0.f, 10.f), Vector3(0.f, 0.f, 10.f)};
	plain.UpdateCenterPos();
	// Centre 10 plus the far translation of 9 gives 19. The instances added earlier see the new
	// centre because they hold a pointer to the group.
	groups.Sort(Vector3(0.f, 0.f, 0.f));
	EXPECT_EQ(groups.GetInstance(1).m_fDist, 19.f * 19.f);

	groups.AddFaceGroup(CFaceGroupInstance(nullptr, &plain));
	EXPECT_FALSE(groups.IsSorted()) << "an instance added after sorting asks for a new sort";
	EXPECT_EQ(groups.GetInstance(4).m_transform, Matrix4::IDENTITY);
	groups.Clear();
	EXPECT_TRUE(groups.IsEmpty());
	EXPECT_FALSE(groups.IsSorted());
}

TEST(SortedFaceGroups, SkinningAndTextureBands)
{
	CFaceGroup g;
	g.m_bSkinned = true;
	g.m_nNumTriangles = 1;
	g.m_vertices = {Vector3(1.f, 0.f, 0.f), Vector3(0.f, 1.f, 0.f), Vector3(0.f, 0.f, 1.f)};
	g.m_normals = {Vector3(0.f, 1.f, 0.f), Vector3(0.f, 1.f, 0.f), Vector3(0.f, 1.f, 0.f)};
	g.m_UVs = {Vector2(0.f, 0.f), Vector2(1.f, 0.5f), Vector2(0.f, 1.f)};
	// vertex 0: bone 1 alone (second weight 0 ends the list though the third and fourth bytes are set)
	// vertex 1: half bone 1, half bone 2; vertex 2: bone 0 fully
	g.m_blendweights = {0x7F7F00FFu, 0x00008080u, 0x000000FFu};
	// Like the weights, the bone indices are packed four to a value, lowest byte first; a weight
	// byte of 0xFF counts as 1.
	g.m_blendindices = {0x02020201u, 0x00000201u, 0x00000000u};
	const Matrix4 bones[3] = {Matrix4::IDENTITY, Translation(10.f, 0.f, 0.f), Translation(0.f, 20.f, 0.f)};
	CFaceGroupInstance instance(nullptr, &g);
	instance.m_bones = bones;

	FaceGroupVertex out[3];
	CSortedFaceGroups::FillVertices(instance, 0, 3, out);
	EXPECT_EQ(out[0].p, Vector3(11.f, 0.f, 0.f));
	// 128 / 255 is a little over a half, and the weights are not scaled to sum to 1, so x is 5.02
	// and y is 0.502 * (1 + 21) = 11.04.
	const float half = 128.f / 255.f;
	EXPECT_NEAR(out[1].p.x, half * 10.f, 1e-5f);
	EXPECT_NEAR(out[1].p.y, half * 1.f + half * 21.f, 1e-4f);
	EXPECT_EQ(out[2].p, Vector3(0.f, 0.f, 1.f));
	EXPECT_EQ(out[1].n, Vector3(0.f, 1.f, 0.f)) << "normals are not skinned";

	// category 4: offset y 1 takes the top band, 0.75..1; offset 0 maps every v to 0
	g.m_bSkinned = false;
	g.m_fCategoryID = 4.f;
	instance.m_vUVOffset = Vector2(0.f, 1.f);
	CSortedFaceGroups::FillVertices(instance, 0, 3, out);
	EXPECT_EQ(out[0].uv.y, 0.75f);
	EXPECT_EQ(out[1].uv.y, 0.875f);
	EXPECT_EQ(out[2].uv.y, 1.f);
	EXPECT_EQ(out[1].uv.x, 1.f);
	EXPECT_EQ(out[0].p, Vector3(1.f, 0.f, 0.f));
	instance.m_vUVOffset = Vector2(0.f, 0.f);
	// Reading starts at vertex 1 but writing at out[0], so a chunk can go to the start of its own
	// memory.
	CSortedFaceGroups::FillVertices(instance, 1, 2, out);
	EXPECT_EQ(out[0].uv.y, 0.f);
	EXPECT_EQ(out[1].uv.y, 0.f);
	EXPECT_EQ(out[0].p, Vector3(0.f, 1.f, 0.f)) << "a chunk starts where the previous stopped";
}

TEST(SortedFaceGroups, RenderingUnsortedFacesLogsAndDrawsNothing)
{
	LogFile log;
	CSortedFaceGroups groups;
	groups.Render();
	EXPECT_EQ(log.Text().find("CSortedFaceGroups"), std::string::npos) << "an empty list logs nothing";
	CFaceGroup g;
	groups.AddFaceGroup(CFaceGroupInstance(nullptr, &g));
	groups.Render();
	EXPECT_NE(log.Text().find("calling CSortedFaceGroups::render without sorting it first. \n"), std::string::npos);

	// the scene state's list is emptied at each frame's start
	SceneState state;
	state.GetFaceGroups()->AddFaceGroup(CFaceGroupInstance(nullptr, &g));
	state.CleanupSceneState();
	EXPECT_TRUE(state.GetFaceGroups()->IsEmpty());
}

#include "assets/StreamWholeTriangles.h"
#include "tests/assets/NullRenderDevice.h"

namespace
{
	// Takes the place of a graphics device and keeps the triangle count of each draw and the x of
	// each vertex, which the streaming test uses as the vertex number.
	class RecordingDevice : public KelmTest::NullRenderDevice
	{
	public:
		bool DrawPrimitiveUP(EPrimitiveType type, uint32_t count, const void* data, uint32_t stride) override
		{
			EXPECT_EQ(type, PT_TRIANGLELIST);
			EXPECT_EQ(stride, 32u);
			triangles.push_back(count);
			const auto* v = static_cast<const FaceGroupVertex*>(data);
			for (uint32_t i = 0; i < count * 3; ++i)
				drawn.push_back(v[i].p.x);
			return true;
		}
		std::vector<uint32_t> triangles;
		std::vector<float> drawn;
	};
}

TEST(SortedFaceGroups, StreamingKeepsTrianglesWholeWhenTheBufferGrantsPartOfOne)
{
	// ten vertices of room: four triangles go as three, then one after the buffer wraps
	DynamicVertexBufferEntityOpenGL buffer(DVB_XYZ_TEX1_NORM, 32, 10);
	RecordingDevice device;
	CFaceGroup g;
	g.m_nNumTriangles = 4;
	for (int i = 0; i < 12; ++i)
		g.m_vertices.push_back(Vector3((float)i, 0.f, 0.f));
	CFaceGroupInstance instance(nullptr, &g);
	// Nine of the ten free vertices make three whole triangles; the tenth stays unused, and the
	// last three vertices are drawn after the wrap. The callback gets the first vertex and the
	// count of its chunk, so FillVertices continues where the chunk before ended.
	const uint32_t drawn = StreamWholeTriangles(buffer, device, 12, [&](uint8_t* p, uint32_t first, uint32_t count) {
		CSortedFaceGroups::FillVertices(instance, first, count, reinterpret_cast<FaceGroupVertex*>(p));
	});
	EXPECT_EQ(drawn, 12u);
	EXPECT_EQ(device.triangles, (std::vector<uint32_t>{3, 1}));
	ASSERT_EQ(device.drawn.size(), 12u);
	for (int i = 0; i < 12; ++i)
		EXPECT_EQ(device.drawn[i], (float)i) << "each corner in its own triangle";

	// room for less than a triangle: nothing is drawn and streaming stops
	DynamicVertexBufferEntityOpenGL tiny(DVB_XYZ_TEX1_NORM, 32, 2);
	RecordingDevice none;
	// Two vertices cannot hold a triangle however often the buffer wraps, so the call has to give
	// up and return 0 instead of retrying.
	EXPECT_EQ(StreamWholeTriangles(tiny, none, 6, [](uint8_t*, uint32_t, uint32_t) {}), 0u);
	EXPECT_TRUE(none.triangles.empty());
}
