/*
 * Supplies what the animation players share: loading by name, id substitution and the attribute
 * fields that expose a player. A name is turned into an id by CAnimTable and passed to the virtual
 * id overload, so a player that overrides that overload serves both kinds of call. Most field
 * accessors go through virtual methods as well and so reach the player's own behaviour.
 */
#include "character/animation/AnimInstanceBase.h"

#include "character/animation/AnimTable.h"
#include "core/AttributeClass.h"

namespace KelmEngine
{
	CAnimInstanceBase::CAnimInstanceBase() : modelColor(0xff0000ffu) {}

	void CAnimInstanceBase::LoadAnimation(const char* sName, float* fSpeed, bool bAppend)
	{
		// A null, empty or unknown name arrives as id 0, so it requests "Stand" instead of being
		// refused.
		LoadAnimation(CAnimTable::GetAnimIDByName(sName), fSpeed, bAppend);
	}

	int CAnimInstanceBase::MapAnimID(int nAnimID) const
	{
		if (!isAnimIDMapEnabled)
			return nAnimID;
		// A single substitution step: with 5 to 4 and 4 to 0 in the map, 5 gives 4, not 0.
		auto it = animIDMap.find(nAnimID);
		return it != animIDMap.end() ? it->second : nAnimID;
	}

	int CAnimInstanceBase::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		typedef CAnimInstanceBase A;
		IAttributeFields::InstallFields(pClass, bOverride);
		const bool o = bOverride;
		pClass->AddField("RenderCount", FieldType_Int, [](A* c, int v) { c->SetRenderCount(v); return 0; }, [](A* c, int* v) { *v = c->GetRenderCount(); return 0; }, nullptr, nullptr, o);
		// Sets the flag alone; the entries of animIDMap stay and apply again once the map is
		// re-enabled.
		pClass->AddField("EnableAnimIDMap", FieldType_Bool, [](A* c, bool v) { c->isAnimIDMapEnabled = v; return 0; }, [](A* c, bool* v) { *v = c->isAnimIDMapEnabled; return 0; }, nullptr, nullptr, o);
		pClass->AddField("ResetAnimation", FieldType_void, [](A* c) { c->ResetAnimation(); return 0; }, nullptr, nullptr, nullptr, o);
		pClass->AddField("CurrentAnimation", FieldType_Int, nullptr, [](A* c, int* v) { *v = c->GetCurrentAnimation(); return 0; }, nullptr, nullptr, o);
		// The uint32_t argument selects the mask overload of ShowMesh, not the one with an index.
		pClass->AddField("ShowMesh", FieldType_DWORD, [](A* c, uint32_t v) { c->ShowMesh(v); return 0; }, nullptr, nullptr, nullptr, o);
		pClass->AddField("SizeScale", FieldType_Float, [](A* c, float v) { c->SetSizeScale(v); return 0; }, [](A* c, float* v) { *v = c->GetSizeScale(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("SpeedScale", FieldType_Float, [](A* c, float v) { c->SetSpeedScale(v); return 0; }, [](A* c, float* v) { *v = c->GetSpeedScale(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("IsUseGlobalTime", FieldType_Bool, [](A* c, bool v) { c->SetUseGlobalTime(v); return 0; }, [](A* c, bool* v) { *v = c->IsUseGlobalTime(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("AnimFrame", FieldType_Int, [](A* c, int v) { c->SetAnimFrame(v); return 0; }, [](A* c, int* v) { *v = c->GetAnimFrame(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("IsAnimationEnabled", FieldType_Bool, [](A* c, bool v) { c->isAnimationEnabled = v; return 0; }, [](A* c, bool* v) { *v = c->isAnimationEnabled; return 0; }, nullptr, nullptr, o);
		return 0;
	}
}
