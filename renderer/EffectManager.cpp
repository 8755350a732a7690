/*
 * Maps integer technique handles to effects and puts the render device into the state each handle
 * needs. A draw starts with BeginEffect, which looks the handle up, initialises its effect on
 * first use, records both as current and lets SetupHandleState write render states, samplers and
 * vertex layout. The remembered handle decides how much of that work is skipped next time, so
 * EndEffect or SetAllEffectsTechnique must clear it before a full setup happens again. Effects
 * come from a builtin name table, while vertex declarations and the shadow map are made on first
 * request and owned here. Device access goes through CGlobals and is skipped when there is no
 * device.
 */
#include "renderer/EffectManager.h"

#include "app/Globals.h"
#include "assets/world/KelmWorldAsset.h"
#include "renderer/EffectScene.h"
#include "renderer/VertexDeclaration.h"

#include <algorithm>
#include <cstring>

namespace KelmEngine
{
	namespace
	{
		struct BuiltinEffectName
		{
			const char* key;
			const char* file;
		};

		// The keys must match those used in SetDefaultEffectMapping: a key absent here makes
		// GetEffectByName return null, which unmaps the handle instead of mapping it.
		const BuiltinEffectName s_builtinEffects[] = {
			{"block", ":IDR_FX_BLOCK"},
			{"singleColor", ":IDR_FX_SINGLECOLOR"},
			{"simple_mesh_normal", ":IDR_FX_SIMPLE_MESH_NORMAL"},
			{"simple_particle", ":IDR_FX_SIMPLE_PARTICLE"},
			{"guiEffect", ":IDR_FX_GUI"},
			{"guiTextEffect", ":IDR_FX_GUI_TEXT"},
			{"sky", ":IDR_FX_SKY"},
			{"skydome", ":IDR_FX_SKYDOME"},
			{"terrain_normal", ":IDR_FX_TERRAIN_NORMAL"},
			{"BMaxModel", ":IDR_FX_BMAXMODEL"},
		};
	}

	EffectManager::EffectManager()
	{
		for (int stage = 0; stage < 2; ++stage)
		{
			m_defaultSamplers[stage][SAMP_MAGFILTER] = 2;
			m_defaultSamplers[stage][SAMP_MINFILTER] = 2;
		}
	}

	// Cleanup leaves the vertex declarations alone, so they are released separately.
	EffectManager::~EffectManager()
	{
		Cleanup();
		ReleaseVertexDeclarations();
	}

	void EffectManager::Cleanup()
	{
		// The current effect and the handle map hold plain pointers to effects, so they are
		// dropped before the base class cleans up its entities.
		m_pCurrentEffect = nullptr;
		m_nCurrentTechHandle = 0;
		m_HandleMap.clear();
		AssetManager::Cleanup();
		delete m_pShadowMap;
		m_pShadowMap = nullptr;
	}

	bool EffectManager::DeleteEntity(AssetEntity* entity)
	{
		// After the base call the entity may be gone, so this pointer is used from then on just
		// for comparing addresses and must not be dereferenced.
		CEffectFile* effect = static_cast<CEffectFile*>(entity);
		const bool result = AssetManager::DeleteEntity(entity);
		if (result)
		{
			// The scan runs through the whole map because several handles can share one effect;
			// simple_mesh_normal, for instance, is mapped to three. erase returns the following
			// iterator, which keeps the loop valid.
			for (auto it = m_HandleMap.begin(); it != m_HandleMap.end();)
				it = it->second == effect ? m_HandleMap.erase(it) : std::next(it);
			if (m_pCurrentEffect == effect)
				m_pCurrentEffect = nullptr;
		}
		return result;
	}

	// ---------------------------------------------------------------------
	// device objects

	void EffectManager::InitDeviceObjects() { AssetManager::InitDeviceObjects(); }

	void EffectManager::RestoreDeviceObjects()
	{
		// The shadow map is a separate object outside the asset list, so device events have to be
		// forwarded to it by hand.
		if (m_pShadowMap)
			m_pShadowMap->RestoreDeviceObjects();
		AssetManager::RestoreDeviceObjects();
	}

	void EffectManager::InvalidateDeviceObjects()
	{
		if (m_pShadowMap)
			m_pShadowMap->InvalidateDeviceObjects();
		AssetManager::InvalidateDeviceObjects();
	}

