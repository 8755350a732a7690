// Models read on the asynchronous loader's threads name their textures and
// leave the texture manager alone; the textures are looked up on the main
// thread when the loader hands the model over. Reads on the main thread look
// them up at once.
#include "assets/loader/AsyncLoader.h"
#include "assets/model/KelmXEntity.h"
#include "assets/model/ModelRuntime.h"
#include "assets/TextureEntity.h"
#include "assets/world/KelmWorldAsset.h"
#include "character/KelmXModel.h"
#include "model/ModelFileReaders.h"
#include "model/xfile/XFileCharModelExporter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace KelmEngine;

namespace
{
	TextureAssetManager& Textures() { return TextureAssetManager::GetInstance(); }

	/** The registered X readers, watched: on which thread each read ran, how many
	* textures the texture manager held right after it, and whether the model still
	* waited for its textures. */
	class WatchedReaders : public IKelmXModelReaders
	{
	public:
		explicit WatchedReaders(IKelmXModelReaders& inner) : m_inner(inner) {}

		KelmXModelPtr ParseKelmXModel(const char* bytes, size_t size, const std::string& fileName) override
		{
			KelmXModelPtr model = m_inner.ParseKelmXModel(bytes, size, fileName);
			readThread = std::this_thread::get_id();
			texturesAfterRead = Textures().GetItems().size();
			const CKelmXModel* kelmx = dynamic_cast<CKelmXModel*>(model.get());
			pendingAfterRead = kelmx != nullptr && kelmx->HasPendingTextures();
			readDone = true;
			return model;
		}

		std::thread::id readThread;
		size_t texturesAfterRead = 0;
		bool pendingAfterRead = false;
		std::atomic<bool> readDone{false};

	private:
		IKelmXModelReaders& m_inner;
	};

	/** A plain X mesh: faces of materials 1, 1, 0, 0; material 1's texture names replaceable slot 2. */
	const char* const kPlainMesh = "xof 0303txt 0032\n"
								   "Mesh {\n 6;\n 0;0;0;, 1;0;0;, 0;1;0;, 1;1;0;, 2;0;0;, 2;1;0;;\n"
								   " 4;\n 3;0,1,2;, 3;1,3,2;, 3;1,4,3;, 3;4,5,3;;\n"
								   " MeshMaterialList { 2; 4; 1, 1, 0, 0;;\n"
								   "  Material { 1;1;1;1;; 1; 0;0;0;; 0;0;0;; TextureFilename { \"floor.png\"; } }\n"
								   "  Material { 1;1;1;1;; 1; 0;0;0;; 0;0;0;; TextureFilename { \"wall.png;2\"; } } }\n"
								   "}\n";

	class KelmXAsyncTextureTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			m_world = new CKelmWorldAsset();
			m_world->addref();
			Textures().Cleanup();
			m_dir = std::filesystem::temp_directory_path() / ("kelmx_async_texture_test_" + std::to_string(getpid()));
			std::filesystem::create_directories(m_dir);
			RegisterModelFileReaders();
			m_watch = std::make_unique<WatchedReaders>(IKelmXModelReaders::GetInstance());
			IKelmXModelReaders::SetInstance(m_watch.get());
			m_loader.Start(1);
		}
		void TearDown() override
		{
			m_loader.Stop();
			UnregisterModelFileReaders();
			Textures().Cleanup();
			std::filesystem::remove_all(m_dir);
			m_world->Release();
		}

		std::string Write(const std::string& name, const std::string& bytes)
		{
			const std::string path = (m_dir / name).string();
			std::ofstream(path, std::ios::binary) << bytes;
			return path;
		}

		/** A KelmX file whose two passes use a texture file and a texture embedded in the file. */
		std::string WriteTexturedKelmX(const std::string& name, const std::string& embeddedBytes)
		{
			CKelmXModel model;
			std::vector<ModelVertex> vertices(3);
			std::memset(static_cast<void*>(vertices.data()), 0, sizeof(ModelVertex) * vertices.size());
			vertices[1].pos = Vector3(1.f, 0.f, 0.f);
			vertices[2].pos = Vector3(0.f, 1.f, 0.f);
			model.initVertices(3, vertices.data());
			const uint16_t indices[6] = {0, 1, 2, 0, 2, 1};
			model.initIndices(6, indices);
			model.anims.resize(1);
			model.bones.resize(1);
			model.geosets.resize(1);
			model.geosets[0].vcount = 3;
			model.geosets[0].icount = 6;
			model.showGeosets = {true};
			for (uint32_t i = 0; i < 2; ++i)
			{
				ModelRenderPass pass;
				pass.SetStartIndex(3 * i);
				pass.indexCount = 3;
				pass.tex = i;
				pass.texanim = -1;
				pass.color = -1;
				pass.opacity = -1;
				model.passes.push_back(pass);
			}
			// made on this thread: both are looked up at once
			model.AddTextureFile("Texture/plain.png", TextureEntity::StaticTexture);
			std::unique_ptr<char[]> bytes(new char[embeddedBytes.size()]);
			std::memcpy(bytes.get(), embeddedBytes.data(), embeddedBytes.size());
			model.AddTextureFile("model/skin.png", TextureEntity::StaticTexture, std::move(bytes), (int)embeddedBytes.size());
			EXPECT_FALSE(model.HasPendingTextures());
			EXPECT_NE(model.GetTexture(0), nullptr);
			EXPECT_NE(model.GetTexture(1), nullptr);
			const std::string path = (m_dir / name).string();
			EXPECT_TRUE(XFileCharModelExporter::Export(path, &model));
			return path;
		}

		/** The asset of the file loaded through the loader's threads, this thread draining the
		* device steps like the frame loop. The hand-over step is queued only after the read
		* returned, so the watch reads the texture manager while no other thread uses it. */
		ref_ptr<KelmXEntity> LoadOnLoaderThreads(const std::string& path)
		{
			ref_ptr<KelmXEntity> asset(new KelmXEntity(path));
			asset->AssetEntity::InitDeviceObjects();
			asset->CreateModelFromFile_Async(&m_loader, nullptr, nullptr);
			const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
			while (!asset->IsLoaded() && asset->IsValid() && std::chrono::steady_clock::now() < until)
			{
				m_loader.ProcessDeviceWorkItems(100, false);
				std::this_thread::sleep_for(std::chrono::milliseconds(2));
			}
			EXPECT_TRUE(m_watch->readDone);
			return asset;
		}

		/** Every pass of the model ends with its texture, and nothing waits any more. */
		static void ExpectPassesTextured(CKelmXModel& model)
		{
			EXPECT_FALSE(model.HasPendingTextures());
			ASSERT_FALSE(model.passes.empty());
			for (const ModelRenderPass& pass : model.passes)
				EXPECT_NE(model.GetTexture((int)pass.tex), nullptr) << "slot " << pass.tex;
		}

		CKelmWorldAsset* m_world = nullptr;
		std::filesystem::path m_dir;
		std::unique_ptr<WatchedReaders> m_watch;
		CAsyncLoader m_loader;
	};
}

