/*
 * Moves, ages and draws the debris fragments of a broken block. Animate counts the lifetime down
 * and moves the fragment by its speed, working in offsets from the centre of its current block;
 * UpdateParams rebuilds block, centre and offset from the position after SetPosition, or once the
 * offset leaves the block. For drawing, PrepareRender tests the frustum and Draw hands an element
 * to the batched drawer; the element's RenderParticle then has the fragment write its vertices.
 * The fragment owns its element, while the element refers back weakly, so the two form no
 * ownership cycle.
 */
#include "scene/object/BlockPieceParticle.h"

#include "assets/TextureEntity.h"
#include "assets/world/KelmWorldAsset.h"
#include "core/AttributeClass.h"
#include "core/DynamicAttributeField.h"
#include "math/Color.h"
#include "math/NumberCast.h"
#include "scene/ISceneBlockWorld.h"
#include "scene/SceneState.h"
#include "scene/camera/BaseCamera.h"
#include "scene/draw/BatchedElementDraw.h"
#include "util/FastRandom.h"

#include <cmath>

namespace KelmEngine
{
	float CBlockDynamicObject::default_min_speed = 0.3f;
	float CBlockDynamicObject::default_surface_decay = 0.5f;
	float CBlockDynamicObject::default_air_decay = 0.02f;
	float CBlockDynamicObject::default_gravity = 18.36f;
	// The factor applied to the reversed speed, so it is the share kept: at 0.5, an impact at 4
	// rebounds at 2.
	float CBlockDynamicObject::default_speedlost_perbounce = 0.5f;

	namespace
	{
		/** Moves the speed towards 0 by the decay, stopping at 0. */
		void Decay(float& speed, float amount)
		{
			// Clamping at 0 keeps friction from reversing the motion: 0.01 less 0.025 gives 0, not
			// -0.015.
			if (speed > 0.f)
				speed = std::max(0.f, speed - amount);
			else if (speed < 0.f)
				speed = std::min(0.f, speed + amount);
		}

		// One generator serves all fragments, so each draws the next numbers of a common sequence.
		FastRandom& CellRandom()
		{
			static FastRandom s_random;
			return s_random;
		}
	}

	CBlockDynamicObject::CBlockDynamicObject() = default;

	void CBlockDynamicObject::SetPosition(const DVector3& v)
	{
		if (v == m_vPos)
			return;
		// The base stores the position first, because UpdateParams reads m_vPos. Animate writes
		// m_vPos directly and so keeps its block until the offset leaves it.
		CTileObject::SetPosition(v);
		UpdateParams();
	}

	void CBlockDynamicObject::UpdateParams()
	{
		const float r = GetRadius();
		ISceneBlockWorld& world = ISceneBlockWorld::Current();
		// The position marks the bottom of the fragment; adding the radius looks up the block that
		// holds its middle. The offset below is measured from that middle too, which is why
		// Animate subtracts r when it turns an offset back into m_vPos.y.
		world.ConvertToBlockIndex((float)m_vPos.x, (float)m_vPos.y + r, (float)m_vPos.z, m_blockIndex[0], m_blockIndex[1], m_blockIndex[2]);
		m_vBlockCenter = world.ConvertToBlockCenter(m_blockIndex[0], m_blockIndex[1], m_blockIndex[2]);
		m_vOffset = Vector3((float)m_vPos.x - m_vBlockCenter.x, (float)m_vPos.y - m_vBlockCenter.y + r, (float)m_vPos.z - m_vBlockCenter.z);
	}

	bool CBlockDynamicObject::TestCollision(CBaseCamera* pCamera)
	{
		if (pCamera == nullptr)
			return false;
		// Only this one point is tested; the radius plays no part.
		const Vector3 point = GetRenderOffset();
		return pCamera->GetObjectFrustum()->CullPointsWithFrustum(&point, 1);
	}

	// The parent is held weakly: no reference is taken, and GetParent gives null once the parent
	// is gone.
	void CBlockDynamicObject::SetParent(CBaseObject* pParent) { m_parent = pParent; }

	CBaseObject* CBlockDynamicObject::GetParent() { return m_parent.get(); }

	void CBlockDynamicObject::SetDead()
	{
		m_bDead = true;
		AddToDeadObjectPool();
	}

