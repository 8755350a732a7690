#pragma once
// The texture work item: the loader half reads a texture's file on the I/O
// thread (or waits for its manifest download), the processor half uploads it
// on the main thread through the texture's LoadFromMemory.
#include "OpenGLWrapper/KelmImage.h"
#include "assets/loader/WorkItem.h"
#include "core/RefCounted.h"
#include "io/KelmFile.h"
#include "math/Color.h"

#include <memory>
#include <string>

namespace KelmEngine
{
class AssetFileEntry;
class IRenderDevice;
class TextureEntity;

/** What the requester asked of a texture load; both halves carry it. */
struct TextureLoadOptions
{
	void** textureOut = nullptr;
	PixelFormat format = PixelFormat::NONE;
	uint32_t mipLevels = 0xFFFFFFFFu; // all ones: not set
	Color colorKey = Color(0u);
	/** A frame of an animated texture: its slot and the serial of the frame
	 * array it was asked for (TextureEntity::StoreFrameTexture); -1 for none. */
	int frameIndex = -1;
	uint32_t frameSerial = 0;
};

/** Reads the texture's file, or the manifest's cache copy of it. A listed
 * file not downloaded yet answers ASYNC_E_PENDING; the final visit (Destroy)
 * then starts its download, and the texture queues itself again once it has
 * arrived. */
class CTextureLoader : public IDataLoader
{
public:
	CTextureLoader(TextureEntity* texture, const char* fileName);
	~CTextureLoader() override;

	const char* GetFileName() override;
	const char* GetKeyName() override;
	int32_t Decompress(void** data, int* size) override;
	int32_t Destroy() override;
	int32_t Load() override;

	void CleanUp();

	TextureLoadOptions m_options;

private:
	ref_ptr<TextureEntity> m_texture;
	std::string m_fileName;
	std::string m_localFileName; // the texture's own file name when the load was asked for
	CKelmFile m_file;
	std::shared_ptr<AssetFileEntry> m_pendingDownload;
};

/** Locks the texture and uploads the bytes on the main thread. */
class CTextureProcessor : public IDataProcessor
{
public:
	explicit CTextureProcessor(TextureEntity* texture);
	~CTextureProcessor() override;

	int32_t LockDeviceObject() override;
	int32_t UnLockDeviceObject() override;
	int32_t Destroy() override { return 0; }
	int32_t Process(void* data, int size) override;
	int32_t CopyToResource() override { return 0; }
	void SetResourceError() override;

	/** Its own device, or the engine's render device. */
	IRenderDevice* GetRenderDevice();

	IRenderDevice* m_device = nullptr;
	TextureLoadOptions m_options;

private:
	ref_ptr<TextureEntity> m_texture;
	void* m_data = nullptr;
	int32_t m_size = 0;
};
} // namespace KelmEngine
