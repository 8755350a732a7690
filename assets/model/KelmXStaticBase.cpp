/*
 * Keeps a static mesh's name, file bytes, texture slots and face groups for the drawable mesh
 * derived from it, and fronts the KelmX reader and writer. Bytes come either early through
 * SetMeshFileData or from the named file when Create runs, and both routes end in the derived
 * class's Create for a memory buffer. Destroy drops the textures, face groups and bytes, and the
 * destructor runs it too.
 */
#include "assets/model/KelmXStaticBase.h"

#include "assets/TextureEntity.h"
#include "assets/model/ModelRuntime.h"
#include "assets/world/KelmWorldAsset.h"
#include "core/AttributeClass.h"
#include "io/KelmFile.h"
#include "util/Logger.h"

#include <cstring>
#include <exception>

namespace KelmEngine
{
	CKelmXStaticBase::CKelmXStaticBase(const char* fileName)
	{
		if (fileName)
			m_fileName = fileName;
	}

	CKelmXStaticBase::~CKelmXStaticBase()
	{
		// The qualified call skips virtual dispatch: the derived part is already gone here, so a
		// derived class must release its own resources in its own destructor.
		CKelmXStaticBase::Destroy();
	}

	bool CKelmXStaticBase::SetReplaceableTexture(int slot, TextureEntity* texture)
	{
		if (slot < 0 || slot >= (int)m_replaceableTextures.size())
			return false;
		m_replaceableTextures[slot] = ref_ptr<TextureEntity>(texture);
		return true;
	}

	TextureEntity* CKelmXStaticBase::GetReplaceableTexture(int slot) const
	{
		return slot >= 0 && slot < (int)m_replaceableTextures.size() ? m_replaceableTextures[slot].get() : nullptr;
	}

	TextureEntity* CKelmXStaticBase::LoadTextureByPath(const std::string& path, uint32_t surfaceType)
	{
		std::string resolved = path;
		// A path holding either kind of slash passes through unchanged.
		if (path.find('/') == std::string::npos && path.find('\\') == std::string::npos)
			resolved = CKelmFile::GetAbsolutePath(path, CKelmFile::GetParentDirectoryFromPath(m_fileName, 0));
		CKelmWorldAsset* world = CKelmWorldAsset::GetSingleton();
		return world ? world->LoadTexture("", resolved, (int)surfaceType) : nullptr;
	}

	int32_t CKelmXStaticBase::Destroy()
	{
		// This also brings the slot count to zero, so SetReplaceableTexture refuses every slot
		// until a derived class sizes the list again.
		m_replaceableTextures.clear();
		ClearFaceGroups();
		DeleteMeshFileData();
		m_auxValue = 0;
		return 0;
	}

	int32_t CKelmXStaticBase::Create(IRenderDevice* device, const char* fileName, bool flag)
	{
		if (fileName)
			m_fileName = fileName;
		// CMeshProcessor fills these bytes on the I/O thread, so its main-thread Create need not
		// read the disk.
		if (m_fileData)
			return Create(device, m_fileData.get(), m_fileDataSize, flag);
		CKelmFile file(m_fileName.c_str());
		if (file.isEof() || file.getBuffer() == nullptr)
			return (int32_t)0x80000008;
		// The file object ends with this call, so the derived Create must not rely on the buffer
		// afterwards.
		return Create(device, file.getBuffer(), (int)file.getSize(), flag);
	}

	void CKelmXStaticBase::SetMeshFileData(char* bytes, int size)
	{
		// The reset frees the previous buffer; null bytes force the size to 0 whatever was passed.
		m_fileData.reset(bytes);
		m_fileDataSize = bytes ? size : 0;
	}

	void CKelmXStaticBase::DeleteMeshFileData()
	{
		m_fileData.reset();
		m_fileDataSize = 0;
	}

	KelmXRefObject* CKelmXStaticBase::GetXRefObjectsByIndex(int index)
	{
		// The pointer leads into the vector, so it holds only until the records are added to or
		// removed.
		return index >= 0 && index < (int)m_xrefRecords.size() ? &m_xrefRecords[index] : nullptr;
	}

	void CKelmXStaticBase::ClearFaceGroups()
	{
		// The list owns its groups through raw pointers, so they must be deleted before it is
		// cleared.
		for (CFaceGroup* group : m_faceGroups)
			delete group;
		m_faceGroups.clear();
	}

	int CKelmXStaticBase::GetFileTypeByFilename(const std::string& fileName)
	{
		// Lowering the extension first makes "Rock.FBX" give 1, while "rock.x" gives 0.
		return AssetNameToLower(CKelmFile::GetFileExtension(fileName)) == "fbx" ? 1 : 0;
	}

	std::shared_ptr<IKelmXRuntimeModel> CKelmXSerializer::LoadKelmXMesh(CKelmFile& file)
	{
		try
		{
			// The reader is told m_fileName, not the name of the open file, so call SetFilename
			// beforehand.
			return IKelmXModelReaders::GetInstance().ParseKelmXModel(file.getBuffer(), (size_t)file.getSize(), m_fileName);
		}
		catch (const std::exception& error)
		{
			CLogger::GetSingleton().WriteFormated("warn: LoadKelmXMesh error:%s\n", error.what());
		}
		catch (...)
		{
			CLogger::GetSingleton().WriteFormated("warn: LoadKelmXMesh filename:%s\n", m_fileName.c_str());
		}
		return nullptr;
	}

	bool CKelmXSerializer::ExportKelmXMesh(const std::string& fileName, IKelmXRuntimeModel* model)
	{
		return IKelmXModelReaders::GetInstance().ExportKelmXModel(fileName, model);
	}

	int CKelmXStaticBase::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		IAttributeFields::InstallFields(pClass, bOverride);
		pClass->AddField("TextureUsage", FieldType_String, nullptr, DumpTextureUsage_s, nullptr, nullptr, bOverride);
		pClass->AddField("PolyCount", FieldType_Int, nullptr, GetPolyCount_s, nullptr, nullptr, bOverride);
		pClass->AddField("PhysicsCount", FieldType_Int, nullptr, GetPhysicsCount_s, nullptr, nullptr, bOverride);
		return 0;
	}

	int CKelmXStaticBase::DumpTextureUsage_s(CKelmXStaticBase* c, const char** out)
	{
		// The text is kept in a member so that the pointer handed out outlives this call; the next
		// query replaces it.
		c->m_textureUsage = c->DumpTextureUsage();
		*out = c->m_textureUsage.c_str();
		return 0;
	}
	int CKelmXStaticBase::GetPolyCount_s(CKelmXStaticBase* c, int* out) { *out = c->GetPolyCount(); return 0; }
	int CKelmXStaticBase::GetPhysicsCount_s(CKelmXStaticBase* c, int* out) { *out = c->GetPhysicsCount(); return 0; }
}
