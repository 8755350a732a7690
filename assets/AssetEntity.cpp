#include "assets/AssetEntity.h"

#include "core/AttributeClass.h"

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

	bool AssetEntity::AutoSync(bool bForceSync, bool bLazyLoad)
	{
		// Downloading on demand arrives with the asset server client; until then
		// every asset reads its local file.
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
