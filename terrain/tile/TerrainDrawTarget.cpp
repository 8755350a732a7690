/*
 * Forwards a tile's drawing requests to the current effect file and the render device, and holds
 * the switch that lets another target take their place. Callers reach it through
 * ITerrainDrawTarget::Get, which falls back to the engine's target when none is set. The engine's
 * target keeps no state: it looks up the effect manager, effect and device on each call, so a
 * missing one turns the request into a no-op, a false or a default value.
 */
#include "terrain/tile/TerrainDrawTarget.h"

#include "app/Globals.h"
#include "app/IRenderDevice.h"
#include "assets/TextureEntity.h"
#include "assets/world/KelmWorldAsset.h"
#include "renderer/EffectManager.h"
#include "terrain/tile/Triangle.h"

#include <string>

namespace KelmTerrain
{
	using namespace KelmEngine;

	namespace
	{
		/** the device's predefined layouts of the two terrain vertex formats (0x212 and 0x202) */
		constexpr int kDeclTerrainNormal = 7;
		constexpr int kDeclTerrain = 8;

		/** The engine's target: the effect manager's current effect file and the render device. */
		class CTerrainDrawTargetGL final : public ITerrainDrawTarget
		{
		public:
			// Looked up afresh each time because the current effect file may change between calls;
			// null when there is no manager or no current effect.
			CEffectFile* Effect()
			{
				EffectManager* manager = CGlobals::GetEffectManager();
				return manager != nullptr ? manager->GetCurrentEffectFile() : nullptr;
			}
			bool HasEffect() override { return Effect() != nullptr; }
			int GetMaxSimultaneousTextures() override
			{
				IRenderDevice* device = CGlobals::GetRenderDevice();
				return device != nullptr ? device->GetMaxSimultaneousTextures() : 8;
			}
			int GetTechniqueCategory() override
			{
				CEffectFile* effect = Effect();
				const CEffectFile::TechniqueDesc* desc = effect != nullptr ? effect->GetCurrentTechniqueDesc() : nullptr;
				// Without an effect or a technique the answer is 0, which differs from the
				// shadow-map category 1, so drawing then counts as ordinary.
				return desc != nullptr ? static_cast<int>(desc->nCategory) : 0;
			}
			bool Begin() override { return Effect() != nullptr && Effect()->begin(true, 0); }
			bool BeginPass(int pass) override { return Effect() != nullptr && Effect()->BeginPass(pass); }
			void CommitChanges() override
			{
				if (CEffectFile* effect = Effect())
					effect->CommitChanges();
			}
			void EndPass(bool force) override
			{
				if (CEffectFile* effect = Effect())
					effect->EndPass(force);
			}
			void End(bool force) override
			{
				if (CEffectFile* effect = Effect())
					effect->end(force);
			}
			void SetVector3(const char* name, float x, float y, float z) override
			{
				CEffectFile* effect = Effect();
				if (effect == nullptr)
					return;
				// Only "posScaleOffset" is compared; every other name ends up at the
				// texCoordOffset parameter. A new parameter therefore needs its own case here.
				const int handle = std::string(name) == "posScaleOffset" ? CEffectFile::k_posScaleOffset : CEffectFile::k_texCoordOffset;
				// the effect may declare the parameter with four floats: the fourth is 0
				const float value[4] = { x, y, z, 0.f };
				// Parameters the effect does not use are skipped, so callers may set both without
				// knowing which effect is current.
				if (effect->isParameterUsed(handle))
					effect->setParameter(handle, value, 12);
			}
			void SetBoolean(int index, bool value) override
			{
				if (CEffectFile* effect = Effect())
					effect->SetBoolean(index, value);
			}
			void SetTexture(int slot, GLTexture2D* texture) override
			{
				if (IRenderDevice* device = CGlobals::GetRenderDevice())
					device->SetTexture(static_cast<uint32_t>(slot), texture);
			}
			void EnableAlphaBlending(bool enable) override
			{
				if (EffectManager* manager = CGlobals::GetEffectManager())
					manager->EnableD3DAlphaBlending(enable);
			}
			// The stride alone selects the vertex declaration, so it must be the exact size of one
			// of the two terrain vertex types; any size other than that of terrain_vertex_normal
			// is treated as the layout without normals.
			void SetStreamSource(uint32_t vertexBuffer, uint32_t stride) override
			{
				// the terrain effect starts with the layout with normals: vertices without them need their own
				if (EffectManager* manager = CGlobals::GetEffectManager())
					manager->SetVertexDeclaration(stride == sizeof(terrain_vertex_normal) ? kDeclTerrainNormal : kDeclTerrain);
				if (IRenderDevice* device = CGlobals::GetRenderDevice())
					device->SetStreamSource(0, vertexBuffer, 0, stride);
			}
			void DrawTriangles(uint32_t startVertex, uint32_t triangleCount) override
			{
				// The start is counted in vertices but the length in triangles, so a group
				// beginning at triangle 4 starts at vertex 12.
				if (IRenderDevice* device = CGlobals::GetRenderDevice())
					device->DrawPrimitive(PT_TRIANGLELIST, startVertex, triangleCount);
			}
			GLTexture2D* GetDefaultTexture() override
			{
				CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton();
				TextureEntity* texture = assets != nullptr ? assets->GetDefaultTexture(0) : nullptr;
				return texture != nullptr ? texture->GetTexture() : nullptr;
			}
		};

		CTerrainDrawTargetGL& EngineTarget()
		{
			// Constructed on the first call and kept until the program ends, so the returned
			// reference stays valid between calls.
			static CTerrainDrawTargetGL target;
			return target;
		}

		// Not owned: whoever sets a target must keep it alive until another target or null
		// replaces it.
		ITerrainDrawTarget* s_target = nullptr;
	}

	ITerrainDrawTarget& ITerrainDrawTarget::Get() { return s_target != nullptr ? *s_target : EngineTarget(); }

	void ITerrainDrawTarget::Set(ITerrainDrawTarget* target) { s_target = target; }
}
