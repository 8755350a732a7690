#pragma once
#include <string>

#include "assets/AssetEntity.h"
#include "assets/AssetManager.h"
#include "blockworld/core/BlockMaterialFile.h"
#include "core/ParameterBlock.h"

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

		int GetAttributeClassID() override { return 37; }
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
