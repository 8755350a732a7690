#pragma once
// Debris of a broken block: short-lived fragments that fly, fall, bounce and
// slide on the solid blocks around them, fade out and remove themselves.
#include "core/RefCounted.h"
#include "math/Vector3.h"
#include "scene/draw/DebugDraw.h"
#include "scene/object/TileObject.h"

#include <cstdint>
#include <string>

namespace KelmEngine
{
	class TextureEntity;
	class CBlockPieceParticle;

	/** A point-like object that moves through the block grid one block at a
	 * time, testing only the six neighbours of its block for collisions. It is
	 * not filed in the scene's tile tree. */
	class CBlockDynamicObject : public CTileObject
	{
	public:
		/** Side of a block and its half. */
		static constexpr float kBlockSize = 1.0416666f;
		static constexpr float kHalfBlock = kBlockSize / 2.f;

		static float default_min_speed;
		static float default_surface_decay;
		static float default_air_decay;
		static float default_gravity;
		static float default_speedlost_perbounce;

		CBlockDynamicObject();
		ATTRIBUTE_DEFINE_CLASS(CBlockDynamicObject);
		ATTRIBUTE_SUPPORT_CREATE_FACTORY(CBlockDynamicObject);
		int GetAttributeClassID() override { return IAttributeFields::GetAttributeClassID(); }
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;

		/** A changed position recomputes the block, its centre and the offset. */
		void SetPosition(const DVector3& v) override;
		/** True when the object's point lies in the camera's object frustum. */
		bool TestCollision(CBaseCamera* pCamera) override;
		void SetParent(CBaseObject* pParent) override;
		CBaseObject* GetParent() override;
		bool IsDead() override { return m_bDead; }
		/** Marks the object dead and hands it to the scene's dead-object pool. */
		void SetDead() override;
		void Animate(double dTimeDelta, int nRenderNumber = 0) override;
		bool IsTileObject() override { return false; }

		void SetOnGround(bool bOnGround);
		bool IsOnGround() const { return m_bOnGround; }
		void UpdateParams();

		const Vector3& GetSpeed() const { return m_vSpeed; }
		void SetSpeed(const Vector3& v) { m_vSpeed = v; }
		float GetLifetime() const { return m_fLifetime; }
		void SetLifetime(float f) { m_fLifetime = f; }
		float GetFadeOutTime() const { return m_fFadeOutTime; }
		void SetFadeOutTime(float f) { m_fFadeOutTime = f; }
		bool CanBounce() const { return m_bCanBounce; }
		void SetCanBounce(bool b) { m_bCanBounce = b; }
		bool IsAtRest() const { return m_bAtRest; }
		const Vector3& GetBlockCenter() const { return m_vBlockCenter; }
		const Vector3& GetOffset() const { return m_vOffset; }
		void GetBlockIndex(uint16_t out[3]) const { out[0] = m_blockIndex[0]; out[1] = m_blockIndex[1]; out[2] = m_blockIndex[2]; }

	protected:
		Vector3 m_vSpeed{0.f, 0.f, 0.f};
		Vector3 m_vBlockCenter{0.f, 0.f, 0.f};
		Vector3 m_vOffset{0.f, 0.f, 0.f};
		uint16_t m_blockIndex[3] = {0, 0, 0};
		float m_fLifetime = 2.f;
		float m_fFadeOutTime = 1.f;
		bool m_bAtRest = false;
		bool m_bCanBounce = true;
		bool m_bOnGround = false;
		bool m_bDead = false;
		weak_ptr<IObject, CBaseObject> m_parent;
	};

	/** What the batched drawer holds of a fragment; it refers to the fragment
	 * weakly and draws nothing once the fragment is gone. */
	class CBlockPieceParticleElement : public CParticleElement
	{
	public:
		explicit CBlockPieceParticleElement(CBlockPieceParticle* pParticle);
		int RenderParticle(SPRITEVERTEX** ppCursor, int nMaxQuads, SceneState* pSceneState) override;
		TextureEntity* GetTexture() override;
		bool IsPointSampled() override { return true; }

	private:
		weak_ptr<IObject, CBlockPieceParticle> m_particle;
	};

	/** One fragment of debris, drawn as a camera-facing square showing a random
	 * quarter-by-quarter cell of its block texture, lit by its block. */
	class CBlockPieceParticle : public CBlockDynamicObject
	{
	public:
		CBlockPieceParticle();
		~CBlockPieceParticle() override;
		ATTRIBUTE_DEFINE_CLASS(CBlockPieceParticle);
		ATTRIBUTE_SUPPORT_CREATE_FACTORY(CBlockPieceParticle);
		int GetAttributeClassID() override { return IAttributeFields::GetAttributeClassID(); }
		/** A new fragment in the auto-release pool, as scripts create it by class name. */
		static IAttributeFields* CreateInstance();
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;

		TextureEntity* GetTexture() override { return m_pTexture; }
		int PrepareRender(CBaseCamera* pCamera, SceneState* pSceneState) override;
		int Draw(SceneState* pSceneState) override;

		void SetTextureFilename(const std::string& sFilename);
		/** lifetime / fade-out time while fading out, else 1. */
		float CalculateOpacity() const;
		/** The fragment's colour: its block's grey light, its fade and "colorDiffuse". */
		uint32_t CalculateColor();
		/** Writes the fragment's six vertices at the cursor and advances it. */
		void RenderParticle(SPRITEVERTEX** ppCursor, SceneState* pSceneState);

		/** Corners bottom-left, top-left, top-right, bottom-right of the cell of
		 * column a and row c (each 0..3). */
		void SetTextureCell(int a, int c);
		const float* GetTextureCoords() const { return m_uv; }
		CBlockPieceParticleElement* GetParticleElement() { return m_pElement.get(); }

	private:
		TextureEntity* m_pTexture = nullptr;
		float m_uv[8] = {};
		ref_ptr<CBlockPieceParticleElement> m_pElement;
	};
}
