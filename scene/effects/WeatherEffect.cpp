/*
 * Simulates rain and snow around the camera with pooled particles. PrepareRender first animates,
 * where each tick spawns new particles, moves the live ones and returns the dead to their
 * spawner's pool, and then draws, handing visible particles to the batched drawer. A dying
 * raindrop calls back into the effect to add a splash, so the live list can grow while it is being
 * walked. Particles hold a reference to their spawner and the spawner's pool holds the particles,
 * so Cleanup has to empty the pools to break that cycle.
 */
#include "scene/effects/WeatherEffect.h"

#include "assets/TextureEntity.h"
#include "assets/world/KelmWorldAsset.h"
#include "core/AttributeClass.h"
#include "math/NumberCast.h"
#include "math/ShapeFrustum.h"
#include "scene/ISceneBlockWorld.h"
#include "scene/IScene.h"
#include "scene/SceneState.h"
#include "scene/camera/BaseCamera.h"
#include "scene/draw/BatchedElementDraw.h"
#include "util/Logger.h"

#include <algorithm>
#include <cmath>

namespace KelmEngine
{
	namespace
	{
		constexpr float kBlockSize = ISceneBlockWorld::kBlockSize;
		// Height in blocks from which SpawnParticles searches down for the first block of a
		// column.
		constexpr int kRegionHeight = 256;

		// Lets the attribute system create the effect: Create forwards to CreateInstance, while
		// the inherited constructors take the id, name and description.
		class CWeatherAttributeClass : public CAttributeClass
		{
		public:
			using CAttributeClass::CAttributeClass;
			IAttributeFields* Create() override { return CWeatherEffect::CreateInstance(); }
		};
	}

	// ---- particles ----

	WeatherParticle::WeatherParticle(WeatherParticleSpawner* pSpawner) : m_pSpawner(pSpawner) {}
	WeatherParticle::~WeatherParticle() = default;

	// Prepares a new or reused particle. Speed, size and life are overwritten here, so derived
	// classes set their own after calling this. Gravity and ground height are left alone: a reused
	// particle keeps its old ground height until whoever added it sets a new one.
	void WeatherParticle::Init(float x, float y, float z)
	{
		m_bDead = false;
		m_vPos = Vector3(x, y, z);
		const float r = m_pSpawner ? m_pSpawner->m_rand.random() : 0.f;
		// Starts with a random downward speed; r = 0.5 gives -1.3.
		m_vSpeed = Vector3(0.f, -(2.f * r + 0.3f), 0.f);
		m_fHalfWidth = m_fHalfHeight = 0.1f;
		m_fLife = 3.f;
		if (m_pSpawner)
		{
			m_pTexture = m_pSpawner->GetTexture();
			m_nTileIndex = m_pSpawner->GetRandomTileIndex();
		}
	}

	void WeatherParticle::Reset()
	{
		m_vSpeed = Vector3(0.f, 0.f, 0.f);
		m_bDead = false;
	}

	// Advances height, landing and life by one step; sideways motion belongs to the derived
	// classes, which add it before calling this.
	void WeatherParticle::FrameMove(float dt)
	{
		const float v = m_vSpeed.y - m_fGravity * dt;
		m_vPos.y += v * dt;
		// The 2% damping is applied per step, not per second, so fall speed depends on the fixed
		// step. With gravity 9.18 and 0.05 s steps the fall levels off near 22.95 units per
		// second.
		m_vSpeed.y = v * 0.98f;
		if (m_fGroundHeight > m_vPos.y)
		{
			m_vPos.y = m_fGroundHeight;
			SetFallOnGround();
		}
		// A life that is already negative is not counted down, so running out of time triggers
		// SetDead once.
		if (m_fLife >= 0.f)
		{
			m_fLife -= dt;
			if (m_fLife < 0.f)
				SetDead();
		}
	}

