#include "assets/AssetLayer.h"

#include "KelmScriptBindings/KelmScriptingIO.h"
#include "app/IWorldAsset.h"
#include "assets/TextureEntity.h"
#include "assets/loader/AsyncLoader.h"
#include "assets/loader/FileAssetServices.h"
#include "assets/loader/UrlRequestSink.h"
#include "assets/manifest/AssetManifest.h"
#include "assets/model/KelmXEntity.h"
#include "assets/world/KelmWorldAsset.h"
#include "core/RenderParamProvider.h"

namespace KelmEngine
{
	namespace
	{
		bool DecodeScriptImage(const char* path, int* width, int* height, unsigned char** pixels, int* bytesPerPixel)
		{
			return TextureEntity::LoadImageOfFormat(path, nullptr, 0, width, height, pixels, bytesPerPixel, -1);
		}

		/** The world asset manager as the application holds it among its system
		 * modules. Made once the application's folders are set, it starts the
		 * loader (which opens "assets.log" and loads the asset manifest). */
		class CWorldAssetModule : public IWorldAsset
		{
		public:
			CWorldAssetModule()
			{
				CAsyncLoader& loader = CAsyncLoader::GetSingleton();
				loader.Start(2);
				IAsyncLoader::SetInstance(&loader);
				m_world = new CKelmWorldAsset();
				m_world->addref();
			}
			~CWorldAssetModule() override
			{
				m_world->Release();
				if (CAsyncLoader* loader = CAsyncLoader::GetSingletonIfExists())
					if (IAsyncLoader::GetInstance() == loader)
						IAsyncLoader::SetInstance(nullptr);
			}
			void Cleanup() override { m_world->Cleanup(); }
			void RenderFrameMove(float step) override { m_world->RenderFrameMove(step); }
			void FrameRendered() override { m_world->FrameRendered(); }
			void InitDeviceObjects() override { m_world->InitDeviceObjects(); }
			void RestoreDeviceObjects() override { m_world->RestoreDeviceObjects(); }
			void InvalidateDeviceObjects() override { m_world->InvalidateDeviceObjects(); }
			void DeleteDeviceObjects() override { m_world->DeleteDeviceObjects(); }
			void RendererRecreated() override { m_world->RendererRecreated(); }
			IAttributeFields* GetAttributeObject() override { return m_world; }
			bool HasTexture(const std::string& key) override { return m_world->GetTexture(key) != nullptr; }

		private:
			CKelmWorldAsset* m_world = nullptr;
		};

		IWorldAsset* MakeWorldAssetModule() { return new CWorldAssetModule(); }

		/** Texture parameters of parameter blocks load their textures through
		 * the world asset manager (none before it is made). */
		class CWorldAssetTextureParams : public ITextureParams
		{
		public:
			TextureEntity* LoadTexture(const std::string& sFileName) override
			{
				CKelmWorldAsset* world = CKelmWorldAsset::GetSingleton();
				return world ? world->LoadTexture("", sFileName, 1) : nullptr;
			}
			std::string GetTextureIdentifier(TextureEntity* pTexture) override
			{
				return pTexture ? pTexture->GetIdentifier() : std::string();
			}
		};

		CWorldAssetTextureParams& TextureParams()
		{
			static CWorldAssetTextureParams s_params;
			return s_params;
		}

		typedef AssetManager<KelmXEntity> KelmXAssetManager;

		/** The KelmX model kind of the world asset manager: its manager is
		* "KelmXManager", made on first use. */
		IAssetKindManager& KelmXKind()
		{
			static CAssetKindManagerOf<KelmXAssetManager> s_kind(KelmXAssetManager::GetInstance());
			return s_kind;
		}
	} // namespace

	void RegisterAssetLayer()
	{
		KelmScripting::KelmIO::SetImageFileDecoder(&DecodeScriptImage);
		// a loader, once made, loads the manifest before its threads ask it
		CAsyncLoader::SetManifest(&CAssetManifest::ForLoader());
		// the application makes the world asset manager among its system
		// modules, after its folders are set; that starts the loader
		IWorldAsset::SetFactory(&MakeWorldAssetModule);
		// scripts' URL requests and the runtime's downloads run on it
		RegisterUrlRequestSink();
		// the file object reads replaced names; scripts fill the replace map
		RegisterFileAssetServices();
		KelmXAssetManager::GetInstance().SetIdentifier("KelmXManager");
		CKelmWorldAsset::SetKindManager(AssetKindSlot::KelmX, &KelmXKind());
		ITextureParams::SetProvider(&TextureParams());
	}

	void ShutdownAssetLayer()
	{
		IWorldAsset::SetFactory(nullptr);
		ITextureParams::SetProvider(nullptr);
		CAsyncLoader::SetManifest(nullptr);
		UnregisterUrlRequestSink();
		UnregisterFileAssetServices();
		CKelmWorldAsset::SetKindManager(AssetKindSlot::KelmX, nullptr);
		KelmXAssetManager::GetInstance().Cleanup();
		if (CAsyncLoader* loader = CAsyncLoader::GetSingletonIfExists())
		{
			IAsyncLoader::SetInstance(nullptr);
			loader->Stop();
		}
	}
} // namespace KelmEngine