TEST_F(KelmXAsyncTextureTest, KelmXTexturesAreLookedUpWhenTheMainThreadTakesTheModel)
{
	std::string embedded(1000, '\0');
	for (size_t i = 0; i < embedded.size(); ++i)
		embedded[i] = (char)(i * 7);
	const std::string path = WriteTexturedKelmX("textured.x", embedded);
	Textures().Cleanup();
	ASSERT_TRUE(Textures().GetItems().empty());

	ref_ptr<KelmXEntity> asset = LoadOnLoaderThreads(path);
	EXPECT_NE(m_watch->readThread, std::this_thread::get_id());
	EXPECT_EQ(m_watch->texturesAfterRead, 0u) << "the reader on the loader's thread made texture assets";
	EXPECT_TRUE(m_watch->pendingAfterRead);

	ASSERT_TRUE(asset->IsLoaded());
	CKelmXModel* model = dynamic_cast<CKelmXModel*>(asset->GetModel(0));
	ASSERT_NE(model, nullptr);
	ExpectPassesTextured(*model);
	ASSERT_EQ(model->GetTextureCount(), 2);
	EXPECT_EQ(model->GetTexture(0), Textures().GetEntity("Texture/plain.png"));
	TextureEntity* skin = model->GetTexture(1);
	ASSERT_NE(skin, nullptr);
	EXPECT_NE(skin->GetKey().find("skin.png"), std::string::npos) << skin->GetKey();
	ASSERT_EQ(skin->GetRawDataSize(), (int)embedded.size());
	EXPECT_EQ(std::string(skin->GetRawData(), embedded.size()), embedded) << "the embedded image reaches its texture";
	EXPECT_EQ(Textures().GetItems().size(), 2u);
}

TEST_F(KelmXAsyncTextureTest, PlainMeshTexturesAndReplaceableDefaultsWaitForTheMainThread)
{
	const std::string path = Write("plain.x", kPlainMesh);
	ref_ptr<KelmXEntity> asset = LoadOnLoaderThreads(path);
	EXPECT_NE(m_watch->readThread, std::this_thread::get_id());
	EXPECT_EQ(m_watch->texturesAfterRead, 0u) << "the reader on the loader's thread made texture assets";
	EXPECT_TRUE(m_watch->pendingAfterRead);

	ASSERT_TRUE(asset->IsLoaded());
	CKelmXModel* model = dynamic_cast<CKelmXModel*>(asset->GetModel(0));
	ASSERT_NE(model, nullptr);
	ExpectPassesTextured(*model);
	ASSERT_EQ(model->GetTextureCount(), 2);
	EXPECT_EQ(model->GetTexture(0)->GetKey(), "wall.png");
	EXPECT_EQ(model->GetTexture(1)->GetKey(), "floor.png");
	EXPECT_EQ(model->specialTextures[0], 2);
	ASSERT_NE(model->GetReplaceableTexture(2), nullptr);
	EXPECT_EQ(model->GetReplaceableTexture(2)->GetKey(), "Texture/whitedot.png");
}

TEST_F(KelmXAsyncTextureTest, ReadsOnTheMainThreadLookTexturesUpAtOnce)
{
	const std::string path = Write("plain.x", kPlainMesh);
	ref_ptr<KelmXEntity> asset(new KelmXEntity(path));
	asset->AssetEntity::InitDeviceObjects();
	asset->CreateModelFromFile_Serial();
	EXPECT_EQ(m_watch->readThread, std::this_thread::get_id());
	EXPECT_FALSE(m_watch->pendingAfterRead) << "a read on the main thread leaves nothing for later";
	EXPECT_EQ(m_watch->texturesAfterRead, 3u) << "floor, wall and the replaceable default";
	CKelmXModel* model = dynamic_cast<CKelmXModel*>(asset->GetModel(0));
	ASSERT_NE(model, nullptr);
	ExpectPassesTextured(*model);
}