	void CBlockDynamicObject::SetOnGround(bool bOnGround)
	{
		m_bOnGround = bOnGround;
		if (bOnGround && !m_bCanBounce)
			m_vSpeed.y = 0.f;
	}

	void CBlockDynamicObject::Animate(double dTimeDelta, int)
	{
		const float e = (float)dTimeDelta;
		if (m_bDead)
			return;
		// Ageing comes before the rest check, so a fragment lying still also expires. A lifetime
		// that is already negative ends the fragment on its next step.
		if (m_fLifetime >= 0.f)
			m_fLifetime -= e;
		if (m_fLifetime < 0.f)
		{
			SetDead();
			return;
		}
		if (m_bAtRest)
			return;
		const float r = GetRadius();
		const float h = kHalfBlock;
		// the neighbours tested are those of the block the step starts in
		const int i = m_blockIndex[0], j = m_blockIndex[1], k = m_blockIndex[2];
		m_bOnGround = false;

		// vertical: gravity, landing and bouncing on the block below, the ceiling above
		m_vSpeed.y -= default_gravity * e;
		const float y = m_vOffset.y + m_vSpeed.y * e;
		bool bLanded = false;
		// Hitting the floor changes only the speed in this step; the height stays unless the
		// fragment lands.
		if (m_vSpeed.y < 0.f && y - r < -h && ISceneBlockWorld::IsSolid(i, j - 1, k))
		{
			m_vSpeed.y = -m_vSpeed.y * default_speedlost_perbounce;
			// A rebound too weak to outlast one step of gravity plus the minimum speed counts as
			// landing. With a step of 0.05 the limit is 0.918 + 0.3 = 1.218: an impact at 2
			// rebounds at 1 and lands, one at 4 rebounds at 2 and flies on.
			if (std::fabs(default_gravity * e) + default_min_speed > std::fabs(m_vSpeed.y))
			{
				m_vSpeed.y = 0.f;
				m_vPos.y = m_vBlockCenter.y - h;
				bLanded = true;
			}
			// For a fragment that cannot bounce, this also clears the rebound speed just computed.
			SetOnGround(true);
		}
		else if (m_vSpeed.y >= 0.f && y + r > h && ISceneBlockWorld::IsSolid(i, j + 1, k))
		{
			m_vSpeed.y = -m_vSpeed.y * default_speedlost_perbounce;
		}
		else
		{
			m_vOffset.y = y;
			m_vPos.y = y + m_vBlockCenter.y - r;
		}

		// horizontal: friction on the ground, air drag otherwise
		const float decay = (m_vSpeed.y == 0.f ? default_surface_decay : default_air_decay) * e;
		Decay(m_vSpeed.x, decay);
		Decay(m_vSpeed.z, decay);

		// one horizontal axis: bounce off a solid neighbour or move; slow speeds stop
		auto moveAlong = [&](float& speed, float& offset, double& position, float centre, bool bLowSolid, bool bHighSolid) {
			const float next = offset + speed * e;
			if ((speed < 0.f && next - r < -h && bLowSolid) || (speed >= 0.f && next + r > h && bHighSolid))
				speed = -speed * default_speedlost_perbounce;
			else
			{
				offset = next;
				position = next + centre;
			}
			// Rest needs a landing and both horizontal axes stopped; an axis still moving at the
			// minimum speed or faster cancels bLanded.
			if (std::fabs(speed) < default_min_speed)
				speed = 0.f;
			else
				bLanded = false;
		};
		moveAlong(m_vSpeed.x, m_vOffset.x, m_vPos.x, m_vBlockCenter.x, ISceneBlockWorld::IsSolid(i - 1, j, k), ISceneBlockWorld::IsSolid(i + 1, j, k));
		moveAlong(m_vSpeed.z, m_vOffset.z, m_vPos.z, m_vBlockCenter.z, ISceneBlockWorld::IsSolid(i, j, k - 1), ISceneBlockWorld::IsSolid(i, j, k + 1));
		if (bLanded)
		{
			// From here on Animate only counts the lifetime down.
			m_bAtRest = true;
			return;
		}

		// the object left its block: find the new one; inside a solid block it stops
		if (std::fabs(m_vOffset.x) >= h || std::fabs(m_vOffset.y) >= h || std::fabs(m_vOffset.z) >= h)
		{
			// Rebuilds the offset against the new block: with blocks kBlockSize apart, an x offset
			// of 0.55 passes the half side 0.5208 and becomes about -0.49 in the next block.
			UpdateParams();
			if (ISceneBlockWorld::IsSolid(m_blockIndex[0], m_blockIndex[1], m_blockIndex[2]))
			{
				// The fragment is stopped but not marked at rest, so gravity acts on it again in
				// the next step.
				m_vSpeed = Vector3(0.f, 0.f, 0.f);
				m_bOnGround = true;
			}
		}
		m_bAtRest = false;
	}

