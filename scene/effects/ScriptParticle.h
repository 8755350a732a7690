#pragma once

#include "core/RefCounted.h"
#include "math/Vector3.h"
#include "scene/draw/DebugDraw.h"
#include "scene/object/TileObject.h"

#include <cstdint>
#include <string>
#include <vector>

namespace KelmEngine
{
	/** A scene object whose particles a script writes one at a time through
	* attribute fields ("beginParticle", the particle fields, "endParticle"; "clear"
	* starts over) and that draws every closed particle each frame as a coloured,
	* textured billboard through the frame's batched particle drawer. Positions
	* are relative to the object. Created by scripts as "CScriptParticle". */
	class CScriptParticle : public CTileObject
	{
	public:
		/** One particle: a quad of a size, colour, texture rectangle and rotation. */
		class SParticleElement : public CParticleElement
		{
		public:
			explicit SParticleElement(CScriptParticle* pOwner) : m_pOwner(pOwner) {}
			int RenderParticle(SPRITEVERTEX** ppCursor, int nMaxQuads, SceneState* pSceneState) override;
			TextureEntity* GetTexture() override;

			CScriptParticle* m_pOwner;
			Vector3 m_vPos{0.f, 0.f, 0.f};
			float m_fWidth = 0.f, m_fHeight = 0.f;
			float m_uvOffset[2] = {0.f, 0.f};
			float m_uvScale[2] = {1.f, 1.f};
			float m_color[4] = {1.f, 1.f, 1.f, 1.f};
			Vector3 m_vOwnerOffset{0.f, 0.f, 0.f};
			float m_fRotation = 0.f;
		};

		enum BillboardType
		{
			BBT_POINT = 0,
			BBT_ORIENTED_COMMON = 1,
			BBT_ORIENTED_SELF = 2,
			BBT_PERPENDICULAR_COMMON = 3,
			BBT_PERPENDICULAR_SELF = 4,
		};

		CScriptParticle();
		~CScriptParticle() override;

		/** An id of its own, by class name. */
		int GetAttributeClassID() override { return IAttributeFields::GetAttributeClassID(); }
		const char* GetAttributeClassName() override { return "CScriptParticle"; }
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;
		CAttributeClass* CreateAttributeClass() override;
		static IAttributeFields* CreateInstance();

		void clear();
		void beginParticle();
		void endParticle();
		void setParticlePosition(float x, float y, float z);
		void setParticleUVOffset(float u, float v);
		void setParticleUVScale(float u, float v);
		void setParticleColour(float r, float g, float b, float a);
		void setParticleSize(float w, float h);
		void setParticleRotation(float r);
		/** A file name, optionally followed by "#x y width height" naming a rectangle of it. */
		void setTexture(const std::string& sName);
		void setBillboardType(const std::string& sName);
		void setRotationType(const std::string& sName);
		void setCommonDirection(float x, float y, float z) { m_vCommonDirection = Vector3(x, y, z); }
		void setCommonUp(float x, float y, float z) { m_vCommonUp = Vector3(x, y, z); }
		void setPointRenderingEnable(bool b) { m_bPointRendering = b; }
		void setAccurateFacing(bool b) { m_bAccurateFacing = b; }

		int Draw(SceneState* pSceneState) override;

		/** The texture rectangle particles use: (u, v, width, height), all 0 without one or before the texture's size is known. */
		void GetTextureRect(float out[4]);
		SParticleElement* GetCurrentParticle() { return m_pCurrent; }
		const std::vector<SParticleElement*>& GetActiveParticles() const { return m_active; }
		TextureEntity* GetTextureEntity() { return m_pTexture.get(); }
		int GetBillboardType() const { return m_nBillboardType; }
		int GetRotationType() const { return m_nRotationType; }
		/** The two billboard axes of a particle seen with the view matrix from the eye. */
		void GenBillboardAxes(const SParticleElement& p, const Matrix4& view, const Vector3& vEye, Vector3& X, Vector3& Y) const;
		/** The four corners (A, B, C, E) of a particle around centre P, with their texture coordinates. */
		void GenVertices(const SParticleElement& p, const Vector3& P, const Vector3& X, const Vector3& Y, Vector3 pos[4], float uv[4][2]) const;

	private:
		std::vector<SParticleElement*> m_active;
		std::vector<SParticleElement*> m_free;
		SParticleElement* m_pCurrent = nullptr;
		ref_ptr<TextureEntity> m_pTexture;
		int32_t m_rect[4] = {0, 0, 0, 0};
		int32_t m_nBillboardType = BBT_POINT;
		Vector3 m_vCommonDirection{0.f, 0.f, 1.f};
		Vector3 m_vCommonUp{0.f, 1.f, 0.f};
		bool m_bPointRendering = false;
		bool m_bAccurateFacing = false;
		int32_t m_nRotationType = 1;
	};
}
