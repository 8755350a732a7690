#include "assets/model/KelmXLoader.h"

#include "app/Globals.h"
#include "assets/AssetManager.h"
#include "assets/manifest/AssetManifest.h"
#include "assets/model/KelmXStaticBase.h"
#include "assets/model/MeshXMLFile.h"
#include "assets/model/ModelLoadSupport.h"
#include "io/KelmFile.h"
#include "util/Logger.h"

#include <algorithm>
#include <exception>

namespace KelmEngine
{
	namespace
	{
		/** Face budgets of the levels generated from a block-max level: a model
		* with at least minFaces faces gets a coarser level at distance. */
		struct BMaxLevelRow
		{
			int minFaces;
			float distance;
		};
		const BMaxLevelRow kBMaxLevelRows[] = {{2000, 60.f}, {500, 90.f}, {100, 120.f}};

		std::string KelmXExtensionOf(const std::string& fileName)
		{
			return AssetNameToLower(CKelmFile::GetFileExtension(fileName));
		}
	}

	bool ResolveManifestFile(std::string& name, std::shared_ptr<AssetFileEntry>& pending)
	{
		AssetFileEntryPtr entry = CAssetManifest::GetSingleton().GetFile(name, true, false);
		if (!entry)
			return true;
		if (!entry->DoesFileExist())
		{
			pending = entry;
			return false;
		}
		name = entry->GetLocalFileName();
		return true;
	}

	CKelmXLoader::CKelmXLoader(KelmXEntity* asset, const char* fileName) : m_asset(asset)
	{
		if (fileName)
			m_fileName = fileName;
	}

	CKelmXLoader::~CKelmXLoader() = default;

	const char* CKelmXLoader::GetFileName()
	{
		if (!m_fileName.empty())
			return m_fileName.c_str();
		return m_asset ? m_asset->GetLocalFileName().c_str() : nullptr;
	}

	int32_t CKelmXLoader::Decompress(void** data, int* size)
	{
		return 0;
	}

	int32_t CKelmXLoader::Destroy()
	{
		return CleanUp();
	}

	int32_t CKelmXLoader::Load()
	{
		return m_asset ? 0 : ASYNC_E_FAIL;
	}

	int32_t CKelmXLoader::CleanUp()
	{
		m_asset = nullptr;
		return 0;
	}

	CKelmXProcessor::CKelmXProcessor(KelmXEntity* asset, IRenderDevice* device) : m_asset(asset), m_device(device)
	{
		if (asset)
		{
			m_mergeCoplanarFaces = asset->GetMergeCoplanerBlockFace();
			m_localFileName = asset->GetLocalFileName();
		}
	}

	CKelmXProcessor::~CKelmXProcessor()
	{
		CleanUp();
	}

	int32_t CKelmXProcessor::LockDeviceObject()
	{
		if (!m_asset || !m_asset->Lock(0))
			return ASYNC_E_FAIL;
		// main thread: what the I/O thread will work on is copied now
		m_reloadLevels = m_asset->GetLodLevels();
		m_reload = !m_reloadLevels.empty();
		m_reloadNames.clear();
		for (const MeshLOD& level : m_reloadLevels)
			m_reloadNames.push_back(level.fileName);
		m_mergeCoplanarFaces = m_asset->GetMergeCoplanerBlockFace();
		m_localFileName = m_asset->GetLocalFileName();
		return 0;
	}

	int32_t CKelmXProcessor::Process(void* data, int size)
	{
		m_data = data;
		m_dataSize = size;
		return 0;
	}

	bool CKelmXProcessor::CreateMeshLODLevel(float distance, const std::string& fileName)
	{
		AddMeshLODLevel(m_lodLevels, distance, fileName, nullptr);
		return true;
	}

	IRenderDevice* CKelmXProcessor::GetRenderDevice()
	{
		return m_device ? m_device : CGlobals::GetRenderDevice();
	}

	int32_t CKelmXProcessor::CleanUp()
	{
		m_lodLevels.clear();
		m_reloadLevels.clear();
		return 0;
	}

	int32_t CKelmXProcessor::ResolveLevels()
	{
		std::string name = m_localFileName;
		const std::string dir = CKelmFile::GetParentDirectoryFromPath(name, 0);
		if (!ResolveManifestFile(name, m_pendingEntry))
			return ASYNC_E_PENDING;
		if (KelmXExtensionOf(m_localFileName) != "xml")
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
		if (description.descriptionType != 0)
			return 0;
		for (LodFileEntry& entry : description.levelEntries)
			if (!ResolveManifestFile(entry.fileName, m_pendingEntry))
				return ASYNC_E_PENDING;
		for (const LodFileEntry& entry : description.levelEntries)
			CreateMeshLODLevel(entry.distance, entry.fileName);
		return 0;
	}

	int32_t CKelmXProcessor::CopyToResource()
	{
		if (!m_asset)
			return ASYNC_E_FAIL;
		m_copied = false;
		std::string kind;
		if (!m_reload)
		{
			const int32_t hr = ResolveLevels();
			if (hr < 0)
				return hr;
			kind = KelmXExtensionOf(m_localFileName);
			if (kind == "xml")
				kind.clear();
		}
		std::vector<MeshLOD>& levels = m_lodLevels.empty() ? m_reloadLevels : m_lodLevels;
		const int32_t hr = LoadLevels(levels, kind);
		m_copied = hr >= 0;
		return hr;
	}

