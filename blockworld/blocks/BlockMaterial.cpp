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

		template <int N>
		void AddMaterialTextField(CAttributeClass* pClass, bool o)
		{
			// each getter keeps the text it hands out until it runs again
			pClass->AddField(kMaterialParameters[N].name, FieldType_String,
				[](CBlockMaterial* c, const char* v) { MaterialParameter(c, kMaterialParameters[N].name).SetValueByString(v ? v : "", CParameter::PARAM_STRING); return 0; },
				[](CBlockMaterial* c, const char** v) {
					static std::string s_text;
					s_text = MaterialParameter(c, kMaterialParameters[N].name).GetValueByString();
					*v = s_text.c_str();
					return 0;
				},
				nullptr, nullptr, o);
		}

		/** a float or four-float field: its setter stores exactly the value's bytes */
		template <int N, typename T, int FieldType, CParameter::PARAMETER_TYPE ParamType>
		void AddMaterialValueField(CAttributeClass* pClass, bool o)
		{
			pClass->AddField(kMaterialParameters[N].name, FieldType,
				[](CBlockMaterial* c, T v) { MaterialParameter(c, kMaterialParameters[N].name).SetRawValue(ParamType, &v, sizeof(v)); return 0; },
				[](CBlockMaterial* c, T* v) { ReadValueBytes(MaterialParameter(c, kMaterialParameters[N].name), v, sizeof(T)); return 0; },
				nullptr, nullptr, o);
		}

		template <int N>
		void AddMaterialFloatField(CAttributeClass* pClass, bool o)
		{
			AddMaterialValueField<N, float, FieldType_Float, CParameter::PARAM_FLOAT>(pClass, o);
		}

		template <int N>
		void AddMaterialVector4Field(CAttributeClass* pClass, bool o)
		{
			AddMaterialValueField<N, Vector4, FieldType_Vector4, CParameter::PARAM_VECTOR4>(pClass, o);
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
		const bool o = bOverride;
		pClass->AddField("MaterialName", FieldType_String,
			[](CBlockMaterial* c, const char* v) { MaterialParameter(c, "MaterialName").SetValueByString(v ? v : "", CParameter::PARAM_STRING); return 0; },
			[](CBlockMaterial* c, const char** v) { *v = MaterialParameter(c, "MaterialName").GetValueAsConstString().c_str(); return 0; }, nullptr, nullptr, o);
		AddMaterialVector4Field<1>(pClass, o);
		AddMaterialFloatField<2>(pClass, o);
		AddMaterialFloatField<3>(pClass, o);
		AddMaterialFloatField<4>(pClass, o);
		AddMaterialVector4Field<5>(pClass, o);
		AddMaterialTextField<6>(pClass, o);
		AddMaterialTextField<7>(pClass, o);
		AddMaterialFloatField<8>(pClass, o);
		AddMaterialTextField<9>(pClass, o);
		AddMaterialTextField<10>(pClass, o);
		AddMaterialTextField<11>(pClass, o);
		AddMaterialTextField<12>(pClass, o);
		AddMaterialVector4Field<13>(pClass, o);
		return 0;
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
