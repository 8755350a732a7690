#pragma once

#include "core/RefCounted.h"

#include <cstdint>

namespace KelmEngine
{
	class AssetEntity;
	class Matrix4;
	class Vector3;

	/** What scene objects use of a KelmX model asset. IScene::LoadKelmX hands
	* one out over the world asset manager's model of a file. */
	class IKelmXModel : public CRefCounted
	{
	public:
		/** One render pass of the model at level of detail 0: its triangles are
		* nIndexCount entries of the index list from nIndexStart, each index
		* counted from the vertex nVertexBase. */
		struct RenderPass
		{
			uint32_t nIndexStart = 0;
			uint32_t nIndexCount = 0;
			uint32_t nVertexBase = 0;
		};

		/** The asset entity behind the model (what the object gives as its primary asset); null without one. */
		virtual AssetEntity* GetAsset() { return nullptr; }

		/** Whether the asset is loaded and has a model at level of detail 0. */
		virtual bool IsLoaded() = 0;
		/** Whether the asset is valid (its file can be read). */
		virtual bool IsValid() { return true; }
		/** Creates and restores the asset's device objects at once (a synchronous load). */
		virtual void LoadNow() {}
		/** The attachment point's matrix with the animation as full- and upper-body
		* animation and bones recalculated; false when there is no such point. */
		virtual bool GetAttachmentMatrix(Matrix4& out, int nAttachmentID, int nAnimIndex) = 0;

		/** The render passes, vertex positions and 16-bit index list of the model
		* at level of detail 0; none while there is no such model. */
		virtual int GetRenderPassCount() { return 0; }
		virtual RenderPass GetRenderPass(int nIndex) { return RenderPass(); }
		virtual const Vector3* GetVertexPositions(int* pCount)
		{
			*pCount = 0;
			return nullptr;
		}
		virtual const uint16_t* GetIndices(int* pCount)
		{
			*pCount = 0;
			return nullptr;
		}
	};
}