	// Clears the request flags along with the pointers. Without that, GetVertexDeclaration would
	// treat each slot as already tried and keep returning null after a device reset.
	void EffectManager::ReleaseVertexDeclarations()
	{
		for (int i = 0; i < 15; ++i)
		{
			if (m_pVertexDeclarations[i])
			{
				m_pVertexDeclarations[i]->Release();
				m_pVertexDeclarations[i] = nullptr;
			}
			m_bDeclarationRequested[i] = false;
		}
	}

	void EffectManager::DeleteDeviceObjects()
	{
		ReleaseVertexDeclarations();
		AssetManager::DeleteDeviceObjects();
	}

	void EffectManager::RendererRecreated()
	{
		// The declarations' GL state went with the context as well.
		ReleaseVertexDeclarations();
		AssetManager::RendererRecreated();
	}

	void EffectManager::TranslateBuiltinEffectsAhead()
	{
		// The flag is static, so translation starts once per process, however many managers exist
		// or calls are made.
		static bool s_started = false;
		if (s_started)
			return;
		s_started = true;
		std::vector<std::string> files;
		for (const BuiltinEffectName& b : s_builtinEffects)
			files.push_back(b.file);
		CEffectFileOpenGL::TranslateAhead(files);
	}

	// ---------------------------------------------------------------------
	// effects and handles

	CEffectFile* EffectManager::GetEffectByName(const std::string& name)
	{
		for (const BuiltinEffectName& b : s_builtinEffects)
		{
			if (name != b.key)
				continue;
			// An effect that is already stored under this key is reused, so repeated calls do not
			// load the file again.
			if (CEffectFile* effect = GetByKey(name))
				return effect;
			// The effect kind of the world asset manager loads it when that kind is this
			// manager; any other manager (or one without a world) makes the effect itself.
			CKelmWorldAsset* world = CKelmWorldAsset::GetSingleton();
			if (world != nullptr && CKelmWorldAsset::GetKindManager(AssetKindSlot::Effect).GetAttributeObject() == this)
				return dynamic_cast<CEffectFile*>(world->LoadEffectFile(name, b.file));
			return CreateEntity(name, b.file).first;
		}
		// Names outside the builtin table give null, even if an entity with that key was added by
		// other means.
		return nullptr;
	}

	// A null effect removes the mapping. Handles of 0 or below are ignored, which keeps 0 free to
	// mean that no technique is current. The result is 0 in all cases, so it tells nothing about
	// success.
	int EffectManager::MapHandleToEffect(int nHandle, CEffectFile* pEffect)
	{
		if (nHandle <= 0)
			return 0;
		if (pEffect)
			m_HandleMap[nHandle] = pEffect;
		else
			m_HandleMap.erase(nHandle);
		return 0;
	}

	CEffectFile* EffectManager::GetEffectByHandle(int nHandle)
	{
		auto it = m_HandleMap.find(nHandle);
		return it == m_HandleMap.end() ? nullptr : it->second;
	}

	// With several handles on one effect, the first match in map order is returned, so the result
	// need not be the handle that is current. 0xFFFFFFFF means not mapped.
	uint32_t EffectManager::GetEffectHandle(CEffectFile* pEffect)
	{
		for (const auto& item : m_HandleMap)
			if (item.second == pEffect)
				return (uint32_t)item.first;
		return 0xFFFFFFFFu;
	}

	// Initialises the effect on demand like BeginEffectShader, but leaves the current handle, the
	// current effect and the device's draw state setup untouched. Null covers both an unmapped
	// handle and an effect that failed to become valid.
	CEffectFile* EffectManager::CheckLoadEffect(int nHandle)
	{
		CEffectFile* effect = GetEffectByHandle(nHandle);
		if (!effect)
			return nullptr;
		if (!effect->IsInitialized())
		{
			effect->InitDeviceObjects();
			effect->RestoreDeviceObjects();
		}
		return effect->IsValid() ? effect : nullptr;
	}

	// Returns 3 with no current effect, 1 while its technique is in the shadow-map category and 0
	// otherwise.
	int EffectManager::GetCurrentEffectTechniqueType()
	{
		if (!m_pCurrentEffect)
			return 3;
		return m_pCurrentEffect->GetCurrentTechniqueDesc()->nCategory == CEffectFile::TechCategory_GenShadowMap ? 1 : 0;
	}