	void WeatherParticle::SetFallOnGround()
	{
		// Landing kills on a coin flip. A survivor stays clamped to the ground and, as gravity
		// pulls it below again, gets another flip on the next step.
		if (m_pSpawner && m_pSpawner->m_rand.randomBoolean())
			SetDead();
	}

	void WeatherParticle::SetDead() { m_bDead = true; }

	void WeatherParticle::RecollectMe()
	{
		if (m_pSpawner)
			m_pSpawner->RecollectEntity(this);
	}

	void WeatherParticle::Draw(SceneState* pState, CShapeFrustum* pFrustum, const Vector3& vRenderOffset)
	{
		// The bottom and top of the quad, in render coordinates, stand for the whole particle in
		// the culling test; its width is ignored. Without a frustum nothing is culled.
		const Vector3 points[2] = {Vector3(m_vPos.x, m_vPos.y - m_fHalfHeight, m_vPos.z) + vRenderOffset,
			Vector3(m_vPos.x, m_vPos.y + m_fHalfHeight, m_vPos.z) + vRenderOffset};
		if (pFrustum != nullptr && !pFrustum->CullPointsWithFrustum(points, 2))
			return;
		// RenderParticle adds this offset to the vertices, so it has to be stored before the
		// drawer receives the particle.
		m_vRenderOffset = vRenderOffset;
		if (pState != nullptr)
		{
			if (CBatchedElementDraw* pDrawer = pState->GetBatchedElementDrawer())
				pDrawer->AddParticle(this);
		}
	}

	// Writes one quad as two triangles and moves the cursor past its six vertices, which the
	// buffer must have room for. Returns the number of quads written, 0 or 1.
	int WeatherParticle::RenderParticle(SPRITEVERTEX** ppCursor, int nMaxQuads, SceneState* pSceneState)
	{
		if (m_bDead || nMaxQuads < 1 || ppCursor == nullptr || *ppCursor == nullptr)
			return 0;
		ISceneBlockWorld& world = ISceneBlockWorld::Current();
		uint16_t bx, by, bz;
		// Takes the light just above the particle's top edge. The level from 0 to 15 becomes a
		// grey of 0 to 240: level 8 gives 0xFF808080.
		world.ConvertToBlockIndex(m_vPos.x, m_vPos.y + m_fHalfHeight + 0.01f, m_vPos.z, bx, by, bz);
		const uint32_t g = (uint32_t)(world.GetBlockBrightness(bx, by, bz) & 0xF) * 16u;
		const uint32_t color = 0xFF000000u | (g << 16) | (g << 8) | g;
		const Vector3 corners[4] = {Vector3(-m_fHalfWidth, -m_fHalfHeight, 0.f), Vector3(-m_fHalfWidth, m_fHalfHeight, 0.f),
			Vector3(m_fHalfWidth, m_fHalfHeight, 0.f), Vector3(m_fHalfWidth, -m_fHalfHeight, 0.f)};
		// The corners above run bottom-left, top-left, top-right, bottom-right, the same order as
		// the tile's coordinates; change both together. A tile index outside the atlas falls back
		// to zero coordinates.
		const Vector2* uv = m_pSpawner ? m_pSpawner->GetTileUV(m_nTileIndex) : nullptr;
		SPRITEVERTEX quad[4];
		for (int i = 0; i < 4; ++i)
		{
			const Vector3 turned = pSceneState != nullptr ? pSceneState->BillBoardInfo().TransformVertexWithoutY(corners[i]) : corners[i];
			quad[i].p = turned + m_vPos + m_vRenderOffset;
			quad[i].color = color;
			quad[i].tu = uv ? uv[i].x : 0.f;
			quad[i].tv = uv ? uv[i].y : 0.f;
		}
		SPRITEVERTEX* out = *ppCursor;
		const int order[6] = {0, 1, 2, 3, 0, 2};
		for (int i = 0; i < 6; ++i)
			out[i] = quad[order[i]];
		*ppCursor = out + 6;
		return 1;
	}

