/*
 * Runs mesh files and XML descriptions through CMeshLoader and CMeshProcessor and checks the
 * levels, box, parameters and technique that reach the asset. FixtureStaticRuntime makes the
 * loader's meshes FixtureStaticModel objects, which keep the bytes given to Create and can read
 * header flags from them. FakeStaticMeshAsset stores what the two work items hand over, so a test
 * can read it back directly. The last test drives the static mesh base class by itself, without
 * the loader.
 */
#include "assets/model/KelmXLoader.h"
#include "assets/model/KelmXStaticBase.h"
#include "assets/model/MeshLoader.h"
#include "tests/assets/ModelTestHelpers.h"
#include "tests/assets/NullRenderDevice.h"
#include "tests/util/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace KelmEngine;

namespace
{
	/** A static model whose file is text: "header=V,S,T" gives its header flags. */
	class FixtureStaticModel : public CKelmXStaticBase
	{
	public:
		explicit FixtureStaticModel(const std::string& fileName) : CKelmXStaticBase(fileName.c_str()) {}
		int GetPolyCount() override { return 0; }
		int GetPhysicsCount() override { return 0; }
		std::string DumpTextureUsage() override { return std::string(); }
		TextureEntity* GetDefaultReplaceableTexture(int) override { return nullptr; }
		int GetNextPhysicsGroupID(int) override { return -1; }
		int32_t Create(IRenderDevice*, char* bytes, int size, bool) override
		{
			// The explicit size keeps a terminating zero out of the copy, and tests compare this
			// string to learn which bytes reached the mesh.
			created = std::string(bytes, (size_t)size);
			int v = 0, s = 0, t = 0;
			// The header changes only when all three numbers are read. Plain content such as "near
			// bytes" leaves it at its defaults, and Create still reports success.
			if (std::sscanf(created.c_str(), "header=%d,%d,%d", &v, &s, &t) == 3)
			{
				m_meshHeader.valid = v != 0;
				m_meshHeader.secondFlag = s != 0;
				m_meshHeader.thirdFlag = t != 0;
				m_meshHeader.maximum = Vector3(1.f, 1.f, 1.f);
			}
			return 0;
		}
		int32_t Create(IRenderDevice*, XFileScene*) override { return 0; }
		int32_t InitDeviceObjects() override { return 0; }
		int32_t DeleteDeviceObjects() override { return 0; }
		void ComputeBoundingSphere(Vector3*, float*) override {}
		int32_t ComputeBoundingBox(Vector3*, Vector3*) override { return 0; }
		int32_t ClonePhysicsMesh(uint32_t*, Vector3**, uint32_t*, uint16_t**, const int*, int*) override { return 0; }
		int32_t Render(SceneState*, void*, bool, bool, float, CParameterBlock*) override { return 0; }
		int32_t RendererRecreated() override { return 0; }
		std::string created;
	};

	class FixtureStaticRuntime : public IKelmXModelRuntime
	{
	public:
		CKelmXStaticBase* CreateStaticModel(const std::string& fileName) override { return new FixtureStaticModel(fileName); }
	};

	/** The static mesh asset as a scene layer would give it. */
	class FakeStaticMeshAsset : public IStaticMeshAsset
	{
	public:
		using IStaticMeshAsset::IStaticMeshAsset;
		std::vector<MeshLOD>& GetLodLevels() override { return levels; }
		// The block is made on the first request with create set; until then callers get null. A
		// description with parameters can therefore be told from an asset that never received a
		// block.
		CParameterBlock* GetParamBlock(bool create) override
		{
			if (!params && create)
				params = std::make_unique<CParameterBlock>();
			return params.get();
		}
		void SetParamBlock(std::unique_ptr<CParameterBlock> block) override { params = std::move(block); }
		void SetBoundingBox(const Vector3& minimum, const Vector3& maximum) override
		{
			boxMin = minimum;
			boxMax = maximum;
		}
		int GetPrimaryTechniqueHandle() override { return technique; }
		void SetPrimaryTechniqueHandle(int handle) override { technique = handle; }

		std::vector<MeshLOD> levels;
		std::unique_ptr<CParameterBlock> params;
		Vector3 boxMin{0.f, 0.f, 0.f}, boxMax{0.f, 0.f, 0.f};
		// Starts at -1, so a case that expects -1 also passes when the load leaves the handle
		// untouched.
		int technique = -1;
	};

	class MeshLoaderTest : public ::testing::Test
	{
	protected:
		void SetUp() override { IKelmXModelRuntime::SetInstance(&m_runtime); }
		// The runtime is a member of the fixture, so the global pointer to it is cleared before
		// the member is destroyed.
		void TearDown() override { IKelmXModelRuntime::SetInstance(nullptr); }