	float EffectManager::GetBlockWorldDaylight()
	{
		if (m_pScene == nullptr || !m_pScene->IsCameraInBlockWorld())
			return 1.f;
		// Brightness falls as the time value moves away from 0 in either direction, with a floor
		// of 0.25. A time of -0.5 gives 0.5; a time of 0.9 would give 0.1 and is raised to 0.25.
		return std::max(0.25f, 1.f - std::abs(m_pScene->GetTimeOfDaySTD()));
	}

	bool EffectManager::BeginEffect(int nHandle, CEffectFile** pOutEffect)
	{
		m_bLastBeginEffectResult = BeginEffectShader(nHandle, pOutEffect);
		return m_bLastBeginEffectResult;
	}

	// The terrain setup writes blend factors 2 and 2, and some other handles rely on inherited
	// state: TECH_BLOCK, TECH_SINGLE_COLOR and TECH_GUI_TEXT never write RS_ALPHABLENDENABLE.
	// Blending and stage 0 addressing are therefore put back on leaving terrain. It tests
	// m_nCurrentTechHandle, so it must run before that field changes.
	void EffectManager::RestoreAfterTerrain()
	{
		if (m_nCurrentTechHandle != TECH_TERRAIN)
			return;
		RS(RS_ALPHABLENDENABLE, 1);
		RS(RS_SRCBLEND, 5);
		RS(RS_DESTBLEND, 6);
		Sampler(0, SAMP_ADDRESSU, 1);
		Sampler(0, SAMP_ADDRESSV, 1);
	}

	void EffectManager::LeaveHandle(int nNewHandle)
	{
		if (nNewHandle != m_nCurrentTechHandle)
			RestoreAfterTerrain();
	}

	bool EffectManager::BeginEffectShader(int nHandle, CEffectFile** pOutEffect)
	{
		// A negative handle, like an invalid effect below, fails before pOutEffect is written and
		// before the current handle and effect change.
		if (nHandle < 0)
			return false;
		CEffectFile* effect = GetEffectByHandle(nHandle);
		if (effect)
		{
			if (!effect->IsInitialized())
			{
				effect->InitDeviceObjects();
				effect->RestoreDeviceObjects();
			}
			if (!effect->IsValid())
				return false;
		}
		if (pOutEffect)
			*pOutEffect = effect;
		// A handle without an effect still succeeds: it becomes current with a null effect and no
		// state is set up. Handle 0 takes this path, since MapHandleToEffect never stores it.
		if (!effect)
		{
			LeaveHandle(nHandle);
			m_nCurrentTechHandle = nHandle;
			m_pCurrentEffect = nullptr;
			return true;
		}
		// Beginning the same pair again costs nothing, but it also does not repair states that
		// other code changed in between; EndEffect has to come first for that.
		if (effect == m_pCurrentEffect && nHandle == m_nCurrentTechHandle)
			return true;
		// Saved before the field is overwritten, because SetupHandleState compares the old handle
		// with the new one to skip redundant work.
		const int prevHandle = m_nCurrentTechHandle;
		// Same handle but another effect, for example after the handle was remapped. No handle is
		// being left, so the terrain restore is not needed.
		if (nHandle == m_nCurrentTechHandle)
			m_pCurrentEffect = effect;
		else
		{
			LeaveHandle(nHandle);
			m_nCurrentTechHandle = nHandle;
			m_pCurrentEffect = effect;
		}
		return SetupHandleState(nHandle, prevHandle);
	}

	void EffectManager::RS(ERenderState state, uint32_t value)
	{
		if (IRenderDevice* device = CGlobals::GetRenderDevice())
			device->SetRenderState(state, value);
		// The flag follows the last requested value even without a device. EnableZTest relies on
		// it to drop redundant calls, so depth-test changes should go through here.
		if (state == RS_ZENABLE)
			m_bZEnabled = value != 0;
	}

	void EffectManager::Sampler(int stage, ESamplerStateType type, uint32_t value)
	{
		if (IRenderDevice* device = CGlobals::GetRenderDevice())
			device->SetSamplerState((uint32_t)stage, type, value);
	}

