#pragma once

#include "core/RefCounted.h"
#include "math/Vector2.h"
#include "scene/draw/DebugDraw.h"
#include "scene/object/BaseObject.h"
#include "util/FastRandom.h"
#include "util/Report.h"

#include <cstdint>
#include <string>
#include <vector>

namespace KelmEngine
{
	class CShapeFrustum;
	class CWeatherEffect;
	class WeatherParticleSpawner;

	/** The kinds of weather particle. */
	enum WeatherType
	{
		WeatherType_Rain = 0,
		WeatherType_Snow = 1,
		WeatherType_RainSplash = 2,
		WeatherType_Count = 3,
	};

	/** One weather particle: a camera-facing quad that falls under its own
	* gravity, lit by the block light where it is. Pooled by its spawner. */
	class WeatherParticle : public CParticleElement
	{
	public:
		explicit WeatherParticle(WeatherParticleSpawner* pSpawner);
		~WeatherParticle() override;

		int RenderParticle(SPRITEVERTEX** ppCursor, int nMaxQuads, SceneState* pSceneState) override;
		TextureEntity* GetTexture() override { return m_pTexture; }
		bool IsPointSampled() override { return true; }
		bool IsAlphaTested() override { return false; }

		virtual WeatherType GetWeatherType() const = 0;
		virtual void Init(float x, float y, float z);
		virtual void Reset();
		virtual void SetTexture(TextureEntity* pTexture) { m_pTexture = pTexture; }
		virtual void FrameMove(float dt);
		/** Hands the particle to the frame's drawer unless the frustum culls it. */
		virtual void Draw(SceneState* pState, CShapeFrustum* pFrustum, const Vector3& vRenderOffset);
		virtual void SetFallOnGround();
		virtual void SetDead();
		/** Gives the particle back to its spawner's pool. */
		virtual void RecollectMe();

		bool IsDead() const { return m_bDead; }

		Vector3 m_vPos{0.f, 0.f, 0.f};
		Vector3 m_vSpeed{0.f, 0.f, 0.f};
		float m_fHalfWidth = 0.1f;
		float m_fHalfHeight = 0.1f;
		float m_fLife = 3.f;
		float m_fGroundHeight = 0.f;
		int32_t m_nTileIndex = 0;
		bool m_bDead = false;
		Vector3 m_vRenderOffset{0.f, 0.f, 0.f};
		float m_fGravity = 9.18f;
		ref_ptr<WeatherParticleSpawner> m_pSpawner;
		TextureEntity* m_pTexture = nullptr;
	};

	class RainParticle : public WeatherParticle
	{
	public:
		using WeatherParticle::WeatherParticle;
		WeatherType GetWeatherType() const override { return WeatherType_Rain; }
		void Init(float x, float y, float z) override;
		/** A dying drop throws a splash at the ground below it. */
		void SetDead() override;
	};

	class SnowParticle : public WeatherParticle
	{
	public:
		using WeatherParticle::WeatherParticle;
		WeatherType GetWeatherType() const override { return WeatherType_Snow; }
		void Init(float x, float y, float z) override;
		void FrameMove(float dt) override;

		bool m_bDrifting = false;
		float m_fDriftSpeed = 0.f;
	};

	class RainSplashParticle : public WeatherParticle
	{
	public:
		using WeatherParticle::WeatherParticle;
		WeatherType GetWeatherType() const override { return WeatherType_RainSplash; }
		void Init(float x, float y, float z) override;
		void FrameMove(float dt) override;
	};

	/** Makes and pools the particles of one weather kind (up to the pool size
	* live and pooled), with its texture atlas and spawn settings. */
	class WeatherParticleSpawner : public CBaseObject
	{
	public:
		explicit WeatherParticleSpawner(WeatherType type = WeatherType_Rain);
		~WeatherParticleSpawner() override;

		/** An id of its own, by class name. */
		int GetAttributeClassID() override { return IAttributeFields::GetAttributeClassID(); }
		const char* GetAttributeClassName() override { return "WeatherParticleSpawner"; }
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;

