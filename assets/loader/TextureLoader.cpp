#include "assets/loader/TextureLoader.h"

#include "app/Globals.h"
#include "assets/TextureEntity.h"
#include "assets/manifest/AssetManifest.h"

namespace KelmEngine
{
namespace
{
/** What a texture waiting for its download keeps until the download ends.
 * It runs on the main thread and reads the texture through its liveness
 * token, so a texture released meanwhile is left alone. */
struct STextureCallBackData
{
	std::shared_ptr<TextureEntity*> texture;
	TextureLoadOptions options;
	std::string fileName;

	void operator()(int result, IAssetFileEntry*) const
	{
		TextureEntity* entity = texture ? *texture : nullptr;
		if (result != 0 || entity == nullptr)
			return;
		entity->SetState(AssetEntity::ASSET_STATE_NORMAL);
		entity->SetValid(true);
		entity->LoadTextureAsync(nullptr, nullptr, fileName.empty() ? nullptr : fileName.c_str(), options);
	}
};
} // namespace

CTextureLoader::CTextureLoader(TextureEntity* texture, const char* fileName) : m_texture(texture)
{
	if (fileName)
		m_fileName = fileName;
	// the loader's thread reads this copy: the texture's own name changes on the main thread
	// (Refresh) while a load is queued
	if (texture)
		m_localFileName = texture->GetLocalFileName();
}

CTextureLoader::~CTextureLoader() = default;

const char* CTextureLoader::GetFileName()
{
	if (!m_fileName.empty())
		return m_fileName.c_str();
	return m_texture ? m_localFileName.c_str() : nullptr;
}

const char* CTextureLoader::GetKeyName() { return m_texture ? m_texture->GetKey().c_str() : nullptr; }

int32_t CTextureLoader::Load()
{
	if (!m_texture)
		return ASYNC_E_FAIL;
	const std::string name = m_fileName.empty() ? m_localFileName : m_fileName;
	std::string path = name;
	if (AssetFileEntryPtr entry = CAssetManifest::GetSingleton().GetFile(name, true, false))
	{
		if (!entry->DoesFileExist())
		{
			m_pendingDownload = entry;
			return ASYNC_E_PENDING;
		}
		path = entry->GetLocalFileName();
	}
	if (m_file.OpenFile(path.c_str(), true, nullptr, true, 7))
		return 0;
	if (m_texture->GetSurfaceType() == TextureEntity::TextureSequence && name != m_localFileName)
		return ASYNC_E_FAIL;
	m_texture->SetState(AssetEntity::ASSET_STATE_FAILED_TO_LOAD);
	return ASYNC_E_FAIL;
}

int32_t CTextureLoader::Decompress(void** data, int* size)
{
	*data = nullptr;
	*size = 0;
	if (!m_file.isEof() && m_file.Decompress())
	{
		*data = m_file.getBuffer();
		*size = (int)m_file.getSize();
	}
	return 0;
}

void CTextureLoader::CleanUp() { m_file.close(); }

int32_t CTextureLoader::Destroy()
{
	if (!m_pendingDownload)
	{
		CleanUp();
		return 0;
	}
	m_texture->SetState(AssetEntity::ASSET_STATE_SYNCING);
	STextureCallBackData done{m_texture->GetLivenessToken(), m_options, m_fileName};
	AssetFileEntryPtr entry = std::move(m_pendingDownload);
	return entry->SyncFile_Async(IAssetFileEntry::SyncCallback(done)) ? 0 : ASYNC_E_FAIL;
}

CTextureProcessor::CTextureProcessor(TextureEntity* texture) : m_texture(texture) {}

CTextureProcessor::~CTextureProcessor() = default;

IRenderDevice* CTextureProcessor::GetRenderDevice() { return m_device ? m_device : CGlobals::GetRenderDevice(); }

int32_t CTextureProcessor::Process(void* data, int size)
{
	m_data = data;
	m_size = size;
	return 0;
}

int32_t CTextureProcessor::LockDeviceObject()
{
	if (!m_texture)
		return ASYNC_E_FAIL;
	m_texture->Lock(0);
	return 0;
}

int32_t CTextureProcessor::UnLockDeviceObject()
{
	if (!m_texture)
		return 0;
	// the lock taken in LockDeviceObject ends here whatever the upload gives: a texture left
	// locked would never load again
	int32_t result = 0;
	if (m_data != nullptr && m_size > 0)
	{
		if (GetRenderDevice() != nullptr)
			m_texture->LoadFromMemoryAs(static_cast<const char*>(m_data), m_size, m_options);
		else
			result = ASYNC_E_FAIL;
	}
	m_texture->UnLock();
	return result;
}

void CTextureProcessor::SetResourceError()
{
	if (m_texture)
		m_texture->SetValid(false);
}
} // namespace KelmEngine