	void EffectManager::SetFilters(uint32_t filter)
	{
		Sampler(0, SAMP_MINFILTER, filter);
		Sampler(0, SAMP_MAGFILTER, filter);
		// The cache is updated along with the device; otherwise a later SetSamplerState could skip
		// a filter change that is really needed.
		m_samplerCache[0][SAMP_MINFILTER] = filter;
		m_samplerCache[0][SAMP_MAGFILTER] = filter;
	}

	void EffectManager::AlphaOff()
	{
		if (m_pCurrentEffect)
		{
			m_pCurrentEffect->EnableAlphaBlending(false);
			m_pCurrentEffect->EnableAlphaTesting(false);
		}
	}

	// Unbinds the index buffer and stream 0 before the layout changes, so buffers of the previous
	// draw are not read with the new declaration. SetVertexDeclaration reports success as 0, which
	// becomes true here.
	bool EffectManager::UseDeclaration(int nIndex)
	{
		if (IRenderDevice* device = CGlobals::GetRenderDevice())
		{
			device->SetIndices(0);
			device->SetStreamSource(0, 0, 0, 0);
		}
		return SetVertexDeclaration(nIndex) == 0;
	}

	void EffectManager::ApplyShadowReceiving(bool bReceiver)
	{
		if (m_pCurrentEffect == nullptr)
			return;
		// Receivers read the shadow map on stage 1 while it is in use, but never while the
		// shadow pass draws into it; everything else is told there is no map.
		const bool bShadowPass = m_pCurrentEffect->GetCurrentTechniqueDesc()->nCategory == CEffectFile::TechCategory_GenShadowMap;
		// Sampling the map while the shadow pass renders into it would read and write one texture
		// at once. A size of 0 is how the effect learns that there is no map to read.
		if (bReceiver && m_bUsingShadowMap && !bShadowPass && m_pShadowMap != nullptr && m_pShadowMap->GetFrameBuffer() != 0)
			m_pShadowMap->SetShadowTexture(*m_pCurrentEffect, 1);
		else
			m_pCurrentEffect->SetShadowMapSize(0);
	}