	int32_t CKelmXProcessor::LoadLevels(std::vector<MeshLOD>& levels, const std::string& kindOfLoad)
	{
		try
		{
			for (size_t i = 0; i < levels.size(); ++i)
			{
				if (levels[i].model)
					continue;
				const std::string fileName = levels[i].fileName;
				CKelmFile file(fileName.c_str());
				if (file.isEof() || file.getBuffer() == nullptr)
				{
					if (!fileName.empty())
						CLogger::GetSingleton().WriteFormated("warning: KelmX model file not found %s\n", fileName.c_str());
					return ASYNC_E_FAIL;
				}
				const std::string kind = kindOfLoad.empty() ? KelmXExtensionOf(fileName) : kindOfLoad;
				size_t touched = i;
				KelmXModelPtr model;
				if (kind == "bmax")
					model = LoadBMaxLevel(levels, i, file.getBuffer(), (size_t)file.getSize(), &touched);
				else if (kind == "fbx" || kind == "gltf" || kind == "glb")
					model = IKelmXModelReaders::GetInstance().ParseImportedModel(file.getBuffer(), (size_t)file.getSize(), fileName, kind);
				else
				{
					CKelmXSerializer serializer;
					serializer.SetFilename(fileName);
					model = serializer.LoadKelmXMesh(file);
				}
				if (kind != "bmax")
					levels[i].model = model;
				IKelmXRuntimeModel* checked = levels[touched].model.get();
				if (checked == nullptr)
				{
					CLogger::GetSingleton().WriteFormated("warning: cannot load KelmX model file %s\n", fileName.c_str());
					return ASYNC_E_FAIL;
				}
				if (!checked->IsValid())
					return ASYNC_E_FAIL;
				m_pendingTechnique = checked->IsBmaxModel() ? 34 : 12;
				i = std::max(i, touched);
			}
		}
		catch (const std::exception&)
		{
			CLogger::GetSingleton().WriteFormated("warning: failed initialize KelmX model %s\n", m_localFileName.c_str());
			return ASYNC_E_FAIL;
		}
		return 0;
	}

	KelmXModelPtr CKelmXProcessor::LoadBMaxLevel(std::vector<MeshLOD>& levels, size_t index, const char* bytes, size_t size, size_t* lastTouched)
	{
		std::unique_ptr<IBMaxModelReader> reader = IKelmXModelReaders::GetInstance().CreateBMaxReader();
		if (!reader)
			return nullptr;
		reader->SetMergeCoplanerBlockFace(m_mergeCoplanarFaces);
		reader->Load(bytes, size);
		KelmXModelPtr model = reader->ParseKelmXModel();
		levels[index].model = model;
		*lastTouched = index;
		bool generate = true;
		if (index == 0 && levels.size() >= 2)
		{
			const bool allGenerated = std::all_of(levels.begin() + 1, levels.end(), [](const MeshLOD& l) { return l.fileName.empty(); });
			if (allGenerated)
				levels.resize(1);
			else
				generate = false;
		}
		if (!generate || !model)
			return model;
		KelmXModelPtr current = model;
		for (const BMaxLevelRow& row : kBMaxLevelRows)
		{
			if (!current)
				break;
			const int faces = current->GetPolyCount();
			if (faces < row.minFaces)
				continue;
			KelmXModelPtr coarser = reader->ParseKelmXModel(std::min(faces / 2 - 4, row.minFaces));
			if (!coarser)
				continue;
			if (levels.size() == 1)
				levels[0].squaredDistance = 900.f;
			MeshLOD level;
			level.squaredDistance = row.distance * row.distance;
			level.model = coarser;
			levels.push_back(std::move(level));
			*lastTouched = levels.size() - 1;
			current = coarser;
		}
		return model;
	}

	int32_t CKelmXProcessor::UnLockDeviceObject()
	{
		if (!m_asset)
			return 0;
		std::vector<MeshLOD>& assetLevels = m_asset->GetLodLevels();
		if (!m_lodLevels.empty() && assetLevels.empty())
		{
			assetLevels.swap(m_lodLevels);
			m_lodLevels.clear();
		}
		else if (m_reload && m_copied)
		{
			// the reload's models go in only when the levels are still the ones it read
			std::vector<std::string> names;
			for (const MeshLOD& level : assetLevels)
				names.push_back(level.fileName);
			if (names == m_reloadNames)
				assetLevels.swap(m_reloadLevels);
		}
		for (MeshLOD& level : assetLevels)
			if (level.model)
			{
				level.model->ResolvePendingTextures();
				level.model->InitDeviceObjects();
			}
		if (!assetLevels.empty() && m_asset->GetPrimaryTechniqueHandle() < 0)
			m_asset->SetPrimaryTechniqueHandle(m_pendingTechnique);
		m_asset->UnLock();
		return 0;
	}

	int32_t CKelmXProcessor::Destroy()
	{
		if (!m_pendingEntry || !m_asset)
			return 0;
		return StartAssetDownload(*m_asset, std::move(m_pendingEntry));
	}

	void CKelmXProcessor::SetResourceError()
	{
		if (m_asset)
			m_asset->SetValid(false);
	}

	void RunWorkItemSerially(IDataLoader& loader, IDataProcessor& processor)
	{
		void* data = nullptr;
		int size = 0;
		int32_t hr = loader.Load();
		if (hr >= 0)
			hr = loader.Decompress(&data, &size);
		if (hr >= 0)
			hr = processor.Process(data, size);
		if (hr >= 0)
		{
			hr = processor.LockDeviceObject();
			if (hr >= 0)
				hr = processor.CopyToResource();
			if (hr >= 0)
				hr = processor.UnLockDeviceObject();
		}
		if (hr < 0)
			processor.SetResourceError();
		processor.Destroy();
		loader.Destroy();
	}
}
