#include "assets/AssetEntity.h"

#include "assets/loader/AsyncLoader.h"
#include "assets/loader/UrlRequest.h"
#include "core/AttributeClass.h"
#include "io/KelmFile.h"
#include "qel/net/QELNetCommon.h"
#include "util/MD5.h"

namespace KelmEngine
{
	namespace
	{
		std::string& AssetServerUrl()
		{
			static std::string s_url;
			return s_url;
		}
	}

	AssetEntity::AssetEntity() = default;

	AssetEntity::AssetEntity(const std::string& key) : m_key(key) {}

	AssetEntity::~AssetEntity() = default;

	int AssetEntity::Release()
	{
		int old = m_refcount--;
		if (old <= 1)
		{
			Cleanup();
			delete this;
		}
		return old - 1;
	}

	std::string GetCachePath(const char* fileName)
	{
		if (fileName == nullptr)
			return std::string();
		MD5 md5;
		md5.feed(fileName);
		md5.finalize();
		return "temp/cache/" + md5.hex(true);
	}

	namespace
	{
		/** The asset whose file an AutoSync download fetches. The asset must stay
		 * alive until the download ends: the managers keep their assets until
		 * clean-up, which stops the loader first. */
		class CAssetEntityUserData : public CUrlProcessorUserData
		{
		public:
			explicit CAssetEntityUserData(AssetEntity* asset) : m_asset(asset) {}
			AssetEntity* m_asset;
		};

		void AssetEntityLog(const std::string& text)
		{
			if (CAsyncLoader* loader = CAsyncLoader::GetSingletonIfExists())
				loader->log(text.c_str());
		}
	} // namespace

	uint32_t AssetEntity_Request_CallBack(int result, CUrlProcessor* processor, CUrlProcessorUserData* userData)
	{
		auto* data = dynamic_cast<CAssetEntityUserData*>(userData);
		if (data == nullptr || data->m_asset == nullptr || processor == nullptr)
			return 0;
		AssetEntity* asset = data->m_asset;
		const std::string url = QEL::QELRedactUrl(asset->GetRemoteAssetURL());
		const std::vector<char>& body = processor->GetData();
		if (result != 0 || processor->GetResponseCode() != 200 || body.empty())
		{
			AssetEntityLog("AssetFile ASync Failed http code!=200:" + url + "\n");
			return 0;
		}
		// the file layer writes beside the cache file and replaces it only with every byte
		// on the disk, so a broken write never counts as cached
		const std::string cachePath = asset->GetLocalFileName();
		CKelmFile file;
		bool saved = file.CreateNewFile(cachePath.c_str(), false);
		if (saved)
		{
			file.write(body.data(), (int)body.size());
			saved = file.close();
		}
		if (!saved)
		{
			AssetEntityLog("AssetFile ASync Failed cannot save to disk:" + url + "\n filename: " + cachePath + "\n");
			return 0;
		}
		AssetEntityLog("AssetFile ASync Completed:" + url + "\n");
		asset->SetState(AssetEntity::ASSET_STATE_LOCAL);
		return 0;
	}

	bool AssetEntity::AutoSync(bool bForceSync, bool bLazyLoad)
	{
		if (m_nState != ASSET_STATE_NORMAL)
			return false;
		m_nState = ASSET_STATE_SYNC_START;
		if (m_key.compare(0, 5, "http:") == 0 || m_key.compare(0, 4, "ftp:") == 0)
			m_nState = ASSET_STATE_REMOTE;
		else if (m_key.find(':') != std::string::npos)
			return false;
		const std::string cachePath = GetCachePath(m_key.c_str());
		const std::string url = GetRemoteAssetURL();
		SetLocalFileName(cachePath.c_str());
		if (!bForceSync && CKelmFile::DoesFileExist(cachePath.c_str(), false, false))
		{
			m_nState = ASSET_STATE_LOCAL;
			Refresh(cachePath.c_str(), bLazyLoad);
			return true;
		}
		CAsyncLoader* loader = CAsyncLoader::GetSingletonIfExists();
		if (loader == nullptr || loader->IsInterrupted())
			return false;
		AssetEntityLog("AssetFile ASync Started:" + QEL::QELRedactUrl(url) + "\n");
		auto* urlLoader = new CUrlLoader(url);
		auto* processor = new CUrlProcessor();
		processor->SetUrl(url.c_str());
		processor->SetCallBack(&AssetEntity_Request_CallBack, new CAssetEntityUserData(this), true);
		m_nState = ASSET_STATE_SYNCING;
		if (loader->AddWorkItem(urlLoader, processor, nullptr, nullptr, 2) < 0)
			m_nState = ASSET_STATE_NORMAL;
		return false;
	}