	bool EffectManager::SetupHandleState(int nHandle, int nPrevHandle)
	{
		switch (nHandle)
		{
		case TECH_STATIC_MESH:
		case TECH_SIMPLE_MESH_NORMAL:
		case TECH_SIMPLE_MESH_NORMAL_SHADOW:
			// Runs before the early return, because moving between these three handles changes
			// whether shadows are received even though their render states are the same.
			ApplyShadowReceiving(nHandle == TECH_SIMPLE_MESH_NORMAL_SHADOW);
			// The three mesh handles share one state block, so switching among them needs no
			// further device calls.
			if (nPrevHandle == TECH_STATIC_MESH || nPrevHandle == TECH_SIMPLE_MESH_NORMAL || nPrevHandle == TECH_SIMPLE_MESH_NORMAL_SHADOW)
				return true;
			if (!UseDeclaration(1))
				return false;
			AlphaOff();
			Sampler(0, SAMP_ADDRESSU, 1);
			Sampler(0, SAMP_ADDRESSV, 1);
			SetFilters(2);
			RS(RS_CULLMODE, 2);
			RS(RS_ZENABLE, 1);
			RS(RS_ZWRITEENABLE, 1);
			RS(RS_ALPHABLENDENABLE, 1);
			RS(RS_SRCBLEND, 5);
			RS(RS_DESTBLEND, 6);
			applyFogParameters();
			return true;
		case TECH_PARTICLES:
			if (!UseDeclaration(3))
				return false;
			RS(RS_ALPHATESTENABLE, 0);
			RS(RS_ALPHABLENDENABLE, 1);
			RS(RS_ZWRITEENABLE, 0);
			RS(RS_SRCBLEND, 5);
			RS(RS_DESTBLEND, 6);
			if (!m_bDisableD3DCulling)
				RS(RS_CULLMODE, 0);
			Sampler(0, SAMP_MIPFILTER, 2);
			SetFilters(2);
			return true;
		case TECH_SKY_MESH:
			if (!UseDeclaration(1))
				return false;
			AlphaOff();
			Sampler(0, SAMP_ADDRESSU, 3);
			Sampler(0, SAMP_ADDRESSV, 3);
			RS(RS_CULLMODE, 2);
			RS(RS_ZENABLE, 1);
			RS(RS_ZWRITEENABLE, 0);
			RS(RS_ALPHABLENDENABLE, 1);
			RS(RS_SRCBLEND, 5);
			RS(RS_DESTBLEND, 6);
			applyFogParameters();
			return true;
		case TECH_SKY_DOME:
			if (!UseDeclaration(0))
				return false;
			Sampler(0, SAMP_ADDRESSU, 1);
			Sampler(0, SAMP_ADDRESSV, 1);
			Sampler(1, SAMP_ADDRESSU, 1);
			Sampler(1, SAMP_ADDRESSV, 1);
			SetFilters(2);
			RS(RS_CULLMODE, 0);
			RS(RS_ZENABLE, 1);
			RS(RS_ZFUNC, 4);
			RS(RS_ZWRITEENABLE, 0);
			RS(RS_ALPHABLENDENABLE, 1);
			RS(RS_SRCBLEND, 5);
			RS(RS_DESTBLEND, 6);
			applyFogParameters();
			return true;
		case TECH_TERRAIN:
		{
			// Checks that the declaration exists before any state is touched; it is bound only in
			// the last step of this case.
			if (!GetVertexDeclaration(7))
				return false;
			if (IRenderDevice* device = CGlobals::GetRenderDevice())
			{
				device->SetIndices(0);
				device->SetStreamSource(0, 0, 0, 0);
			}
			// Without a scene: lighting off, no material.
			const bool lighting = m_pScene && m_pScene->IsLightingEnabled();
			const bool sun = lighting && m_pScene->IsSunLightEnabled();
			if (m_pCurrentEffect)
				m_pCurrentEffect->EnableSunLight(sun);
			m_bEnableLocalLighting = lighting;
			applyFogParameters();
			if (m_pScene)
			{
				// Works on a local copy, so the daylight tint below does not alter the scene's own
				// material.
				_KelmMaterial material = m_pScene->GetGlobalMaterial();
				if (m_pScene->IsCameraInBlockWorld())
				{
					// At the lowest daylight of 0.25 the diffuse colour becomes 0.1 and the
					// ambient colour 0.175 per channel.
					const float h = GetBlockWorldDaylight();
					material.Diffuse = LinearColor(0.4f * h, 0.4f * h, 0.4f * h, 1.f);
					material.Ambient = LinearColor(0.7f * h, 0.7f * h, 0.7f * h, 1.f);
				}
				else
					material.Diffuse = LinearColor(1.f, 1.f, 1.f, 1.f);
				applySurfaceMaterial(&material, true);
			}
			SetCullingMode(true);
			RS(RS_ZENABLE, 1);
			RS(RS_ZWRITEENABLE, 1);
			RS(RS_ALPHATESTENABLE, 0);
			RS(RS_SRCBLEND, 2);
			RS(RS_DESTBLEND, 2);
			RS(RS_ZFUNC, 4);
			return SetVertexDeclaration(7) == 0;
		}
		case TECH_GUI:
			// GUI and GUI text alternate often within one interface, and either one keeps the
			// state the other found in place. A change between them swaps just the effect.
			if (nPrevHandle == TECH_GUI || nPrevHandle == TECH_GUI_TEXT)
				return true;
			if (!UseDeclaration(3))
				return false;
			RS(RS_CULLMODE, 0);
			RS(RS_ZENABLE, 0);
			RS(RS_ZWRITEENABLE, 1);
			RS(RS_SRCBLEND, 5);
			RS(RS_DESTBLEND, 6);
			RS(RS_ALPHABLENDENABLE, 1);
			SetFilters(1);
			return true;
		// Selects no vertex declaration, so whichever one is bound stays in use.
		case TECH_BLOCK:
			applyFogParameters();
			AlphaOff();
			Sampler(0, SAMP_ADDRESSU, 1);
			Sampler(0, SAMP_ADDRESSV, 1);
			SetFilters(1);
			RS(RS_CULLMODE, 2);
			RS(RS_ZENABLE, 1);
			RS(RS_ZWRITEENABLE, 1);
			RS(RS_SRCBLEND, 5);
			RS(RS_DESTBLEND, 6);
			return true;
		case TECH_SINGLE_COLOR:
			if (!UseDeclaration(10))
				return false;
			RS(RS_CULLMODE, 2);
			RS(RS_ZENABLE, 1);
			RS(RS_ZWRITEENABLE, 1);
			RS(RS_SRCBLEND, 5);
			RS(RS_DESTBLEND, 6);
			SetFilters(1);
			return true;
		case TECH_GUI_TEXT:
			if (nPrevHandle == TECH_GUI || nPrevHandle == TECH_GUI_TEXT)
				return true;
			if (!UseDeclaration(3))
				return false;
			RS(RS_SRCBLEND, 5);
			RS(RS_DESTBLEND, 6);
			SetFilters(1);
			return true;
		case TECH_BMAX_MODEL:
			if (!UseDeclaration(12))
				return false;
			AlphaOff();
			applyFogParameters();
			RS(RS_ALPHATESTENABLE, 0);
			RS(RS_ZWRITEENABLE, 1);
			RS(RS_ALPHABLENDENABLE, 0);
			SetCullingMode(true);
			return true;
		// Handles without a case count as begun, with the device state left as it was.
		default:
			return true;
		}
	}