		std::string Write(const std::string& name, const std::string& text)
		{
			std::ofstream(m_dir.file(name), std::ios::binary) << text;
			return m_dir.file(name);
		}
		ref_ptr<FakeStaticMeshAsset> Load(const std::string& fileName)
		{
			ref_ptr<FakeStaticMeshAsset> asset(new FakeStaticMeshAsset(fileName));
			CMeshLoader loader(asset.get(), nullptr);
			CMeshProcessor processor(asset.get(), &m_device);
			// Runs both work items on this thread, so the asset is complete when the call returns.
			// Loader and processor are locals: whatever a test needs later must already be in the
			// asset.
			RunWorkItemSerially(loader, processor);
			return asset;
		}
		static std::string Created(FakeStaticMeshAsset& asset, size_t level)
		{
			// The cast holds because the installed runtime creates no other type. A level that
			// does not exist makes at() throw, while a level without a mesh gives "no mesh".
			auto* mesh = static_cast<FixtureStaticModel*>(asset.levels.at(level).staticMesh.get());
			return mesh ? mesh->created : "no mesh";
		}

		FixtureStaticRuntime m_runtime;
		KelmTest::NullRenderDevice m_device;
		KelmTest::TempDir m_dir;
	};
}

TEST_F(MeshLoaderTest, DescriptionsGiveSortedLevelsBoxAndParameters)
{
	Write("near.x", "near bytes");
	Write("far.x", "far bytes");
	// The farther level is listed first to show the sorting: 50 and 20 become 400 for near.x, then
	// 2500 for far.x. The box names just two corners, minx and maxy.
	ref_ptr<FakeStaticMeshAsset> asset = Load(Write("house.xml",
		"<mesh><boundingbox minx='-1' maxy='4'/><shader><param name='glow' type='float'>0.5</param></shader>"
		"<submesh loddist='50' filename='far.x'/><submesh loddist='20' filename='near.x'/></mesh>"));
	ASSERT_EQ(2u, asset->levels.size());
	EXPECT_FLOAT_EQ(400.f, asset->levels[0].squaredDistance);
	EXPECT_FLOAT_EQ(2500.f, asset->levels[1].squaredDistance);
	EXPECT_EQ("near bytes", Created(*asset, 0));
	EXPECT_EQ("far bytes", Created(*asset, 1));
	EXPECT_EQ(nullptr, asset->levels[0].staticMesh->GetMeshFileData()) << "the bytes go once the mesh is made";
	// The description has a box and its shader has no index, which gives technique 3 without help
	// from the mesh header.
	EXPECT_EQ(3, asset->technique);
	EXPECT_FLOAT_EQ(-1.f, asset->boxMin.x);
	EXPECT_FLOAT_EQ(4.f, asset->boxMax.y);
	ASSERT_NE(nullptr, asset->params);
	EXPECT_NE(nullptr, asset->params->GetParameter("glow"));
	EXPECT_TRUE(asset->IsValid());
	// The lock on the asset must be gone once the serial run ends.
	EXPECT_FALSE(asset->IsLocked());
}

TEST_F(MeshLoaderTest, TechniqueComesFromTheDescriptionOrTheMeshHeader)
{
	struct Case
	{
		const char* name;
		const char* file;
		const char* content;
		int technique;
	};
	// Written once and shared by the three descriptions below. Taken by its header alone this mesh
	// gives 11, so other results show that the description decided.
	Write("flags_on_mesh.x", "header=1,0,1");
	// For a bare mesh a valid header gives 2, the second flag raises it to 3, and the third flag
	// gives 11 whether or not the second is set. An invalid header gives -1 even with both flags
	// on. A description with a box ignores the header: 3 without a shader index, -1 for index 0.
	const Case cases[] = {
		{"second flag", "a.x", "header=1,1,0", 3},
		{"no flags", "b.x", "header=1,0,0", 2},
		{"third flag", "c.x", "header=1,1,1", 11},
		{"invalid header", "d.x", "header=0,1,1", -1},
		{"box and index 0", "e.xml", "<mesh><boundingbox minx='1'/><shader index='0'/><submesh filename='flags_on_mesh.x'/></mesh>", -1},
		{"box wins over the header", "f.xml", "<mesh><boundingbox minx='1'/><submesh filename='flags_on_mesh.x'/></mesh>", 3},
		{"no box: the header decides", "g.xml", "<mesh><submesh filename='flags_on_mesh.x'/></mesh>", 11},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		ref_ptr<FakeStaticMeshAsset> asset = Load(Write(c.file, c.content));
		EXPECT_EQ(c.technique, asset->technique);
	}
}

