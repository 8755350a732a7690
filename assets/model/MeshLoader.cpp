/*
 * Loads a static mesh asset as a work item whose steps pass their results along in the processor's
 * members. Locking copies the asset's name and levels, CopyToResource resolves the file into
 * levels and reads their bytes, and UnLockDeviceObject builds the meshes and publishes levels,
 * box, technique and parameters. When a needed file is still to be downloaded, CopyToResource
 * returns pending and Destroy starts the download.
 */
#include "assets/model/MeshLoader.h"

#include "app/Globals.h"
#include "assets/loader/AsyncLoader.h"
#include "assets/model/KelmXStaticBase.h"
#include "assets/model/MeshXMLFile.h"
#include "assets/model/ModelLoadSupport.h"
#include "io/KelmFile.h"
#include "util/Logger.h"

#include <cstring>

namespace KelmEngine
{
	void IStaticMeshAsset::QueueMeshLoad(CAsyncLoader* loader)
	{
		CAsyncLoader& target = loader ? *loader : CAsyncLoader::GetSingleton();
		// Both halves hold a counted reference, so the asset outlives the queued item. The null
		// name makes the loader report the asset's own.
		target.AddWorkItem(new CMeshLoader(this, nullptr), new CMeshProcessor(this), nullptr, nullptr, 0);
	}

	CMeshLoader::CMeshLoader(IStaticMeshAsset* asset, const char* fileName) : m_asset(asset)
	{
		if (fileName)
			m_fileName = fileName;
	}

	const char* CMeshLoader::GetFileName()
	{
		if (!m_fileName.empty())
			return m_fileName.c_str();
		return m_asset ? m_asset->GetLocalFileName().c_str() : nullptr;
	}

	CMeshProcessor::CMeshProcessor(IStaticMeshAsset* asset, IRenderDevice* device) : m_asset(asset), m_device(device)
	{
		if (asset)
			m_localFileName = asset->GetLocalFileName();
	}

	CMeshProcessor::~CMeshProcessor()
	{
		CleanUp();
	}

	int32_t CMeshProcessor::LockDeviceObject()
	{
		if (!m_asset || !m_asset->Lock(0))
			return ASYNC_E_FAIL;
		// main thread: the I/O thread works on this copy of the asset's levels
		m_reloadLevels = m_asset->GetLodLevels();
		// Refreshes the copy made at construction, so Resolve uses the name as it stood at lock
		// time and need not read the asset.
		m_localFileName = m_asset->GetLocalFileName();
		return 0;
	}

	int32_t CMeshProcessor::Process(void* data, int size)
	{
		m_data = data;
		m_dataSize = size;
		return 0;
	}

	bool CMeshProcessor::CreateMeshLODLevel(float distance, const std::string& fileName)
	{
		// The new mesh has no bytes yet: CopyToResource supplies them and UnLockDeviceObject
		// builds from them.
		AddMeshLODLevel(m_lodLevels, distance, fileName, IKelmXModelRuntime::GetInstance().CreateStaticModel(fileName));
		return true;
	}

	CParameterBlock* CMeshProcessor::GetParamBlock(bool create)
	{
		if (!m_paramBlock && create)
			m_paramBlock = std::make_unique<CParameterBlock>();
		return m_paramBlock.get();
	}

	IRenderDevice* CMeshProcessor::GetRenderDevice()
	{
		return m_device ? m_device : CGlobals::GetRenderDevice();
	}

	int32_t CMeshProcessor::CleanUp()
	{
		m_lodLevels.clear();
		m_reloadLevels.clear();
		m_paramBlock.reset();
		return 0;
	}

	void CMeshProcessor::SetBox(const Vector3& minimum, const Vector3& maximum)
	{
		// Once set, this keeps UnLockDeviceObject from taking the box and technique out of the
		// first mesh's header.
		m_hasBox = true;
		m_boxMin = minimum;
		m_boxMax = maximum;
	}

	int32_t CMeshProcessor::Resolve()
	{
		std::string name = m_localFileName;
		// The folder is taken before the manifest can change the name, so bare level names stay
		// relative to the asset's own path.
		const std::string dir = CKelmFile::GetParentDirectoryFromPath(name, 0);
		if (!ResolveManifestFile(name, m_pendingEntry))
			return ASYNC_E_PENDING;
		// unlike model descriptions, only a lower-case "xml" marks a description here
		if (CKelmFile::GetFileExtension(m_localFileName) != "xml")
		{
			CreateMeshLODLevel(0.f, name);
			return 0;
		}
		CKelmMeshXMLFile description;
		if (!description.LoadFromFile(name, dir))
		{
			CLogger::GetSingleton().WriteFormated("failed loading mesh xml file: %s\n", name.c_str());
			return ASYNC_E_FAIL;
		}
		// With any type but 0 the file itself becomes the single level at distance 0, and its
		// entries go unused.
		if (description.descriptionType != 0)
		{
			CreateMeshLODLevel(0.f, name);
			return 0;
		}
		// All names are resolved before any level is made, so a pending download leaves no
		// half-built list.
		for (LodFileEntry& entry : description.levelEntries)
			if (!ResolveManifestFile(entry.fileName, m_pendingEntry))
				return ASYNC_E_PENDING;
		if (description.hasBoundingBox)
			SetBox(description.boxMin, description.boxMax);
		m_pendingTechnique = description.shaderIndex;
		if (!description.shaderParams.IsEmpty())
			*GetParamBlock(true) = description.shaderParams;
		for (const LodFileEntry& entry : description.levelEntries)
			CreateMeshLODLevel(entry.distance, entry.fileName);
		return 0;
	}