	void EffectManager::EndEffect()
	{
		// Must precede the reset of the handle, which it reads to see whether terrain was current.
		RestoreAfterTerrain();
		m_nCurrentTechHandle = 0;
		m_pCurrentEffect = nullptr;
	}

	void EffectManager::SetAllEffectsTechnique(EffectTechniques tech)
	{
		// Ending the current effect first forces the next BeginEffect through the full setup,
		// where ApplyShadowReceiving looks at the newly chosen technique category.
		EndEffect();
		const auto category = tech == EFFECT_GEN_SHADOWMAP ? CEffectFile::TechCategory_GenShadowMap : CEffectFile::TechCategory_Normal;
		for (auto& item : m_items)
			item.second->SetFirstValidTechniqueByCategory(category);
	}

	void EffectManager::SetDefaultEffectMapping(int nLevel)
	{
		// The level is only stored; the same table is applied whatever its value.
		m_nDefaultEffectMapping = nLevel;
		if (m_pCurrentEffect)
			RestoreAfterTerrain();
		m_nCurrentTechHandle = 0;
		m_pCurrentEffect = nullptr;
		static const struct { int handle; const char* key; } s_mapping[] = {
			{TECH_BLOCK, "block"}, {TECH_BMAX_MODEL, "BMaxModel"}, {TECH_SINGLE_COLOR, "singleColor"},
			{TECH_STATIC_MESH, "simple_mesh_normal"}, {TECH_SIMPLE_MESH_NORMAL, "simple_mesh_normal"},
			{TECH_SIMPLE_MESH_NORMAL_SHADOW, "simple_mesh_normal"},
			{TECH_PARTICLES, "simple_particle"}, {TECH_GUI, "guiEffect"}, {TECH_GUI_ALT, "guiEffect"},
			{TECH_GUI_TEXT, "guiTextEffect"}, {TECH_SKY_MESH, "sky"}, {TECH_SKY_DOME, "skydome"},
			{TECH_TERRAIN, "terrain_normal"}};
		// GetEffectByName may load effects here, so this call can be costly the first time. A null
		// result removes that handle's mapping.
		for (const auto& m : s_mapping)
			MapHandleToEffect(m.handle, GetEffectByName(m.key));
		if (m_pScene)
			m_pScene->EnableTerrainLighting(true);
	}

	// ---------------------------------------------------------------------
	// state switches

	void EffectManager::SetCullingMode(uint32_t dwCullMode)
	{
		if (!m_bDisableD3DCulling)
			RS(RS_CULLMODE, dwCullMode);
	}

	void EffectManager::SetCullingMode(bool bEnable)
	{
		if (m_bDisableD3DCulling)
			return;
		// Without a scene the engine's default cull mode, clockwise front faces.
		RS(RS_CULLMODE, bEnable ? (m_pScene ? m_pScene->GetCullMode() : (uint32_t)CULL_CW) : 0u);
	}

	void EffectManager::EnableZWrite(bool bEnable)
	{
		if (!m_bDisableZWrite)
			RS(RS_ZWRITEENABLE, bEnable ? 1 : 0);
	}

	// Skips the device call when the tracked depth-test state already matches; bForce writes it
	// regardless, for when the device may have been changed elsewhere.
	void EffectManager::EnableZTest(bool bEnable, bool bForce)
	{
		if (bEnable != m_bZEnabled || bForce)
			RS(RS_ZENABLE, bEnable ? 1 : 0);
	}

