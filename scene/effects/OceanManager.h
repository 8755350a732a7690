#pragma once

#include "core/IAttributeFields.h"
#include "core/RefCounted.h"
#include "math/LinearColor.h"
#include "math/Vector3.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>

namespace KelmEngine
{
	class TextureEntity;

	/** One ripple on the water surface. */
	struct Ripple
	{
		explicit Ripple(const Vector3& pos) : m_vPos(pos) {}
		float m_fLife = 1.5f;
		float m_fSpeed = 1.0f;
		Vector3 m_vPos;
		float m_fAge = 0.1f;
	};

	/** The ripples on the surface, oldest first. */
	class RippleList
	{
	public:
		/** Ages every ripple by speed × dt and drops those that reached their life. */
		void FrameMove(float dt);
		void ClearAll() { m_ripples.clear(); }
		size_t GetCount() const { return m_ripples.size(); }
		const std::list<Ripple>& GetRipples() const { return m_ripples; }
		void Append(const Vector3& pos) { m_ripples.emplace_back(pos); }
		void RemoveOldest() { if (!m_ripples.empty()) m_ripples.pop_front(); }

	private:
		std::list<Ripple> m_ripples;
	};

	/** A height field cached for the surface under a terrain tile; owned by the
	* ocean's terrain cache and opaque to it. */
	class IOceanHeightField
	{
	public:
		virtual ~IOceanHeightField() = default;
	};

	/** The single global ocean: whether the water exists, its level, the under
	* water test, a bounded ripple list and script-visible surface settings. It
	* draws nothing. Main thread only. */
	class COceanManager : public IAttributeFields
	{
	public:
		enum ReflectionItem : int
		{
			R_SKY_BOX = 0,
			R_TERRAIN = 1,
			R_MESH_FRONT_TO_BACK = 2,
			R_MESH_BACK_TO_FRONT = 3,
			R_CHARACTERS = 4,
			R_PLAYER = 5,
			R_MESH_TRANSPARENT = 6,
			MAX_NUM_REFLECTION_ITEMS = 7,
		};

		static COceanManager* GetInstance();

		COceanManager();
		~COceanManager() override;
		COceanManager(const COceanManager&) = delete;
		COceanManager& operator=(const COceanManager&) = delete;

		int GetAttributeClassID() override { return AttributeClassId::OceanManager; }
		const char* GetAttributeClassName() override { return "COceanManager"; }
		const char* GetAttributeClassDescription() override { return ""; }
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;

		/** Wind, the created flag and the ripple texture; once at start-up after the GUI. */
		bool create();
		/** Empties the terrain cache and releases every texture held. */
		void Cleanup();
		void CleanupTerrainCache();

		/** Disabling clears the ripples; the level is set either way. */
		void SetGlobalWater(bool bEnable, float fLevel);
		void EnableOcean(bool bEnable);
		bool OceanEnabled() const { return m_bEnabled; }
		float GetWaterLevel() const { return m_fWaterLevel; }
		float GetMaxWaterLevel() const { return m_fWaterLevel; }
		void SetWaterLevel(float fLevel) { m_fWaterLevel = fLevel; }
		/** False when disabled; a point on the surface is under water, NaN is not. */
		bool IsPointUnderWater(const Vector3& vPos) const;
		bool IsUnderWater() const { return m_bUnderWater; }

		/** Adds a ripple, dropping the oldest when the list is full. */
		void AddRipple(const Vector3& vPos);
		const RippleList& GetRipples() const { return m_ripples; }
		/** Asks for the surface to be rebuilt; nothing draws it here. */
		void ForceUpdateOcean() { m_bForceUpdate = true; }

		float GetWindSpeed() const { return m_fWindSpeed; }
		void SetWindSpeed(float f) { m_fWindSpeed = f; }
		void SetWindDirection(float fAngle);
		float GetWindDirection() const;

		void EnableReflectionItem(ReflectionItem item, bool bEnable);
		bool IsReflectionItemEnabled(ReflectionItem item) const;
		bool IsRedrawStillReflection() const;

		bool IsAnimateFFT() const { return m_bAnimateFFT; }
		void SetAnimateFFT(bool b) { m_bAnimateFFT = b; }
		int GetRenderTechnique() const { return m_nRenderTechnique; }
		void SetRenderTechnique(unsigned int) {}

		LinearColor GetOceanColor() const { return m_oceanColor; }
		void SetOceanColor(const Vector3& rgb) { m_oceanColor = LinearColor(rgb.x, rgb.y, rgb.z, 1.f); }

		/** The terrain cache: tile id to its owned height field. */
		std::map<int32_t, std::unique_ptr<IOceanHeightField>>& GetTerrainCache() { return m_terrainCache; }
		bool IsCreated() const { return m_bCreated; }

		void InitDeviceObjects() {}
		void RestoreDeviceObjects() {}
		void InvalidateDeviceObjects() {}
		void DeleteDeviceObjects() {}

	private:
		bool m_bAnimateFFT = true;
		RippleList m_ripples;
		int32_t m_nMaxRippleCount = 10;
		float m_fWaterLevel = 0.f;
		bool m_bEnabled = false;
		LinearColor m_oceanColor{0.2f, 0.3f, 0.3f, 1.0f};
		float m_windDir[2] = {0.f, 0.f};
		float m_fWindSpeed = 0.f;
		std::map<int32_t, std::unique_ptr<IOceanHeightField>> m_terrainCache;
		bool m_bUnderWater = false;
		int32_t m_nRenderTechnique = 3;
		bool m_reflectionItems[MAX_NUM_REFLECTION_ITEMS] = {true, false, false, false, false, false, false};
		bool m_bCreated = false;
		bool m_bForceUpdate = false;
		ref_ptr<TextureEntity> m_pRippleTexture;
	};
}