	void RainParticle::Init(float x, float y, float z)
	{
		WeatherParticle::Init(x, y, z);
		m_fHalfWidth = 0.04f;
		m_fHalfHeight = 0.16f;
	}

	// Runs on landing and on timeout alike, so a drop that expires in mid-air still splashes at
	// ground level. Cleanup recollects particles without calling this and makes no splashes.
	void RainParticle::SetDead()
	{
		WeatherParticle::SetDead();
		CWeatherEffect* pOwner = m_pSpawner ? m_pSpawner->m_pOwner : nullptr;
		if (pOwner == nullptr)
			return;
		// The splash starts at ground level, but its own ground lies half a drop height (0.16)
		// lower, so it can sink that far before it counts as landed. With the splash pool full
		// there is no splash.
		if (WeatherParticle* pSplash = pOwner->AddParticle(m_vPos.x, m_fGroundHeight, m_vPos.z, WeatherType_RainSplash))
			pSplash->m_fGroundHeight = m_fGroundHeight - m_fHalfHeight;
	}

	// Needs a spawner, whose random source and speed it reads. The speed scales gravity, so
	// changing it affects flakes initialised afterwards.
	void SnowParticle::Init(float x, float y, float z)
	{
		FastRandom& r = m_pSpawner->m_rand;
		m_bDrifting = r.randomDouble() > 0.1;
		// The difference of two draws gives a drift of either sign: 0.9 and 0.3 give 0.3 units per
		// second. FrameMove applies it to x and z equally, so a flake drifts along a diagonal.
		m_fDriftSpeed = (float)((r.randomDouble() - r.randomDouble()) * 0.5);
		m_fGravity = m_pSpawner->m_fSpeed * 0.2943f;
		WeatherParticle::Init(x, y, z);
		m_fHalfWidth = m_fHalfHeight = 0.03f;
	}

	void SnowParticle::FrameMove(float dt)
	{
		if (m_bDrifting)
		{
			m_vPos.x += m_fDriftSpeed * dt;
			m_vPos.z += m_fDriftSpeed * dt;
		}
		WeatherParticle::FrameMove(dt);
	}

	void RainSplashParticle::Init(float x, float y, float z)
	{
		// The base Init sets a downward speed, so it has to run before the upward launch below.
		// With gravity 18.36 the first 0.05 s step slows the rise from 3 to 2.082.
		WeatherParticle::Init(x, y, z);
		FastRandom& r = m_pSpawner->m_rand;
		m_vSpeed.y = 3.f;
		m_vSpeed.x = (float)(r.randomDouble() - 0.5);
		m_vSpeed.z = (float)(r.randomDouble() - 0.5);
		m_fGravity = 18.36f;
	}

	void RainSplashParticle::FrameMove(float dt)
	{
		m_vPos.x += m_vSpeed.x * dt;
		m_vPos.z += m_vSpeed.z * dt;
		WeatherParticle::FrameMove(dt);
	}

	// ---- spawner ----

	WeatherParticleSpawner::WeatherParticleSpawner(WeatherType type) : m_nType(type) {}

	WeatherParticleSpawner::~WeatherParticleSpawner() { Cleanup(); }

	// Total minus pooled is the number of live particles: 5000 made with 1000 waiting in the pool
	// means 4000 live, so there is still room.
	bool WeatherParticleSpawner::IsSpawnPoolFull() const { return m_nTotalCount - (int)m_reusable.size() >= m_nPoolSize; }

	// Reuses the particle returned last before making a new one. The reference taken on creation
	// stays with the particle while it moves between the live list and the pool, and is dropped by
	// Cleanup or by an overflowing RecollectEntity.
	WeatherParticle* WeatherParticleSpawner::CreateEntity()
	{
		if (IsSpawnPoolFull())
			return nullptr;
		if (!m_reusable.empty())
		{
			WeatherParticle* p = m_reusable.back();
			m_reusable.pop_back();
			return p;
		}
		WeatherParticle* p = nullptr;
		switch (m_nType)
		{
		case WeatherType_Rain: p = new RainParticle(this); break;
		case WeatherType_Snow: p = new SnowParticle(this); break;
		case WeatherType_RainSplash: p = new RainSplashParticle(this); break;
		default: return nullptr;
		}
		p->addref();
		++m_nTotalCount;
		return p;
	}

