/*
 * Holds the state of the water, which scripts reach through the fields that InstallFields
 * registers. EnableOcean is the path by which the water is switched, used by SetGlobalWater and by
 * the DrawOcean field, so switching off also empties the ripple list. Ripples enter at the tail
 * and leave at the head when the list is full, or from any place when RippleList::FrameMove finds
 * them too old. The ripple texture and the terrain cache are the resources held, and Cleanup lets
 * go of both.
 */
#include "scene/effects/OceanManager.h"

#include "assets/TextureEntity.h"
#include "assets/world/KelmWorldAsset.h"
#include "core/AttributeClass.h"

#include <cmath>

namespace KelmEngine
{
	// A ripple with the default values starts at age 0.1 and ends at 1.5 with speed 1, so it lasts
	// about 1.4 seconds.
	void RippleList::FrameMove(float dt)
	{
		for (auto it = m_ripples.begin(); it != m_ripples.end();)
		{
			it->m_fAge += it->m_fSpeed * dt;
			// erase returns the next element, so the iterator advances by itself only when the
			// ripple is kept.
			if (it->m_fAge >= it->m_fLife)
				it = m_ripples.erase(it);
			else
				++it;
		}
	}

	// Built on the first call and destroyed at program exit, when the destructor runs Cleanup.
	COceanManager* COceanManager::GetInstance()
	{
		static COceanManager s_ocean;
		return &s_ocean;
	}

	COceanManager::COceanManager() = default;

	COceanManager::~COceanManager()
	{
		Cleanup();
	}

	// Returns true even when no world asset exists; the texture then stays null and a later call
	// tries again. A texture already held is not loaded twice, but the wind is reset on every
	// call.
	bool COceanManager::create()
	{
		SetWindDirection(0.f);
		m_fWindSpeed = 32.f;
		m_bCreated = true;
		if (!m_pRippleTexture)
		{
			if (CKelmWorldAsset* pAsset = CKelmWorldAsset::GetSingleton())
				m_pRippleTexture = pAsset->LoadTexture("Ripple", "Texture/ripple.dds");
		}
		return true;
	}

	// Only the resources go: the switch, level, ripples and created flag keep their values, and
	// create can load the texture again.
	void COceanManager::Cleanup()
	{
		CleanupTerrainCache();
		m_pRippleTexture = nullptr;
	}

	void COceanManager::CleanupTerrainCache() { m_terrainCache.clear(); }

	void COceanManager::SetGlobalWater(bool bEnable, float fLevel)
	{
		EnableOcean(bEnable);
		m_fWaterLevel = fLevel;
	}

	void COceanManager::EnableOcean(bool bEnable)
	{
		m_bEnabled = bEnable;
		if (!bEnable)
			m_ripples.ClearAll();
	}

	bool COceanManager::IsPointUnderWater(const Vector3& vPos) const
	{
		return m_bEnabled && m_fWaterLevel >= vPos.y;
	}

	void COceanManager::AddRipple(const Vector3& vPos)
	{
		// Making room before the append keeps the count within the limit: with 10 ripples present,
		// the eleventh pushes out the first.
		if ((int32_t)m_ripples.GetCount() >= m_nMaxRippleCount)
			m_ripples.RemoveOldest();
		m_ripples.Append(vPos);
	}

	// The angle is in radians and is stored as a unit vector: 0 gives (1, 0).
	void COceanManager::SetWindDirection(float fAngle)
	{
		m_windDir[0] = std::cos(fAngle);
		m_windDir[1] = std::sin(fAngle);
	}

	float COceanManager::GetWindDirection() const
	{
		if (std::fabs(m_windDir[0]) < 0.001f)
			return 3.14f;
		return std::atan(m_windDir[1] / m_windDir[0]);
	}

	void COceanManager::EnableReflectionItem(ReflectionItem item, bool bEnable)
	{
		// The unsigned cast turns a negative item into a huge number, so one comparison guards
		// both ends of the array.
		if ((unsigned)item < MAX_NUM_REFLECTION_ITEMS)
			m_reflectionItems[item] = bEnable;
	}

	bool COceanManager::IsReflectionItemEnabled(ReflectionItem item) const
	{
		// An item out of range reads as disabled; the range test has to come first, since it keeps
		// the index from being used.
		return (unsigned)item < MAX_NUM_REFLECTION_ITEMS && m_reflectionItems[item];
	}

