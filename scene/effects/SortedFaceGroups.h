#pragma once

#include "assets/model/FaceGroup.h"
#include "math/Matrix4.h"
#include "math/Vector2.h"
#include "math/Vector3.h"

#include <cstdint>
#include <vector>

namespace KelmEngine
{
	/** One placement of a face group for one frame: its world transform (render
	* coordinates), texture animation values, opacity and the model's skinning
	* matrices. Holds the group and the bones without owning them. */
	class CFaceGroupInstance
	{
	public:
		CFaceGroupInstance() = default;
		CFaceGroupInstance(const Matrix4* pMat, CFaceGroup* pFaceGroup);

		/** Squared distance from the eye to the transformed centre, written by Sort. */
		float m_fDist = 0.f;
		Matrix4 m_transform = Matrix4::IDENTITY;
		Vector2 m_vUVOffset{0.f, 0.f};
		Vector3 m_vUVRotate{0.f, 0.f, 0.f};
		Vector2 m_vUVScale{1.f, 1.f};
		CFaceGroup* m_facegroup = nullptr;
		float m_fAlpha = 1.f;
		bool m_bUseTexture = false;
		/** Skinning matrices by bone index, for skinned groups. */
		const Matrix4* m_bones = nullptr;
	};

	/** Vertex of the translucent batch: position, normal, texture coordinates (32 bytes). */
	struct FaceGroupVertex
	{
		Vector3 p;
		Vector3 n;
		Vector2 uv;
	};

	/** The translucent faces of a frame: instances added by the models while
	* they draw, sorted far to near (higher group orders first) and drawn in one
	* batch through the shared dynamic vertex buffer. Main thread only. */
	class CSortedFaceGroups
	{
	public:
		void AddFaceGroup(const CFaceGroupInstance& instance);
		void Clear();
		/** Distances to the eye (render coordinates), then the drawing order. */
		void Sort(const Vector3& vEye);
		/** Draws with the effect manager's current effect; the caller has begun the technique. */
		void Render();

		bool IsSorted() const { return m_bSorted; }
		bool IsEmpty() const { return m_sortedFaceGroups.empty(); }
		size_t GetCount() const { return m_sortedFaceGroups.size(); }
		/** The instance drawn at position i: in drawing order once sorted, in order of addition before. */
		const CFaceGroupInstance& GetInstance(size_t i) const;

		/** Fills count vertices of the instance from its first, skinning and
		* mapping texture bands as the draw does. */
		static void FillVertices(const CFaceGroupInstance& instance, uint32_t first, uint32_t count, FaceGroupVertex* out);

	private:
		struct SortKey
		{
			int32_t order;
			float dist;
			uint32_t index;
		};

		std::vector<CFaceGroupInstance> m_sortedFaceGroups;
		bool m_bSorted = false;
		/** The drawing order Sort found, reused between frames. */
		std::vector<SortKey> m_keys;
	};
}