	// True means the particle was taken, not that it was pooled, so the caller must not use the
	// pointer afterwards. Duplicates are not checked: returning a particle twice would hand it out
	// twice.
	bool WeatherParticleSpawner::RecollectEntity(WeatherParticle* pParticle)
	{
		if (pParticle == nullptr)
			return false;
		// Can happen after m_nPoolSize has been lowered below the number already pooled.
		if ((int)m_reusable.size() >= m_nPoolSize)
		{
			CLogger::GetSingleton().WriteFormated("WeatherParticleSpawner exceeded pool size %d.\n", m_nPoolSize);
			--m_nTotalCount;
			pParticle->Release();
			return true;
		}
		pParticle->Reset();
		m_reusable.push_back(pParticle);
		return true;
	}

	void WeatherParticleSpawner::Cleanup()
	{
		// a pooled particle holds its spawner: let go of the pool before anything else
		std::vector<WeatherParticle*> pool;
		pool.swap(m_reusable);
		m_nTotalCount = 0;
		// Works on the local list alone, because releasing the last particle may also drop the
		// last reference to this spawner.
		for (WeatherParticle* p : pool)
			p->Release();
	}

	// Rebuilds the tile table, treating rows and columns below 1 as 1. A negative nLastTile means
	// the final tile; otherwise the range is clamped into the atlas with last not before first.
	void WeatherParticleSpawner::SetTextureRowsCols(int nRows, int nCols, int nFirstTile, int nLastTile)
	{
		m_nTextureRows = std::max(nRows, 1);
		m_nTextureCols = std::max(nCols, 1);
		const int tiles = m_nTextureRows * m_nTextureCols;
		m_nFirstTile = std::clamp(nFirstTile, 0, tiles - 1);
		m_nLastTile = nLastTile < 0 ? tiles - 1 : std::clamp(nLastTile, m_nFirstTile, tiles - 1);
		m_tileUVs.resize((size_t)tiles * 4);
		for (int i = 0; i < tiles; ++i)
		{
			// Tiles are numbered row by row from the top. In a 2 by 2 atlas tile 2 is row 1,
			// column 0: u from 0 to 0.5, v from 0.5 to 1.
			const int row = i / m_nTextureCols, col = i % m_nTextureCols;
			const float u0 = (float)col / m_nTextureCols, u1 = (float)(col + 1) / m_nTextureCols;
			const float vt = (float)row / m_nTextureRows, vb = (float)(row + 1) / m_nTextureRows;
			Vector2* t = &m_tileUVs[(size_t)i * 4];
			t[0] = Vector2(u0, vb);
			t[1] = Vector2(u0, vt);
			t[2] = Vector2(u1, vt);
			t[3] = Vector2(u1, vb);
		}
	}

	const Vector2* WeatherParticleSpawner::GetTileUV(int nIndex) const
	{
		if (nIndex < 0 || (size_t)nIndex * 4 + 4 > m_tileUVs.size())
			return nullptr;
		return &m_tileUVs[(size_t)nIndex * 4];
	}

	int WeatherParticleSpawner::GetRandomTileIndex()
	{
		return m_nFirstTile == m_nLastTile ? m_nFirstTile : m_rand.random(m_nFirstTile, m_nLastTile);
	}

	// Without a world asset the current texture stays. Particles pick the texture up in Init, so a
	// change shows on those spawned later.
	void WeatherParticleSpawner::SetTextureFilename(const std::string& sFile)
	{
		if (CKelmWorldAsset* pWorld = CKelmWorldAsset::GetSingleton())
			m_pTexture = pWorld->LoadTexture("", sFile, 1);
	}