	int32_t CMeshProcessor::CopyToResource()
	{
		if (!m_asset)
			return ASYNC_E_FAIL;
		// Levels present at lock time mean a reload: their names are used as they are and only the
		// bytes are read again.
		if (m_reloadLevels.empty())
		{
			const int32_t hr = Resolve();
			if (hr < 0)
				return hr;
		}
		// On a reload the copied levels point at the asset's own meshes, so the bytes set below
		// are the ones UnLockDeviceObject finds.
		std::vector<MeshLOD>& levels = m_lodLevels.empty() ? m_reloadLevels : m_lodLevels;
		for (MeshLOD& level : levels)
		{
			if (!level.staticMesh)
				continue;
			CKelmFile file(level.fileName.c_str());
			if (file.isEof() || file.getBuffer() == nullptr)
			{
				CLogger::GetSingleton().WriteFormated("warning: failed to load mesh file %s\n", level.fileName.c_str());
				// One unreadable file does not fail the step; Create later finds no bytes and
				// tries the file under the mesh's own name.
				continue;
			}
			// the mesh owns its copy (the file's buffer may come from an archive)
			const size_t size = (size_t)file.getSize();
			char* bytes = new char[size + 1];
			std::memcpy(bytes, file.getBuffer(), size);
			// The extra zero ends the bytes for code reading them as a string and is not counted
			// in the size.
			bytes[size] = '\0';
			level.staticMesh->SetMeshFileData(bytes, (int)size);
		}
		return 0;
	}

	int32_t CMeshProcessor::UnLockDeviceObject()
	{
		if (!m_asset)
			return 0;
		IRenderDevice* device = GetRenderDevice();
		if (device == nullptr)
			return ASYNC_E_FAIL;
		// A block the asset already has wins over the one from the description.
		if (m_paramBlock && m_asset->GetParamBlock(false) == nullptr)
			m_asset->SetParamBlock(std::move(m_paramBlock));
		std::vector<MeshLOD>& assetLevels = m_asset->GetLodLevels();
		// Only an asset without levels takes the new ones; otherwise its own list stays and its
		// meshes are created again.
		if (!m_lodLevels.empty() && assetLevels.empty())
		{
			assetLevels.swap(m_lodLevels);
			m_lodLevels.clear();
		}
		const bool flag = m_asset->GetPrimaryTechniqueHandle() == 11;
		for (size_t i = 0; i < assetLevels.size(); ++i)
		{
			CKelmXStaticBase* mesh = assetLevels[i].staticMesh.get();
			if (mesh == nullptr)
				continue;
			// The null name keeps the mesh's own file name.
			mesh->Create(device, nullptr, flag);
			if (i == 0 && !m_hasBox)
			{
				const KelmXMeshHeader& header = mesh->GetMeshHeader(nullptr);
				if (header.valid)
				{
					SetBox(header.minimum, header.maximum);
					// The third flag wins: it gives 11, else the second flag gives 3, and neither
					// gives 2. This replaces a shader index from a description that had no box.
					m_pendingTechnique = header.thirdFlag ? 11 : (header.secondFlag ? 3 : 2);
				}
			}
			// Once the bytes are freed, a later Create reads the file again.
			mesh->DeleteMeshFileData();
		}
		// A technique already set on the asset (0 or above) is kept, and a pending value of 0 or
		// -1 is not applied.
		if (m_pendingTechnique > 0 && m_asset->GetPrimaryTechniqueHandle() < 0)
			m_asset->SetPrimaryTechniqueHandle(m_pendingTechnique);
		if (m_hasBox)
			m_asset->SetBoundingBox(m_boxMin, m_boxMax);
		m_asset->UnLock();
		m_asset->RestoreDeviceObjects();
		return 0;
	}

	int32_t CMeshProcessor::Destroy()
	{
		// An entry left here means Resolve stopped for a file that has yet to arrive.
		if (!m_pendingEntry || !m_asset)
		{
			CleanUp();
			return 0;
		}
		return StartAssetDownload(*m_asset, std::move(m_pendingEntry));
	}

	void CMeshProcessor::SetResourceError()
	{
		if (m_asset)
			m_asset->SetValid(false);
	}
}
