#pragma once

#include "math/LinearColor.h"
#include "math/Vector2.h"
#include "math/Vector3.h"

#include <cstdint>
#include <vector>

namespace KelmEngine
{
	class TextureEntity;

	/** The surface colours and specular power a face group is drawn with. */
	struct FaceGroupMaterial
	{
		LinearColor Diffuse{1.f, 1.f, 1.f, 1.f};
		LinearColor Ambient{0.f, 0.f, 0.f, 1.f};
		LinearColor Specular{0.f, 0.f, 0.f, 1.f};
		LinearColor Emissive{0.f, 0.f, 0.f, 1.f};
		float Power = 0.f;
	};

	/** The faces of one translucent render pass of a model in a form drawn on
	* its own, after the opaque scene and far to near: copies of positions,
	* normals and texture coordinates (three per triangle; four bone weights and
	* indices per position when skinned), its texture, material, blend switches
	* and centre. Owned by its model; the scene's sorted face groups hold it
	* for one frame. */
	class CFaceGroup
	{
	public:
		/** The mean of the positions; nothing without positions. */
		void UpdateCenterPos();

		bool m_alphaBlending = false;
		bool m_alphaTesting = false;
		bool m_disableZWrite = false;
		bool m_bLighting = false;
		bool m_bAdditive = false;
		bool m_bSkinned = false;
		/** Not counted; a group without one is not drawn. */
		TextureEntity* m_pTexture = nullptr;
		FaceGroupMaterial m_material;
		/** Higher orders are drawn first. */
		int32_t m_order = 0;
		Vector3 m_vCenterPos{0.f, 0.f, 0.f};
		int32_t m_nNumTriangles = 0;
		std::vector<Vector3> m_vertices;
		std::vector<Vector3> m_normals;
		std::vector<Vector2> m_UVs;
		/** Four 8-bit weights per position, byte i for influence i (255 = 1.0). */
		std::vector<uint32_t> m_blendweights;
		/** Four 8-bit bone indices per position, byte i for weight i. */
		std::vector<uint32_t> m_blendindices;
		/** When positive, the texture is an atlas of that many horizontal bands. */
		float m_fCategoryID = 0.f;
	};

	inline void CFaceGroup::UpdateCenterPos()
	{
		if (m_vertices.empty())
			return;
		Vector3 sum(0.f, 0.f, 0.f);
		for (const Vector3& v : m_vertices)
			sum += v;
		m_vCenterPos = sum / (float)m_vertices.size();
	}
}