	int WeatherParticleSpawner::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		typedef WeatherParticleSpawner W;
		CBaseObject::InstallFields(pClass, bOverride);
		const bool o = bOverride;
		pClass->AddField("Enable", FieldType_Bool, [](W* c, bool v) { c->SetEnabled(v); return 0; }, [](W* c, bool* v) { *v = c->IsEnabled(); return 0; },
			nullptr, nullptr, o);
		pClass->AddField("Strength", FieldType_Float, [](W* c, float v) { c->m_fStrength = v; return 0; },
			[](W* c, float* v) { *v = c->m_fStrength; return 0; }, nullptr, nullptr, o);
		pClass->AddField("SpawnRadius", FieldType_Float, [](W* c, float v) { c->m_fSpawnRadius = v; return 0; },
			[](W* c, float* v) { *v = c->m_fSpawnRadius; return 0; }, nullptr, nullptr, o);
		// Values arrive as floats and are saturated to int. Writing this field also resets the
		// tile range to the whole atlas.
		pClass->AddField("TextureRowsCols", FieldType_Vector2, [](W* c, Vector2 v) { c->SetTextureRowsCols(KelmEngine::SaturatingCast<int>(v.x), KelmEngine::SaturatingCast<int>(v.y), 0, -1); return 0; },
			[](W* c, Vector2* v) { *v = c->GetTextureRowsCols(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("Texture", FieldType_String, [](W* c, const char* v) { c->SetTextureFilename(v ? v : ""); return 0; }, nullptr, nullptr,
			nullptr, o);
		pClass->AddField("speed", FieldType_Float, [](W* c, float v) { c->m_fSpeed = v; return 0; }, [](W* c, float* v) { *v = c->m_fSpeed; return 0; },
			nullptr, nullptr, o);
		return 0;
	}

	// ---- effect ----

	CWeatherEffect::CWeatherEffect()
	{
		SetIdentifier("WeatherEffect");
		// The table has an entry for every weather type, so each slot of m_spawners is filled; the
		// strength setters and SpawnAllParticles rely on that and do not test for null.
		static const struct
		{
			const char* name;
			WeatherType type;
			const char* texture;
			int rows, cols;
		} kSpawners[] = {
			{"rain", WeatherType_Rain, "Texture/blocks/particle_rain.png", 1, 4},
			{"snow", WeatherType_Snow, "Texture/blocks/particle_snow.png", 2, 2},
			{"rain_splash", WeatherType_RainSplash, "Texture/blocks/particle_rain_splash.png", 2, 2},
		};
		for (const auto& k : kSpawners)
		{
			WeatherParticleSpawner* pSpawner = new WeatherParticleSpawner(k.type);
			pSpawner->SetIdentifier(k.name);
			pSpawner->SetTextureFilename(k.texture);
			pSpawner->SetTextureRowsCols(k.rows, k.cols, 0, -1);
			pSpawner->m_fSpawnRadius = 20.f;
			// A plain back pointer, through which a dying raindrop reaches AddParticle.
			pSpawner->m_pOwner = this;
			m_spawners[k.type] = pSpawner;
			AddChild(pSpawner);
		}
	}

	CWeatherEffect::~CWeatherEffect() { Cleanup(); }

	IAttributeFields* CWeatherEffect::CreateInstance()
	{
		CWeatherEffect* p = new CWeatherEffect();
		p->AddToAutoReleasePool();
		return p;
	}

	CAttributeClass* CWeatherEffect::CreateAttributeClass()
	{
		return new CWeatherAttributeClass(GetAttributeClassID(), GetAttributeClassName(), GetAttributeClassDescription());
	}

	// Turning an item off stops its spawning but leaves its live particles. They finish falling
	// while another spawner is enabled; with none enabled they are neither moved nor drawn, and
	// carry on when one is turned on again.
	void CWeatherEffect::EnableWeatherItem(WeatherType type, bool b)
	{
		if (WeatherParticleSpawner* p = GetParticleSpawner(type))
			p->SetEnabled(b);
	}

	bool CWeatherEffect::IsWeatherItemEnabled(WeatherType type) const
	{
		const WeatherParticleSpawner* p = GetParticleSpawner(type);
		return p != nullptr && p->IsEnabled();
	}

	WeatherParticleSpawner* CWeatherEffect::GetParticleSpawner(WeatherType type) const
	{
		// The unsigned cast turns a negative type into a large number, so one comparison covers
		// both ends of the range.
		return (unsigned)type < WeatherType_Count ? m_spawners[type] : nullptr;
	}

	bool CWeatherEffect::HasActiveSpawners() const
	{
		for (WeatherParticleSpawner* p : m_spawners)
			if (p != nullptr && p->IsEnabled())
				return true;
		return false;
	}

	void CWeatherEffect::SetRainStrength(float f) { m_spawners[WeatherType_Rain]->m_fStrength = f; }
	void CWeatherEffect::SetSnowStrength(float f) { m_spawners[WeatherType_Snow]->m_fStrength = f; }

	int CWeatherEffect::PrepareRender(CBaseCamera*, SceneState* pSceneState)
	{
		// Animating first lets particles spawned in this frame be drawn in it. Without a scene
		// state the time step is zero.
		Animate(pSceneState != nullptr ? pSceneState->m_dTimeDelta : 0.0);
		Draw(pSceneState);
		return 0;
	}

	// Does not look at the enabled flag, which is how splashes appear while their spawner is off.
	// Returns null for an unknown type or a full pool; otherwise the caller should set the ground
	// height.
	WeatherParticle* CWeatherEffect::AddParticle(float x, float y, float z, WeatherType type)
	{
		WeatherParticleSpawner* pSpawner = GetParticleSpawner(type);
		WeatherParticle* p = pSpawner != nullptr ? pSpawner->CreateEntity() : nullptr;
		if (p == nullptr)
			return nullptr;
		p->Init(x, y, z);
		m_particles.push_back(p);
		return p;
	}

	void CWeatherEffect::SpawnAllParticles()
	{
		for (WeatherParticleSpawner* p : m_spawners)
			if (p->IsEnabled() && p->m_fStrength > 0.f)
				SpawnParticles(p, p->m_fStrength);
	}

	void CWeatherEffect::SpawnParticles(WeatherParticleSpawner* pSpawner, float fStrength)
	{
		// Strength 2 gives 12 particles per step and 0.1 rounds up to 1; from 10 upwards the cap
		// of 300 applies, as it does for the default of 30.
		const int count = KelmEngine::SaturatingCast<int>(std::ceil(std::min(3.f * fStrength * fStrength, 300.f)));
		CBaseCamera* pCamera = IScene::GetInstance().GetCurrentCamera();
		const DVector3 eye = pCamera != nullptr ? pCamera->GetEyePosition() : DVector3(0.0, 0.0, 0.0);
		const float R = pSpawner->m_fSpawnRadius;
		ISceneBlockWorld& world = ISceneBlockWorld::Current();
		for (int i = 0; i < count; ++i)
		{
			const float r1 = m_rand.random(), r2 = m_rand.random(), r3 = m_rand.random(), r4 = m_rand.random(), r5 = m_rand.random(),
						r6 = m_rand.random();
			// Subtracting two draws spreads the points to both sides of the eye, scaled by the
			// spawn radius on each axis.
			const float x = (r1 - r2) * R + (float)eye.x, y = (r3 - r4) * R + (float)eye.y, z = (r5 - r6) * R + (float)eye.z;
			uint16_t bx, by, bz;
			world.ConvertToBlockIndex(x, y, z, bx, by, bz);
			uint16_t templateId = 0;
			const int dist = world.FindFirstBlock(bx, (uint16_t)kRegionHeight, bz, 5, kRegionHeight, 13, &templateId);
			int row = 0;
			if (dist >= 0)
			{
				// The search starts at row 256, so a distance of 156 means row 100. A point level
				// with or below that block is skipped. The ground is the block's top face, (100 +
				// 1) * kBlockSize; when nothing is found row stays 0.
				row = kRegionHeight - dist;
				// under a roof
				if (templateId != 0 && row >= (int)by)
					continue;
			}
			if (WeatherParticle* p = AddParticle(x, y, z, pSpawner->m_nType))
				p->m_fGroundHeight = (float)row * kBlockSize + kBlockSize;
		}
	}

	void CWeatherEffect::Animate(double dTimeDelta, int)
	{
		// The tick is tested first so that it receives the elapsed time even with no spawner
		// enabled. One call runs at most one step, however long the frame took.
		if (!m_tick.IsTick((float)dTimeDelta) || !HasActiveSpawners())
			return;
		SpawnAllParticles();
		const float dt = m_tick.GetInverval();
		// FrameMove can append a splash to m_particles and reallocate it, so the loop goes by
		// index and reads the size afresh. Splashes added on the way are moved in the same pass.
		for (size_t i = 0; i < m_particles.size();)
		{
			WeatherParticle* p = m_particles[i];
			p->FrameMove(dt);
			if (p->IsDead())
			{
				p->RecollectMe();
				// Fills the gap with the last particle and leaves i as it is, so the one moved
				// here still gets its step. List order is not kept.
				m_particles[i] = m_particles.back();
				m_particles.pop_back();
			}
			else
				++i;
		}
	}

	int CWeatherEffect::Draw(SceneState* pSceneState)
	{
		if (!HasActiveSpawners() || pSceneState == nullptr)
			return 0;
		IScene* pScene = pSceneState->GetScene();
		const DVector3 origin = pScene != nullptr ? pScene->GetRenderOrigin() : DVector3(0.0, 0.0, 0.0);
		// Particles are kept in world coordinates; adding the negated render origin brings them
		// into render coordinates.
		const Vector3 offset(-(float)origin.x, -(float)origin.y, -(float)origin.z);
		CBaseCamera* pCamera = pScene != nullptr ? pScene->GetCurrentCamera() : nullptr;
		CShapeFrustum* pFrustum = pCamera != nullptr ? pCamera->GetObjectFrustum() : nullptr;
		for (WeatherParticle* p : m_particles)
			if (!p->IsDead())
				p->Draw(pSceneState, pFrustum, offset);
		return 0;
	}

	// Live particles go back to their pools before the pools are emptied; in the reverse order
	// they would stay pooled and keep their spawners referenced. The spawners themselves remain,
	// disabled, and can be enabled again.
	void CWeatherEffect::Cleanup()
	{
		std::vector<WeatherParticle*> live;
		live.swap(m_particles);
		for (WeatherParticle* p : live)
			p->RecollectMe();
		for (WeatherParticleSpawner* p : m_spawners)
		{
			if (p == nullptr)
				continue;
			p->SetEnabled(false);
			p->Clear();
		}
	}

	int CWeatherEffect::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		typedef CWeatherEffect E;
		CBaseObject::InstallFields(pClass, bOverride);
		const bool o = bOverride;
		// These four fields have no getter and can be written but not read back.
		pClass->AddField("EnableSnow", FieldType_Bool, [](E* c, bool v) { c->EnableSnow(v); return 0; }, nullptr, nullptr, nullptr, o);
		pClass->AddField("EnableRain", FieldType_Bool, [](E* c, bool v) { c->EnableRain(v); return 0; }, nullptr, nullptr, nullptr, o);
		pClass->AddField("RainStrength", FieldType_Float, [](E* c, float v) { c->SetRainStrength(v); return 0; }, nullptr, nullptr, nullptr, o);
		pClass->AddField("SnowStrength", FieldType_Float, [](E* c, float v) { c->SetSnowStrength(v); return 0; }, nullptr, nullptr, nullptr, o);
		return 0;
	}
}
