#include "blockworld/blocks/BlockMaterial.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "assets/world/KelmWorldAsset.h"
#include "core/AttributeClass.h"
#include "math/Vector4.h"

namespace KelmEngine
{
	namespace
	{
		struct MaterialParameterDefault
		{
			const char* name;
			int type;
			const char* value;
		};
		const MaterialParameterDefault kMaterialParameters[14] = {
			{ "MaterialName", CParameter::PARAM_STRING, "" },
			{ "BaseColor", CParameter::PARAM_VECTOR4, "1.0, 1.0, 1.0, 1.0" },
			{ "Metallic", CParameter::PARAM_FLOAT, "0.0" },
			{ "Specular", CParameter::PARAM_FLOAT, "0.2" },
			{ "Roughness", CParameter::PARAM_FLOAT, "0.0" },
			{ "EmissiveColor", CParameter::PARAM_VECTOR4, "0.0, 0.0, 0.0, 0.0" },
			{ "Emissive", CParameter::PARAM_STRING, "" },
			{ "EmissiveFullPath", CParameter::PARAM_STRING, "" },
			{ "Opacity", CParameter::PARAM_FLOAT, "1.0" },
			{ "Normal", CParameter::PARAM_STRING, "" },
			{ "NormalFullPath", CParameter::PARAM_STRING, "" },
			{ "Diffuse", CParameter::PARAM_STRING, "" },
			{ "DiffuseFullPath", CParameter::PARAM_STRING, "" },
			{ "MaterialUV", CParameter::PARAM_VECTOR4, "1.0, 1.0, 0.0, 0.0" },
		};

		CParameter& MaterialParameter(CBlockMaterial* m, const char* name)
		{
			return *m->GetParamBlock()->CreateGetParameter(name);
		}

		/** the first size value bytes, missing ones as 0 */
		void ReadValueBytes(const CParameter& p, void* out, size_t size)
		{
			std::memset(out, 0, size);
			if (p.GetRawData())
				std::memcpy(out, p.GetRawData(), std::min<size_t>(size, p.GetRawDataLength()));
		}

		int SetMaterialText(CBlockMaterial* c, const char* name, const char* v)
		{
			MaterialParameter(c, name).SetValueByString(v ? v : "", CParameter::PARAM_STRING);
			return 0;
		}

		/** the parameter's value as text, kept in the getter's own string */
		int GetMaterialText(CBlockMaterial* c, const char* name, std::string& kept, const char** v)
		{
			kept = MaterialParameter(c, name).GetValueByString();
			*v = kept.c_str();
			return 0;
		}

		template <typename T>
		int SetMaterialValue(CBlockMaterial* c, const char* name, CParameter::PARAMETER_TYPE type, const T& v)
		{
			MaterialParameter(c, name).SetRawValue(type, &v, sizeof(v));
			return 0;
		}

		template <typename T>
		int GetMaterialValue(CBlockMaterial* c, const char* name, T* v)
		{
			ReadValueBytes(MaterialParameter(c, name), v, sizeof(T));
			return 0;
		}
	}

	CBlockMaterial::CBlockMaterial()
	{
		InitParamBlock();
	}

	CBlockMaterial::CBlockMaterial(const std::string& key) : AssetEntity(key)
	{
		InitParamBlock();
	}

	void CBlockMaterial::InitParamBlock()
	{
		for (const MaterialParameterDefault& d : kMaterialParameters)
			m_parameters.CreateGetParameter(d.name)->SetValueByString(d.value, d.type);
	}