		void SetEnabled(bool b) { m_bEnabled = b; }
		bool IsEnabled() const { return m_bEnabled; }
		/** A particle from the pool, or a new one; null when pool-size particles live. */
		WeatherParticle* CreateEntity();
		/** Takes a dead particle back; a full pool destroys it with a log line. */
		bool RecollectEntity(WeatherParticle* pParticle);
		bool IsSpawnPoolFull() const;
		int GetReusableCount() const { return (int)m_reusable.size(); }
		int GetTotalCount() const { return m_nTotalCount; }

		void SetTextureRowsCols(int nRows, int nCols, int nFirstTile = 0, int nLastTile = -1);
		Vector2 GetTextureRowsCols() const { return Vector2((float)m_nTextureRows, (float)m_nTextureCols); }
		/** The four (u, v) pairs of a tile: bottom-left, top-left, top-right, bottom-right. */
		const Vector2* GetTileUV(int nIndex) const;
		int GetRandomTileIndex();
		void SetTextureFilename(const std::string& sFile);
		TextureEntity* GetTexture() override { return m_pTexture.get(); }

		void Cleanup() override;
		void Clear() { Cleanup(); }

		WeatherType m_nType;
		bool m_bEnabled = false;
		float m_fStrength = 30.f;
		float m_fSpawnRadius = 20.f;
		float m_fSpeed = 1.f;
		FastRandom m_rand;
		int32_t m_nTotalCount = 0;
		int32_t m_nPoolSize = 5000;
		CWeatherEffect* m_pOwner = nullptr;

	private:
		std::vector<WeatherParticle*> m_reusable;
		ref_ptr<TextureEntity> m_pTexture;
		int32_t m_nTextureCols = 1, m_nTextureRows = 1, m_nFirstTile = 0, m_nLastTile = 0;
		std::vector<Vector2> m_tileUVs;
	};

	/** Rain or snow around the camera in a block world: three spawners (rain,
	* snow, splash) as child objects, a live list of particles advanced in fixed
	* 0.05 s steps and handed to the frame's batched particle drawer. Created by
	* scripts as "CWeatherEffect". Main thread only. */
	class CWeatherEffect : public CBaseObject
	{
	public:
		CWeatherEffect();
		~CWeatherEffect() override;

		/** An id of its own, by class name. */
		int GetAttributeClassID() override { return IAttributeFields::GetAttributeClassID(); }
		const char* GetAttributeClassName() override { return "CWeatherEffect"; }
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;
		CAttributeClass* CreateAttributeClass() override;
		static IAttributeFields* CreateInstance();

		void EnableRain(bool b) { EnableWeatherItem(WeatherType_Rain, b); }
		void EnableSnow(bool b) { EnableWeatherItem(WeatherType_Snow, b); }
		void EnableWeatherItem(WeatherType type, bool b);
		bool IsWeatherItemEnabled(WeatherType type) const;
		WeatherParticleSpawner* GetParticleSpawner(WeatherType type) const;
		bool HasActiveSpawners() const;
		void SetRainStrength(float f);
		void SetSnowStrength(float f);

		int PrepareRender(CBaseCamera* pCamera, SceneState* pSceneState) override;
		void Animate(double dTimeDelta, int nRenderNumber = 0) override;
		int Draw(SceneState* pSceneState) override;
		WeatherParticle* AddParticle(float x, float y, float z, WeatherType type);
		void SpawnAllParticles();
		/** Scatters 3 s² (at most 300) points around the camera, skipping those under a roof. */
		void SpawnParticles(WeatherParticleSpawner* pSpawner, float fStrength);
		void Cleanup() override;

		const std::vector<WeatherParticle*>& GetParticles() const { return m_particles; }

	private:
		WeatherParticleSpawner* m_spawners[WeatherType_Count] = {};
		FastRandom m_rand;
		std::vector<WeatherParticle*> m_particles;
		Tick m_tick{0.05f};
	};
}
