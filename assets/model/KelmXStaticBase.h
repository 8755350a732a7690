#pragma once

#include "core/IAttributeFields.h"
#include "assets/model/FaceGroup.h"
#include "core/RefCounted.h"
#include "math/Matrix4.h"
#include "math/Vector3.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace KelmEngine
{
	class CKelmFile;
	class CParameterBlock;
	class IKelmXRuntimeModel;
	class IRenderDevice;
	class SceneState;
	class TextureEntity;
	namespace XFile
	{
		struct Scene;
	}
	/** A scene read from an X file (frames, meshes, materials, references). */
	using XFileScene = XFile::Scene;

	/** The header of a static mesh file, filled by the concrete mesh when it loads. */
	struct KelmXMeshHeader
	{
		bool valid = false;
		bool secondFlag = true;
		bool thirdFlag = false;
		Vector3 minimum{0.f, 0.f, 0.f};
		Vector3 maximum{0.f, 0.f, 0.f};
	};

	/** One object that a static mesh file places inside itself: the file, its
	* kind (0 animated model, 1 static mesh, 2 script), the local transform
	* (row-vector convention), the origin and three integer and float parameters. */
	struct KelmXRefObject
	{
		std::string fileName;
		int32_t referenceType = 0;
		Matrix4 localTransform = Matrix4::IDENTITY;
		Vector3 origin{0.f, 0.f, 0.f};
		int32_t intParams[3] = {0, 0, 0};
		float floatParams[3] = {0.f, 0.f, 0.f};
	};

	/** The base of static (non-skinned) meshes: the mesh file's name and bytes,
	* its header, the replaceable texture slots, the reference records read from
	* the file and the translucent face groups. The skeletal runtime derives the
	* drawable mesh from it. Reference-counted; the bytes may be handed over off
	* the main thread, everything else is main-thread work. */
	class CKelmXStaticBase : public IAttributeFields
	{
	public:
		explicit CKelmXStaticBase(const char* fileName = nullptr);
		~CKelmXStaticBase() override;

		int InstallFields(CAttributeClass* pClass, bool bOverride) override;

		virtual int GetPolyCount() = 0;
		virtual int GetPhysicsCount() = 0;
		virtual std::string DumpTextureUsage() = 0;
		virtual TextureEntity* GetDefaultReplaceableTexture(int slot) = 0;
		/** The slot takes a reference to the texture; false outside the slots. */
		virtual bool SetReplaceableTexture(int slot, TextureEntity* texture);
		virtual int GetNextPhysicsGroupID(int groupId) = 0;
		/** A bare file name is looked up beside the mesh file. */
		virtual TextureEntity* LoadTextureByPath(const std::string& path, uint32_t surfaceType);
		virtual int32_t Create(IRenderDevice* device, char* bytes, int size, bool flag) = 0;
		virtual int32_t Create(IRenderDevice* device, XFileScene* scene) = 0;
		/** Back to an empty mesh that keeps its file name and header flags; 0. */
		virtual int32_t Destroy();
		virtual int32_t InitDeviceObjects() = 0;
		virtual int32_t DeleteDeviceObjects() = 0;
		virtual void ComputeBoundingSphere(Vector3* centre, float* radius) = 0;
		/** 0, or 0x80000008 when there is no box to compute. */
		virtual int32_t ComputeBoundingBox(Vector3* minimum, Vector3* maximum) = 0;
		/** The collision mesh: vertices and three 16-bit indices per triangle, both arrays
		* freed by the caller with array delete; group selects one physics group (null for
		* all), groupCount receives the number of groups. 0, or 0x80000008 for an empty mesh. */
		virtual int32_t ClonePhysicsMesh(uint32_t* vertexCount, Vector3** vertices, uint32_t* triangleCount, uint16_t** indices,
			const int* group = nullptr, int* groupCount = nullptr) = 0;
		virtual KelmXMeshHeader& GetMeshHeader(void* reader) { return m_meshHeader; }
		virtual bool GetMeshHeaderFromFile(CKelmFile* file, void* reader) { return false; }
		virtual int32_t GetAuxiliaryValue() { return 0; }
		virtual int32_t Render(SceneState* sceneState, void* effectFile, bool option1, bool option2, float value, CParameterBlock* params) = 0;
		virtual int32_t RendererRecreated() = 0;

		/** Uses the held bytes, else reads the file (0x80000008 when it cannot). */
		int32_t Create(IRenderDevice* device, const char* fileName, bool flag);
		int GetNumReplaceableTextures() const { return (int)m_replaceableTextures.size(); }
		TextureEntity* GetReplaceableTexture(int slot) const;
		/** Takes ownership of bytes allocated with new[]; frees any held before. */
		void SetMeshFileData(char* bytes, int size);
		void DeleteMeshFileData();
		const char* GetMeshFileData() const { return m_fileData.get(); }
		int GetMeshFileDataSize() const { return m_fileDataSize; }
		KelmXRefObject* GetXRefObjectsByIndex(int index);
		std::vector<KelmXRefObject>& GetXRefObjects() { return m_xrefRecords; }
		void ClearFaceGroups();
		const std::string& GetFileName() const { return m_fileName; }
		/** Sends face groups whose material alpha is below 1 to the sorted faces. */
		void SetTranslucentPass(bool enable) { m_translucentPass = enable; }
		bool IsTranslucentPass() const { return m_translucentPass; }

		/** 1 for an FBX file (any letter case), 0 otherwise. */
		static int GetFileTypeByFilename(const std::string& fileName);

		static int DumpTextureUsage_s(CKelmXStaticBase* c, const char** out);
		static int GetPolyCount_s(CKelmXStaticBase* c, int* out);
		static int GetPhysicsCount_s(CKelmXStaticBase* c, int* out);

	protected:
		std::string m_fileName;
		KelmXMeshHeader m_meshHeader;
		std::unique_ptr<char[]> m_fileData;
		int m_fileDataSize = 0;
		std::vector<KelmXRefObject> m_xrefRecords;
		std::vector<CFaceGroup*> m_faceGroups;
		int32_t m_auxValue = 0;
		bool m_translucentPass = true;
		std::vector<ref_ptr<TextureEntity>> m_replaceableTextures;
		std::string m_textureUsage;
	};

	/** The small front of the KelmX file reader and writer. */
	class CKelmXSerializer
	{
	public:
		const std::string& GetFilename() const { return m_fileName; }
		void SetFilename(const std::string& fileName) { m_fileName = fileName; }
		/** The model read from the open file, or null; reader errors are logged, never thrown. */
		std::shared_ptr<IKelmXRuntimeModel> LoadKelmXMesh(CKelmFile& file);
		static bool ExportKelmXMesh(const std::string& fileName, IKelmXRuntimeModel* model);

	private:
		std::string m_fileName;
	};
}
