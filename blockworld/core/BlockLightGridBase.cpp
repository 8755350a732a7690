/*
 * Publishes the light grid's counters and time slice as attribute fields and forwards block and
 * chunk lookups to the world. The field getters call virtual methods, so a derived grid reports
 * its own numbers through the fields installed here.
 */
#include "blockworld/core/BlockLightGridBase.h"

#include "blockworld/core/BlockWorld.h"
#include "core/AttributeClass.h"

namespace KelmEngine
{
	int CBlockLightGridBase::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		typedef CBlockLightGridBase G;
		IAttributeFields::InstallFields(pClass, bOverride);
		const bool o = bOverride;
		// The three count fields pass null where LightCalculationStep passes its setter, so they
		// offer only a getter.
		pClass->AddField("DirtyColumnCount", FieldType_Int, nullptr, [](G* c, int* v) { *v = c->GetDirtyColumnCount(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("DirtyBlockCount", FieldType_Int, nullptr, [](G* c, int* v) { *v = c->GetDirtyBlockCount(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("LightGridSize", FieldType_Int, nullptr, [](G* c, int* v) { *v = c->GetLightGridSize(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("LightCalculationStep", FieldType_Int, [](G* c, int v) { c->SetLightCalculationStep(static_cast<uint32_t>(v)); return 0; },
			[](G* c, int* v) { *v = static_cast<int>(c->GetLightCalculationStep()); return 0; }, nullptr, nullptr, o);
		return 0;
	}

	BlockIndex CBlockLightGridBase::CalcLightDataIndex(const Uint16x3& pos, bool create)
	{
		// Without a world the result has a null chunk and index 0, so test the chunk before using
		// the index.
		return m_pBlockWorld ? m_pBlockWorld->GetBlockIndex(pos.x, pos.y, pos.z, create) : BlockIndex();
	}

	BlockChunk* CBlockLightGridBase::GetChunk(uint16_t x, uint16_t y, uint16_t z, bool create)
	{
		return m_pBlockWorld ? m_pBlockWorld->GetChunk(x, y, z, create) : nullptr;
	}
}