	bool COceanManager::IsRedrawStillReflection() const
	{
		return m_reflectionItems[R_CHARACTERS] || m_reflectionItems[R_PLAYER];
	}

	// Registers the base fields first, then the ocean's own. The accessors receive the object as
	// their first argument and return 0.
	int COceanManager::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		typedef COceanManager O;
		IAttributeFields::InstallFields(pClass, bOverride);
		const bool o = bOverride;
		// The accessors are plain function pointers, so only lambdas without captures can be
		// passed. The helpers themselves capture by reference, which is fine because they are used
		// only during this call.
		auto addBool = [&](const char* sName, int (*set)(O*, bool), int (*get)(O*, bool*)) {
			pClass->AddField(sName, FieldType_Bool, set, get, nullptr, nullptr, o);
		};
		auto addFloat = [&](const char* sName, int (*set)(O*, float), int (*get)(O*, float*)) {
			pClass->AddField(sName, FieldType_Float, set, get, nullptr, nullptr, o);
		};
		addBool("DrawOcean", [](O* c, bool v) { c->EnableOcean(v); return 0; }, [](O* c, bool* v) { *v = c->OceanEnabled(); return 0; });
		addFloat("WaterLevel", [](O* c, float v) { c->SetWaterLevel(v); return 0; }, [](O* c, float* v) { *v = c->GetWaterLevel(); return 0; });
		// Scripts see three components: SetOceanColor fills alpha with 1, and the getter leaves it
		// out.
		pClass->AddField("OceanColor", FieldType_Vector3, [](O* c, Vector3 v) { c->SetOceanColor(v); return 0; },
			[](O* c, Vector3* v) { const LinearColor k = c->GetOceanColor(); *v = Vector3(k.r, k.g, k.b); return 0; },
			CAttributeField::GetSimpleSchema(SCHEMA_RGB), nullptr, o);
		// No setter is given, so the field can only be read.
		pClass->AddField("UnderWater", FieldType_Bool, nullptr, [](O* c, bool* v) { *v = c->IsUnderWater(); return 0; }, nullptr, nullptr, o);
		addFloat("WindSpeed", [](O* c, float v) { c->SetWindSpeed(v); return 0; }, [](O* c, float* v) { *v = c->GetWindSpeed(); return 0; });
		addFloat("WindDirection", [](O* c, float v) { c->SetWindDirection(v); return 0; }, [](O* c, float* v) { *v = c->GetWindDirection(); return 0; });
		pClass->AddField("RenderTechnique", FieldType_Int, [](O* c, int v) { c->SetRenderTechnique((unsigned)v); return 0; },
			[](O* c, int* v) { *v = c->GetRenderTechnique(); return 0; }, nullptr, nullptr, o);
		addBool("EnableTerrainReflection", [](O* c, bool v) { c->EnableReflectionItem(R_TERRAIN, v); return 0; },
			[](O* c, bool* v) { *v = c->IsReflectionItemEnabled(R_TERRAIN); return 0; });
		// One script switch drives both mesh passes. The getter reads just the front-to-back flag,
		// so it speaks for both only while they are set together.
		addBool("EnableMeshReflection",
			[](O* c, bool v) {
				c->EnableReflectionItem(R_MESH_FRONT_TO_BACK, v);
				c->EnableReflectionItem(R_MESH_BACK_TO_FRONT, v);
				return 0;
			},
			[](O* c, bool* v) { *v = c->IsReflectionItemEnabled(R_MESH_FRONT_TO_BACK); return 0; });
		addBool("EnablePlayerReflection", [](O* c, bool v) { c->EnableReflectionItem(R_PLAYER, v); return 0; },
			[](O* c, bool* v) { *v = c->IsReflectionItemEnabled(R_PLAYER); return 0; });
		addBool("EnableCharacterReflection", [](O* c, bool v) { c->EnableReflectionItem(R_CHARACTERS, v); return 0; },
			[](O* c, bool* v) { *v = c->IsReflectionItemEnabled(R_CHARACTERS); return 0; });
		addBool("IsAnimateFFT", [](O* c, bool v) { c->SetAnimateFFT(v); return 0; }, [](O* c, bool* v) { *v = c->IsAnimateFFT(); return 0; });
		// A field without a value, which acts as a command: invoking it empties the cache and
		// destroys the height fields it owns.
		pClass->AddField("CleanupTerrainCache", FieldType_void, [](O* c) { c->CleanupTerrainCache(); return 0; }, nullptr, nullptr, nullptr, o);
		return 0;
	}
}