	void AssetEntity::Refresh(const char* sFilename, bool bLazyLoad)
	{
		if (sFilename && sFilename[0] != '\0')
			SetLocalFileName(sFilename);
		if (m_bIsInitialized)
		{
			InvalidateDeviceObjects();
			DeleteDeviceObjects();
		}
		if (!bLazyLoad && !m_bIsInitialized)
		{
			InitDeviceObjects();
			RestoreDeviceObjects();
		}
	}

	const std::string& AssetEntity::GetLocalFileName()
	{
		if (m_nState != ASSET_STATE_NORMAL || !m_sLocalFileName.empty())
			return m_sLocalFileName;
		return m_key;
	}

	void AssetEntity::SetLocalFileName(const char* sFileName)
	{
		if (sFileName)
			m_sLocalFileName = sFileName;
	}

	std::string AssetEntity::GetRemoteAssetURL()
	{
		if (m_nState == ASSET_STATE_REMOTE)
			return m_key;
		return AssetServerUrl() + m_key;
	}

	int AssetEntity::InitDeviceObjects()
	{
		m_bIsInitialized = true;
		return 0;
	}

	int AssetEntity::DeleteDeviceObjects()
	{
		m_bIsInitialized = false;
		return 0;
	}

	bool AssetEntity::Lock(int nMethod)
	{
		m_bIsLocked = true;
		return true;
	}

	void AssetEntity::UnLock()
	{
		m_bIsLocked = false;
	}

	const std::string& AssetEntity::GetAssetServerUrl()
	{
		return AssetServerUrl();
	}

	void AssetEntity::SetAssetServerUrl(const char* sURL)
	{
		if (sURL)
			AssetServerUrl() = sURL;
	}

	int AssetEntity::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		IAttributeFields::InstallFields(pClass, bOverride);
		pClass->AddField("LocalFileName", FieldType_String, SetLocalFileName_s, GetLocalFileName_s, nullptr, nullptr, bOverride);
		pClass->AddField("RemoteAssetURL", FieldType_String, nullptr, GetRemoteAssetURL_s, nullptr, nullptr, bOverride);
		pClass->AddField("IsValid", FieldType_Bool, nullptr, IsValid_s, nullptr, nullptr, bOverride);
		pClass->AddField("IsLoaded", FieldType_Bool, nullptr, IsLoaded_s, nullptr, nullptr, bOverride);
		pClass->AddField("IsLocked", FieldType_Bool, nullptr, IsLocked_s, nullptr, nullptr, bOverride);
		pClass->AddField("IsInitialized", FieldType_Bool, nullptr, IsInitialized_s, nullptr, nullptr, bOverride);
		pClass->AddField("State", FieldType_Int, SetState_s, GetState_s, nullptr, nullptr, bOverride);
		return 0;
	}

	int AssetEntity::SetLocalFileName_s(AssetEntity* cls, const char* p1) { cls->SetLocalFileName(p1); return 0; }
	int AssetEntity::GetLocalFileName_s(AssetEntity* cls, const char** p1) { *p1 = cls->GetLocalFileName().c_str(); return 0; }
	int AssetEntity::GetRemoteAssetURL_s(AssetEntity* cls, const char** p1)
	{
		// One result string shared by all calls (main thread), valid until the next call.
		static std::string s_result;
		s_result = cls->GetRemoteAssetURL();
		*p1 = s_result.c_str();
		return 0;
	}
	int AssetEntity::IsValid_s(AssetEntity* cls, bool* p1) { *p1 = cls->IsValid(); return 0; }
	int AssetEntity::IsLoaded_s(AssetEntity* cls, bool* p1) { *p1 = cls->IsLoaded(); return 0; }
	int AssetEntity::IsLocked_s(AssetEntity* cls, bool* p1) { *p1 = cls->IsLocked(); return 0; }
	int AssetEntity::IsInitialized_s(AssetEntity* cls, bool* p1) { *p1 = cls->IsInitialized(); return 0; }
	int AssetEntity::SetState_s(AssetEntity* cls, int p1) { cls->SetState(p1); return 0; }
	int AssetEntity::GetState_s(AssetEntity* cls, int* p1) { *p1 = cls->GetState(); return 0; }
}