	int CBlockMaterial::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		AssetEntity::InstallFields(pClass, bOverride);
		typedef CBlockMaterial M;
		pClass->AddField("MaterialName", FieldType_String, &M::SetMaterialName_s, &M::GetMaterialName_s, nullptr, nullptr, bOverride);
		pClass->AddField("BaseColor", FieldType_Vector4, &M::SetBaseColor_s, &M::GetBaseColor_s, nullptr, nullptr, bOverride);
		pClass->AddField("Metallic", FieldType_Float, &M::SetMetallic_s, &M::GetMetallic_s, nullptr, nullptr, bOverride);
		pClass->AddField("Specular", FieldType_Float, &M::SetSpecular_s, &M::GetSpecular_s, nullptr, nullptr, bOverride);
		pClass->AddField("Roughness", FieldType_Float, &M::SetRoughness_s, &M::GetRoughness_s, nullptr, nullptr, bOverride);
		pClass->AddField("EmissiveColor", FieldType_Vector4, &M::SetEmissiveColor_s, &M::GetEmissiveColor_s, nullptr, nullptr, bOverride);
		pClass->AddField("Emissive", FieldType_String, &M::SetEmissive_s, &M::GetEmissive_s, nullptr, nullptr, bOverride);
		pClass->AddField("EmissiveFullPath", FieldType_String, &M::SetEmissiveFullPath_s, &M::GetEmissiveFullPath_s, nullptr, nullptr, bOverride);
		pClass->AddField("Opacity", FieldType_Float, &M::SetOpacity_s, &M::GetOpacity_s, nullptr, nullptr, bOverride);
		pClass->AddField("Normal", FieldType_String, &M::SetNormal_s, &M::GetNormal_s, nullptr, nullptr, bOverride);
		pClass->AddField("NormalFullPath", FieldType_String, &M::SetNormalFullPath_s, &M::GetNormalFullPath_s, nullptr, nullptr, bOverride);
		pClass->AddField("Diffuse", FieldType_String, &M::SetDiffuse_s, &M::GetDiffuse_s, nullptr, nullptr, bOverride);
		pClass->AddField("DiffuseFullPath", FieldType_String, &M::SetDiffuseFullPath_s, &M::GetDiffuseFullPath_s, nullptr, nullptr, bOverride);
		pClass->AddField("MaterialUV", FieldType_Vector4, &M::SetMaterialUV_s, &M::GetMaterialUV_s, nullptr, nullptr, bOverride);
		return 0;
	}

	int CBlockMaterial::SetMaterialName_s(CBlockMaterial* c, const char* v)
	{
		return SetMaterialText(c, "MaterialName", v);
	}

	int CBlockMaterial::GetMaterialName_s(CBlockMaterial* c, const char** v)
	{
		*v = MaterialParameter(c, "MaterialName").GetValueAsConstString().c_str();
		return 0;
	}

	int CBlockMaterial::SetEmissive_s(CBlockMaterial* c, const char* v)
	{
		return SetMaterialText(c, "Emissive", v);
	}

	int CBlockMaterial::GetEmissive_s(CBlockMaterial* c, const char** v)
	{
		static std::string s_text;
		return GetMaterialText(c, "Emissive", s_text, v);
	}

	int CBlockMaterial::SetEmissiveFullPath_s(CBlockMaterial* c, const char* v)
	{
		return SetMaterialText(c, "EmissiveFullPath", v);
	}

	int CBlockMaterial::GetEmissiveFullPath_s(CBlockMaterial* c, const char** v)
	{
		static std::string s_text;
		return GetMaterialText(c, "EmissiveFullPath", s_text, v);
	}

	int CBlockMaterial::SetNormal_s(CBlockMaterial* c, const char* v)
	{
		return SetMaterialText(c, "Normal", v);
	}

	int CBlockMaterial::GetNormal_s(CBlockMaterial* c, const char** v)
	{
		static std::string s_text;
		return GetMaterialText(c, "Normal", s_text, v);
	}

	int CBlockMaterial::SetNormalFullPath_s(CBlockMaterial* c, const char* v)
	{
		return SetMaterialText(c, "NormalFullPath", v);
	}

	int CBlockMaterial::GetNormalFullPath_s(CBlockMaterial* c, const char** v)
	{
		static std::string s_text;
		return GetMaterialText(c, "NormalFullPath", s_text, v);
	}

	int CBlockMaterial::SetDiffuse_s(CBlockMaterial* c, const char* v)
	{
		return SetMaterialText(c, "Diffuse", v);
	}

	int CBlockMaterial::GetDiffuse_s(CBlockMaterial* c, const char** v)
	{
		static std::string s_text;
		return GetMaterialText(c, "Diffuse", s_text, v);
	}

	int CBlockMaterial::SetDiffuseFullPath_s(CBlockMaterial* c, const char* v)
	{
		return SetMaterialText(c, "DiffuseFullPath", v);
	}

	int CBlockMaterial::GetDiffuseFullPath_s(CBlockMaterial* c, const char** v)
	{
		static std::string s_text;
		return GetMaterialText(c, "DiffuseFullPath", s_text, v);
	}

	int CBlockMaterial::SetMetallic_s(CBlockMaterial* c, float v)
	{
		return SetMaterialValue(c, "Metallic", CParameter::PARAM_FLOAT, v);
	}

	int CBlockMaterial::GetMetallic_s(CBlockMaterial* c, float* v)
	{
		return GetMaterialValue(c, "Metallic", v);
	}

	int CBlockMaterial::SetSpecular_s(CBlockMaterial* c, float v)
	{
		return SetMaterialValue(c, "Specular", CParameter::PARAM_FLOAT, v);
	}

	int CBlockMaterial::GetSpecular_s(CBlockMaterial* c, float* v)
	{
		return GetMaterialValue(c, "Specular", v);
	}

	int CBlockMaterial::SetRoughness_s(CBlockMaterial* c, float v)
	{
		return SetMaterialValue(c, "Roughness", CParameter::PARAM_FLOAT, v);
	}

	int CBlockMaterial::GetRoughness_s(CBlockMaterial* c, float* v)
	{
		return GetMaterialValue(c, "Roughness", v);
	}

	int CBlockMaterial::SetOpacity_s(CBlockMaterial* c, float v)
	{
		return SetMaterialValue(c, "Opacity", CParameter::PARAM_FLOAT, v);
	}

	int CBlockMaterial::GetOpacity_s(CBlockMaterial* c, float* v)
	{
		return GetMaterialValue(c, "Opacity", v);
	}

	int CBlockMaterial::SetBaseColor_s(CBlockMaterial* c, Vector4 v)
	{
		return SetMaterialValue(c, "BaseColor", CParameter::PARAM_VECTOR4, v);
	}

	int CBlockMaterial::GetBaseColor_s(CBlockMaterial* c, Vector4* v)
	{
		return GetMaterialValue(c, "BaseColor", v);
	}

	int CBlockMaterial::SetEmissiveColor_s(CBlockMaterial* c, Vector4 v)
	{
		return SetMaterialValue(c, "EmissiveColor", CParameter::PARAM_VECTOR4, v);
	}

	int CBlockMaterial::GetEmissiveColor_s(CBlockMaterial* c, Vector4* v)
	{
		return GetMaterialValue(c, "EmissiveColor", v);
	}

	int CBlockMaterial::SetMaterialUV_s(CBlockMaterial* c, Vector4 v)
	{
		return SetMaterialValue(c, "MaterialUV", CParameter::PARAM_VECTOR4, v);
	}

	int CBlockMaterial::GetMaterialUV_s(CBlockMaterial* c, Vector4* v)
	{
		return GetMaterialValue(c, "MaterialUV", v);
	}

	CBlockMaterial* CBlockMaterialManager::CreateMaterialWithId(int id)
	{
		const std::string key = std::to_string(id);
		return CreateEntity(key, key).first;
	}

	CBlockMaterial* CBlockMaterialManager::CreateBlockMaterial()
	{
		return CreateMaterialWithId(++m_nextId);
	}

	CBlockMaterial* CBlockMaterialManager::CreateGetBlockMaterialByID(int id)
	{
		if (id <= 0)
			id = ++m_nextId;
		else if (id > m_nextId)
			m_nextId = id;
		return CreateMaterialWithId(id);
	}

	CBlockMaterial* CBlockMaterialManager::GetBlockMaterialByID(int id)
	{
		return GetEntity(std::to_string(id));
	}

	void CBlockMaterialManager::Cleanup()
	{
		AssetManager<CBlockMaterial>::Cleanup();
		m_nextId = 0;
	}

	void CBlockMaterialManager::ApplyMaterialTable(const BlockMaterialTable& table)
	{
		for (const auto& entry : table)
		{
			CBlockMaterial* material = CreateGetBlockMaterialByID(entry.first);
			if (!material)
				continue;
			for (const auto& param : entry.second.GetParameters())
				material->GetParamBlock()->AddParameter(param.second);
		}
	}

	void CBlockMaterialManager::FillMaterialTable(BlockMaterialTable& table)
	{
		for (const auto& item : GetItems())
		{
			const int id = std::atoi(item.first.c_str());
			if (id > 0)
				table[id] = *item.second->GetParamBlock();
		}
	}

	CBlockMaterialManager* CBlockMaterialManager::GetRegistered()
	{
		return dynamic_cast<CBlockMaterialManager*>(CKelmWorldAsset::GetKindManager(AssetKindSlot::BlockMaterial).GetAttributeObject());
	}
}