	void EffectManager::EnableD3DAlphaBlending(bool bEnable) { RS(RS_ALPHABLENDENABLE, bEnable ? 1 : 0); }

	void EffectManager::EnableGlobalLighting(bool bEnable)
	{
		if (m_pCurrentEffect)
			m_pCurrentEffect->EnableSunLight(bEnable);
	}

	bool EffectManager::IsGlobalLightingEnabled() { return m_pScene && m_pScene->IsLightingEnabled(); }

	int EffectManager::SetMaxLocalLightsNum(int nNum)
	{
		// Requests above 4 are cut down, so 10 yields 4 while 2 stays 2. Callers should use the
		// returned value.
		m_nMaxLocalLights = std::min(nNum, 4);
		return m_nMaxLocalLights;
	}

	// Creates the map on first request and restores its device objects at once, since it may have
	// missed the manager's own restore. The manager keeps ownership, and the pointer becomes
	// invalid after Cleanup.
	CShadowMap* EffectManager::GetShadowMap()
	{
		if (!m_pShadowMap)
		{
			m_pShadowMap = new CShadowMap();
			m_pShadowMap->RestoreDeviceObjects();
		}
		return m_pShadowMap;
	}

	// Unlike GetShadowMap this never creates the map, so callers must be ready for null.
	const Matrix4* EffectManager::GetTexViewProjMatrix() { return m_pShadowMap ? m_pShadowMap->GetTexViewProjMatrix() : nullptr; }

	// Each of the two banks holds three planes, given as four floats: normal x, y, z and then the
	// distance. A bad index or null plane is ignored.
	void EffectManager::SetClipPlane(uint32_t index, const float* plane, bool bSecondBank)
	{
		if (index >= 3 || !plane)
			return;
		Plane& p = m_clipPlanes[bSecondBank ? 1 : 0][index];
		p.normal.x = plane[0];
		p.normal.y = plane[1];
		p.normal.z = plane[2];
		p.d = plane[3];
	}

	const Plane& EffectManager::GetClipPlane(uint32_t index, bool bSecondBank) const
	{
		// An index out of range falls back to plane 0 of the bank, so the returned reference is
		// always to a real element.
		return m_clipPlanes[bSecondBank ? 1 : 0][index < 3 ? index : 0];
	}

	// ---------------------------------------------------------------------
	// sampler states

	int EffectManager::SetSamplerState(int nStage, ESamplerStateType type, uint32_t value, bool bForceSet)
	{
		// The bounds protect the cache array: stages 0 to 7 and types 0 to 15. A rejected call
		// also returns 0, so the result does not show whether the state was set.
		if (nStage < 0 || nStage >= 8 || (uint32_t)type >= 16)
			return 0;
		// bForceSet is needed when the device state was changed without updating the cache, as
		// direct calls to Sampler do.
		if (bForceSet || m_samplerCache[nStage][type] != value)
		{
			Sampler(nStage, type, value);
			m_samplerCache[nStage][type] = value;
		}
		return 0;
	}

	int EffectManager::GetSamplerState(int, ESamplerStateType, uint32_t* value, bool)
	{
		if (value)
			*value = 0;
		return 0;
	}

	void EffectManager::SetDefaultSamplerState(int nStage, ESamplerStateType type, uint32_t value)
	{
		if (nStage >= 0 && nStage < 8 && (uint32_t)type < 16)
			m_defaultSamplers[nStage][type] = value;
	}

	uint32_t EffectManager::GetDefaultSamplerState(int nStage, ESamplerStateType type)
	{
		return nStage >= 0 && nStage < 8 && (uint32_t)type < 16 ? m_defaultSamplers[nStage][type] : 0;
	}

	// ---------------------------------------------------------------------
	// transforms, fog and materials

	namespace
	{
		// Returns a pointer to the global stack itself, so SetTransform can write through it. Null
		// marks a transform type that has no stack.
		std::vector<Matrix4>* EffectTransformStack(uint32_t type)
		{
			switch (type)
			{
			case TS_VIEW: return &CGlobals::GetViewMatrixStack();
			case TS_PROJECTION: return &CGlobals::GetProjectionMatrixStack();
			case TS_WORLD: return &CGlobals::GetWorldMatrixStack();
			default: return nullptr;
			}
		}