	int CBlockDynamicObject::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		CTileObject::InstallFields(pClass, bOverride);
		typedef CBlockDynamicObject D;
		const bool o = bOverride;
		pClass->AddField("lifetime", FieldType_Float, [](D* c, float v) { c->SetLifetime(v); return 0; },
			[](D* c, float* v) { *v = c->GetLifetime(); return 0; }, "", "", o);
		pClass->AddField("FadeOutTime", FieldType_Float, [](D* c, float v) { c->SetFadeOutTime(v); return 0; },
			[](D* c, float* v) { *v = c->GetFadeOutTime(); return 0; }, "", "", o);
		pClass->AddField("CanBounce", FieldType_Bool, [](D* c, bool v) { c->SetCanBounce(v); return 0; },
			[](D* c, bool* v) { *v = c->CanBounce(); return 0; }, "", "", o);
		pClass->AddField("Speed", FieldType_Vector3, [](D* c, Vector3 v) { c->SetSpeed(v); return 0; },
			[](D* c, Vector3* v) { *v = c->GetSpeed(); return 0; }, "", "", o);
		return 0;
	}

	CBlockPieceParticleElement::CBlockPieceParticleElement(CBlockPieceParticle* pParticle) : m_particle(pParticle) {}

	int CBlockPieceParticleElement::RenderParticle(SPRITEVERTEX** ppCursor, int nMaxQuads, SceneState* pSceneState)
	{
		CBlockPieceParticle* pParticle = m_particle.get();
		// Returning 0 leaves the cursor where it was; otherwise one quad, six vertices long, is
		// reported.
		if (pParticle == nullptr || nMaxQuads < 1 || ppCursor == nullptr)
			return 0;
		pParticle->RenderParticle(ppCursor, pSceneState);
		return 1;
	}

	TextureEntity* CBlockPieceParticleElement::GetTexture()
	{
		CBlockPieceParticle* pParticle = m_particle.get();
		return pParticle ? pParticle->GetTexture() : nullptr;
	}

	CBlockPieceParticle::CBlockPieceParticle()
	{
		const int a = CellRandom().random(0, 3);
		const int c = CellRandom().random(0, 3);
		SetTextureCell(a, c);
		m_pElement = ref_ptr<CBlockPieceParticleElement>(new CBlockPieceParticleElement(this));
	}

	CBlockPieceParticle::~CBlockPieceParticle()
	{
		if (m_pTexture)
			m_pTexture->Release();
	}

	IAttributeFields* CBlockPieceParticle::CreateInstance()
	{
		CBlockPieceParticle* pObj = new CBlockPieceParticle();
		pObj->AddToAutoReleasePool();
		return pObj;
	}

	void CBlockPieceParticle::SetTextureCell(int a, int c)
	{
		// The texture is split into 4 by 4 cells, with v growing downwards. Column 1, row 2 covers
		// u 0.25 to 0.5 and v 0.5 to 0.75, so its bottom-left corner is (0.25, 0.75).
		const float u0 = a / 4.f, u1 = (a + 1) / 4.f, v0 = c / 4.f, v1 = (c + 1) / 4.f;
		const float uv[8] = {u0, v1, u0, v0, u1, v0, u1, v1};
		std::copy(uv, uv + 8, m_uv);
	}

	void CBlockPieceParticle::SetTextureFilename(const std::string& sFilename)
	{
		CKelmWorldAsset* world = CKelmWorldAsset::GetSingleton();
		TextureEntity* pTexture = world ? world->LoadTexture(sFilename, sFilename, 1) : nullptr;
		if (pTexture == m_pTexture)
			return;
		// The new texture is referenced before the old one is released; the destructor gives back
		// the last reference. Without a world asset the fragment ends up with no texture.
		if (pTexture)
			pTexture->addref();
		if (m_pTexture)
			m_pTexture->Release();
		m_pTexture = pTexture;
	}

	int CBlockPieceParticle::PrepareRender(CBaseCamera* pCamera, SceneState* pSceneState)
	{
		if (TestCollision(pCamera))
			Draw(pSceneState);
		return 0;
	}

	int CBlockPieceParticle::Draw(SceneState* pSceneState)
	{
		if (IsDead() || pSceneState == nullptr)
			return 0;
		if (CBatchedElementDraw* pDrawer = pSceneState->GetBatchedElementDrawer())
			pDrawer->AddParticle(m_pElement.get());
		return 0;
	}

	float CBlockPieceParticle::CalculateOpacity() const
	{
		// With a fade-out time of 1, a remaining lifetime of 0.25 gives 0.25; a fade-out time of 0
		// or less turns fading off and avoids the division.
		return m_fFadeOutTime > 0.f && m_fFadeOutTime > m_fLifetime ? m_fLifetime / m_fFadeOutTime : 1.f;
	}

	uint32_t CBlockPieceParticle::CalculateColor()
	{
		const uint8_t light = ISceneBlockWorld::Current().GetBlockBrightness(m_blockIndex[0], m_blockIndex[1], m_blockIndex[2]);
		// Brightness 15 gives grey 240; the result must fit a byte, so 16 would wrap to 0.
		const uint32_t grey = (uint8_t)(light * 16);
		uint32_t alpha = 255;
		// Uses the same fade rule as CalculateOpacity, so the two must change together. A fifth of
		// the fade-out time left gives alpha 51.
		if (m_fFadeOutTime > 0.f && m_fFadeOutTime > m_fLifetime)
			alpha = (uint32_t)KelmEngine::SaturatingCast<int>(m_fLifetime / m_fFadeOutTime * 255.f) & 0xFF;
		uint32_t color = alpha << 24 | grey << 16 | grey << 8 | grey;
		if (CDynamicAttributeField* pField = GetDynamicField("colorDiffuse"))
		{
			const LinearColor diffuse(Color((uint32_t)pField->GetValue()));
			color = (uint32_t)Color(LinearColor(Color(color)) * diffuse);
		}
		return color;
	}

	void CBlockPieceParticle::RenderParticle(SPRITEVERTEX** ppCursor, SceneState* pSceneState)
	{
		const float r = GetRadius();
		const Vector3 centre = GetRenderOffset() + Vector3(0.f, r, 0.f);
		const uint32_t color = CalculateColor();
		// The corner order must match the coordinate pairs in m_uv, since both are read with the
		// same index.
		const Vector3 corners[4] = {Vector3(-r, -r, 0.f), Vector3(-r, r, 0.f), Vector3(r, r, 0.f), Vector3(r, -r, 0.f)};
		SPRITEVERTEX quad[4];
		for (int n = 0; n < 4; ++n)
		{
			const Vector3 turned = pSceneState ? pSceneState->BillBoardInfo().TransformVertexWithoutY(corners[n]) : corners[n];
			quad[n].p = centre + turned;
			quad[n].color = color;
			quad[n].tu = m_uv[n * 2];
			quad[n].tv = m_uv[n * 2 + 1];
		}
		// Two triangles, 0-1-2 and 3-0-2, with the same winding. The caller must provide room for
		// six vertices, as the space is not checked here.
		static const int kOrder[6] = {0, 1, 2, 3, 0, 2};
		SPRITEVERTEX* pCursor = *ppCursor;
		for (int n : kOrder)
			*pCursor++ = quad[n];
		*ppCursor = pCursor;
	}

	int CBlockPieceParticle::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		CBlockDynamicObject::InstallFields(pClass, bOverride);
		// The field has no getter, so it can only be set; a null string is taken as an empty name.
		pClass->AddField("TextureFilename", FieldType_String,
			[](CBlockPieceParticle* c, const char* v) { c->SetTextureFilename(v ? v : ""); return 0; }, nullptr, "", "", bOverride);
		return 0;
	}
}
