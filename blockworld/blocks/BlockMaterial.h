#pragma once
#include <string>

#include "assets/AssetEntity.h"
#include "assets/AssetManager.h"
#include "blockworld/core/BlockMaterialFile.h"
#include "core/ParameterBlock.h"
#include "math/Vector4.h"

namespace KelmEngine
{
	/** A surface that block faces and scene objects carry by id: base colour, metallic,
	* specular, roughness, emissive colour and texture, opacity, normal and diffuse textures
	* and the texture coordinate scale and offset, as one parameter block whose parameters
	* are also attribute fields. The asset key is the id in decimal digits. Main thread. */
	class CBlockMaterial : public AssetEntity
	{
	public:
		CBlockMaterial();
		explicit CBlockMaterial(const std::string& key);

		int GetAttributeClassID() override { return AttributeClassId::BlockMaterial; }
		const char* GetAttributeClassName() override { return "BlockMaterial"; }
		const char* GetAttributeClassDescription() override { return ""; }
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;
		int GetAssetType() override { return blockmaterial; }
		/** the block always exists */
		CParameterBlock* GetParamBlock(bool /*bCreateIfNotExist*/ = false) override { return &m_parameters; }
		int InitDeviceObjects() override { return 0; }
		int DeleteDeviceObjects() override { return 0; }

		/** the 14 parameters with their defaults */
		void InitParamBlock();

		// Attribute field accessors: each finds its parameter by name (made when missing) and
		// returns 0. Text getters hand out a text that stays valid until the same getter runs
		// again (MaterialName: the parameter's own text); float and four-float setters store
		// exactly the value's bytes, and getters read the bytes present (missing ones as 0).
		static int SetMaterialName_s(CBlockMaterial* c, const char* v);
		static int GetMaterialName_s(CBlockMaterial* c, const char** v);
		static int SetEmissive_s(CBlockMaterial* c, const char* v);
		static int GetEmissive_s(CBlockMaterial* c, const char** v);
		static int SetEmissiveFullPath_s(CBlockMaterial* c, const char* v);
		static int GetEmissiveFullPath_s(CBlockMaterial* c, const char** v);
		static int SetNormal_s(CBlockMaterial* c, const char* v);
		static int GetNormal_s(CBlockMaterial* c, const char** v);
		static int SetNormalFullPath_s(CBlockMaterial* c, const char* v);
		static int GetNormalFullPath_s(CBlockMaterial* c, const char** v);
		static int SetDiffuse_s(CBlockMaterial* c, const char* v);
		static int GetDiffuse_s(CBlockMaterial* c, const char** v);
		static int SetDiffuseFullPath_s(CBlockMaterial* c, const char* v);
		static int GetDiffuseFullPath_s(CBlockMaterial* c, const char** v);
		static int SetMetallic_s(CBlockMaterial* c, float v);
		static int GetMetallic_s(CBlockMaterial* c, float* v);
		static int SetSpecular_s(CBlockMaterial* c, float v);
		static int GetSpecular_s(CBlockMaterial* c, float* v);
		static int SetRoughness_s(CBlockMaterial* c, float v);
		static int GetRoughness_s(CBlockMaterial* c, float* v);
		static int SetOpacity_s(CBlockMaterial* c, float v);
		static int GetOpacity_s(CBlockMaterial* c, float* v);
		static int SetBaseColor_s(CBlockMaterial* c, Vector4 v);
		static int GetBaseColor_s(CBlockMaterial* c, Vector4* v);
		static int SetEmissiveColor_s(CBlockMaterial* c, Vector4 v);
		static int GetEmissiveColor_s(CBlockMaterial* c, Vector4* v);
		static int SetMaterialUV_s(CBlockMaterial* c, Vector4 v);
		static int GetMaterialUV_s(CBlockMaterial* c, Vector4* v);

	private:
		CParameterBlock m_parameters;
	};

	/** Creates, numbers and finds block materials; ids only grow until Cleanup. */
	class CBlockMaterialManager : public AssetManager<CBlockMaterial>
	{
	public:
		/** the material of the next id */
		CBlockMaterial* CreateBlockMaterial();
		/** id 0 or less: the next id; else the id, raising the next id to it */
		CBlockMaterial* CreateGetBlockMaterialByID(int id);
		CBlockMaterial* GetBlockMaterialByID(int id);
		void Cleanup() override;
		int GetNextId() const { return m_nextId; }

		/** the world's material file table: every material in it gets or makes its id and
		* takes its parameters */
		void ApplyMaterialTable(const BlockMaterialTable& table);
		/** every material's parameters into the table, by id */
		void FillMaterialTable(BlockMaterialTable& table);

		/** the manager registered as the world asset manager's block material kind, or null */
		static CBlockMaterialManager* GetRegistered();

	private:
		CBlockMaterial* CreateMaterialWithId(int id);
		int m_nextId = 0;
	};
}