TEST_F(MeshLoaderTest, OnlyLowerCaseXmlIsADescriptionAndOtherTypesAreOneLevel)
{
	// If the upper case name were taken as a description, the level would name x.x instead of the
	// file itself. KelmXEntity differs here: it reads PLAIN.XML as a description.
	const std::string upper = Write("MESH.XML", "<mesh><submesh filename='x.x'/></mesh>");
	ref_ptr<FakeStaticMeshAsset> asMesh = Load(upper);
	ASSERT_EQ(1u, asMesh->levels.size());
	EXPECT_EQ(upper, asMesh->levels[0].fileName);

	// Type 2 sends a lower case .xml down the same path: one level that names the description
	// file.
	const std::string typed = Write("typed.xml", "<mesh type='2'><submesh filename='x.x'/></mesh>");
	ref_ptr<FakeStaticMeshAsset> asItself = Load(typed);
	ASSERT_EQ(1u, asItself->levels.size());
	EXPECT_EQ(typed, asItself->levels[0].fileName);
}

TEST_F(MeshLoaderTest, AMissingLevelFileWarnsAndTheLoadSucceeds)
{
	Write("there.x", "header=1,1,0");
	KelmTest::LogWatch log;
	ref_ptr<FakeStaticMeshAsset> asset =
		Load(Write("partial.xml", "<mesh><submesh loddist='10' filename='there.x'/><submesh loddist='20' filename='gone.x'/></mesh>"));
	EXPECT_NE(std::string::npos, log.Text().find("warning: failed to load mesh file " + m_dir.file("gone.x")));
	EXPECT_TRUE(asset->IsValid());
	// The level of the missing file stays in the list, so level indices still match the
	// description.
	ASSERT_EQ(2u, asset->levels.size());
	EXPECT_EQ("header=1,1,0", Created(*asset, 0));

	KelmTest::LogWatch failed;
	// A description without levels is an error of the whole asset, unlike a level whose file is
	// missing.
	ref_ptr<FakeStaticMeshAsset> empty = Load(Write("empty.xml", "<mesh/>"));
	EXPECT_FALSE(empty->IsValid());
	EXPECT_NE(std::string::npos, failed.Text().find("failed loading mesh xml file: "));
}

TEST(KelmXStaticBase, FileKindsSlotsAndHeldBytes)
{
	struct Case
	{
		const char* name;
		int type;
	};
	// The extension is compared without regard to case. Names with another extension, or with
	// none, give type 0.
	const Case cases[] = {{"a/b.FBX", 1}, {"b.fbx", 1}, {"c.x", 0}, {"d.kelmx", 0}, {"noextension", 0}};
	for (const Case& c : cases)
		EXPECT_EQ(c.type, CKelmXStaticBase::GetFileTypeByFilename(c.name)) << c.name;

	ref_ptr<CKelmXStaticBase> mesh(new FixtureStaticModel("models/house.x"));
	EXPECT_FALSE(mesh->SetReplaceableTexture(0, nullptr)) << "a mesh without slots";
	EXPECT_EQ(nullptr, mesh->GetReplaceableTexture(0));
	EXPECT_EQ(nullptr, mesh->GetXRefObjectsByIndex(0));
	mesh->SetMeshFileData(new char[4]{'a', 'b', 'c', '\0'}, 3);
	// The second call replaces the bytes of the first. The sizes leave out the terminating zero,
	// and the test frees neither array, as both pass to the mesh.
	mesh->SetMeshFileData(new char[3]{'x', 'y', '\0'}, 2);
	EXPECT_EQ(2, mesh->GetMeshFileDataSize());
	EXPECT_EQ('x', mesh->GetMeshFileData()[0]);
	// held bytes are what Create reads, the file is not opened
	EXPECT_EQ(0, mesh->Create(nullptr, nullptr, false));
	EXPECT_EQ("xy", static_cast<FixtureStaticModel*>(mesh.get())->created);
	// Destroy drops the held bytes, so the next Create has to turn to models/house.x, which does
	// not exist, and returns an error code. The cast is needed because the literal does not fit a
	// signed 32-bit value.
	mesh->Destroy();
	EXPECT_EQ(0, mesh->GetMeshFileDataSize());
	EXPECT_EQ((int32_t)0x80000008, mesh->Create(nullptr, nullptr, false)) << "no bytes and no file";
}