		// An empty stack or unknown type reads as the identity matrix, so the transform getters
		// need no checks of their own.
		Matrix4 EffectStackTop(uint32_t type)
		{
			std::vector<Matrix4>* stack = EffectTransformStack(type);
			return stack && !stack->empty() ? stack->back() : Matrix4::IDENTITY;
		}
	}

	Matrix4 EffectManager::GetWorldTransform() { return EffectStackTop(TS_WORLD); }
	Matrix4 EffectManager::GetViewTransform() { return EffectStackTop(TS_VIEW); }
	Matrix4 EffectManager::GetProjTransform() { return EffectStackTop(TS_PROJECTION); }

	int EffectManager::SetTransform(ETransformsStateType type, const Matrix4* pMatrix)
	{
		std::vector<Matrix4>* stack = EffectTransformStack(type);
		// Overwrites the top entry without pushing, so the previous matrix is lost unless the
		// caller pushed a copy beforehand. Unknown types, an empty stack and a null matrix are
		// silently ignored.
		if (stack && !stack->empty() && pMatrix)
			stack->back() = *pMatrix;
		return 0;
	}

	int EffectManager::GetTransform(uint32_t type, Matrix4* pOut)
	{
		// Only an unsupported type is an error. A null pOut is allowed and turns the call into a
		// test of the type.
		if (!EffectTransformStack(type))
			return (int)0x80000008;
		if (pOut)
			*pOut = EffectStackTop(type);
		return 0;
	}

	void EffectManager::applyFogParameters()
	{
		// Without a scene there is no fog to hand over.
		if (!m_pCurrentEffect || !m_pScene)
			return;
		const float start = m_pScene->GetFogStart(), end = m_pScene->GetFogEnd();
		// The second component is the length of the fog range, not its end: a start of 50 and an
		// end of 200 are passed as 50 and 150.
		const Vector4 params(start, end - start, m_pScene->GetFogDensity(), 1.f);
		const LinearColor color = m_pScene->GetFogColor();
		m_pCurrentEffect->applyFogParameters(m_bEnableFog, &params, &color);
	}

	void EffectManager::applySurfaceMaterial(const _KelmMaterial* pMaterial, bool bUseGlobalAmbient)
	{
		if (m_pCurrentEffect)
			m_pCurrentEffect->applySurfaceMaterial(pMaterial, bUseGlobalAmbient);
	}

	// ---------------------------------------------------------------------
	// vertex declarations

	CVertexDeclaration* EffectManager::GetVertexDeclaration(int nIndex)
	{
		if (nIndex < 0 || nIndex >= 15)
			return nullptr;
		// Creation is tried once per slot. If it fails, or there is no device yet, the slot stays
		// null until ReleaseVertexDeclarations clears the flag.
		if (!m_pVertexDeclarations[nIndex] && !m_bDeclarationRequested[nIndex])
		{
			m_bDeclarationRequested[nIndex] = true;
			IRenderDevice* device = CGlobals::GetRenderDevice();
			const VertexElement* elements = CVertexDeclaration::GetPredefinedElements(nIndex);
			if (device && elements)
			{
				// The extra element leaves room for the end marker when a predefined layout uses
				// all kMaxElements entries.
				VertexElement copy[CVertexDeclaration::kMaxElements + 1];
				int n = 0;
				// Stream 0xFF marks the end of the predefined list; the count limit stops the copy
				// from running past the array.
				while (n < CVertexDeclaration::kMaxElements && elements[n].Stream != 0xFF)
				{
					copy[n] = elements[n];
					++n;
				}
				copy[n] = VertexElement::End();
				device->CreateVertexDeclaration(copy, &m_pVertexDeclarations[nIndex]);
			}
		}
		return m_pVertexDeclarations[nIndex];
	}

	int EffectManager::SetVertexDeclaration(int nIndex)
	{
		CVertexDeclaration* decl = GetVertexDeclaration(nIndex);
		// The error code has its top bit set and is therefore non-zero, which UseDeclaration and
		// the terrain case turn into false.
		if (!decl)
			return (int)0x80000008;
		if (IRenderDevice* device = CGlobals::GetRenderDevice())
			device->SetVertexDeclaration(decl);
		return 0;
	}
}
