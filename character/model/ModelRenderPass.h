#pragma once

#include "math/NumberCast.h"

#include <cstdint>

namespace KelmEngine
{
	class CKelmXModel;
	class CParameterBlock;
	class SceneState;

	/** One render pass of a KelmX model: a range of the index array with one texture, blend
	* mode and render-state bits. The KelmX file's 36-byte record has the same layout. */
	struct ModelRenderPass
	{
		enum RenderStateBits : uint32_t
		{
			RS_CULL_BACK = 0x4,
			RS_UNLIT = 0x10,
			RS_ZWRITE_OFF = 0x20,
			RS_NO_FACE_GROUP = 0x100,
			RS_FACE_GROUP_VARIANT = 0x200,
			RS_RIGID = 0x400,
			RS_NO_PHYSICS = 0x800,
			RS_FORCE_PHYSICS = 0x1000,
			RS_CATEGORY = 0x2000,
		};

		/** Start index for small models; 0xFFFF: the 32-bit start index is the real one. */
		uint16_t indexStart = 0;
		uint16_t indexCount = 0;
		uint32_t startIndex = 0;
		uint32_t tex = 0;
		/** Sort priority in files; the category id at run time. */
		float p = 0.f;
		int16_t texanim = 0;
		int16_t color = 0;
		int16_t opacity = 0;
		int16_t blendmode = 0;
		int32_t order = 0;
		int32_t geoset = 0;
		uint32_t renderstateBitWise = 0;

		bool IsAlphaBlended() const { return (blendmode & 0x7fff) >= 2; }
		bool hasPhysics() const
		{
			if (renderstateBitWise & RS_FORCE_PHYSICS)
				return true;
			return (blendmode == 0 || blendmode == 1) && (renderstateBitWise & RS_NO_PHYSICS) == 0;
		}
		int GetPhysicsGroup() const { return 0; }
		void SetStartIndex(uint32_t n)
		{
			startIndex = n;
			indexStart = n < 0xFFFF ? (uint16_t)n : (uint16_t)0xFFFF;
		}
		uint32_t GetStartIndex() const { return startIndex; }
		/** The vertex base of the pass's geoset, 0 when it has none. */
		uint32_t GetVertexStart(const CKelmXModel* model) const;
		void SetCategoryId(int n);
		int GetCategoryId() const { return (renderstateBitWise & RS_CATEGORY) ? KelmEngine::SaturatingCast<int>(p) : 0; }

		/** Switches the current effect and the device into the pass's state (blend mode, culling,
		* z-write, opacity, colour and texture animation, texture 0, the rigid bone matrix). False
		* when the pass draws nothing this frame: hidden geoset, no alpha, texture still loading,
		* a translucent pass while transparent objects are ignored or a blended one in the shadow
		* pass. Each true must be followed by deinit_FX. */
		bool init_FX(CKelmXModel* m, SceneState* s, CParameterBlock* b = nullptr);
		void deinit_FX(SceneState* s, CParameterBlock* b = nullptr);
		/** For drawing without an effect: whether the pass is visible with some alpha. */
		bool init(CKelmXModel* m, SceneState* s);
		void deinit() {}
		/** Block-max passes: only the opacity of the block and double-sided blend mode 2. */
		bool init_bmax_FX(CKelmXModel* m, SceneState* s, CParameterBlock* b = nullptr);
		void deinit_bmax_FX(SceneState* s, CParameterBlock* b = nullptr);
	};
	static_assert(sizeof(ModelRenderPass) == 36, "render passes are stored byte for byte");
}
