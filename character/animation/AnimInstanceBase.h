#pragma once

#include "core/IAttributeFields.h"
#include "math/Color.h"

#include <map>

namespace KelmEngine
{
	class SceneState;
	class Matrix4;
	class CParameterBlock;

	/** The base of every per-object animation player: model colour, size and speed scale, a
	* render counter, the animation-id substitution map and the animation switch. Every
	* operation has a harmless default; players override what they support. */
	class CAnimInstanceBase : public IAttributeFields
	{
	public:
		CAnimInstanceBase();
		~CAnimInstanceBase() override = default;

		ATTRIBUTE_DEFINE_CLASS(CAnimInstanceBase)
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;

		virtual int GetRenderCount() { return renderCount; }
		virtual void SetRenderCount(int nCount) { renderCount = nCount; }
		/** Loads the animation of a name or short key (see CAnimTable). */
		virtual void LoadAnimation(const char* sName, float* fSpeed, bool bAppend = false);
		virtual void LoadAnimation(int /*nAnimID*/, float* /*fSpeed*/, bool /*bAppend*/ = false) {}
		virtual void LoadDefaultStandAnim(float* fSpeed) { LoadAnimation(0, fSpeed, false); }
		virtual void LoadDefaultWalkAnim(float* fSpeed) { LoadAnimation(5, fSpeed, false); }
		virtual bool HasAnimId(int /*nAnimID*/) { return false; }
		virtual int GetCurrentAnimation() { return 0; }
		virtual void ResetAnimation() {}
		virtual void SetModelColor(const LinearColor& color) { modelColor = color; }
		virtual void ShowMesh(int8_t /*nIndex*/, int /*bShow*/) {}
		virtual void ShowMesh(uint32_t /*dwMask*/) {}
		virtual void AdvanceTime(double /*dTimeDelta*/) {}
		virtual void Animate(double /*dTimeDelta*/, int /*nRenderNumber*/ = 0) {}
		virtual int Draw(SceneState* /*sceneState*/, const Matrix4* /*mxWorld*/, CParameterBlock* /*params*/ = nullptr) { return 0; }
		virtual void SetSizeScale(float fScale) { sizeScale = fScale; }
		virtual float GetSizeScale() { return sizeScale; }
		virtual void GetCurrentRadius(float* /*fRadius*/) {}
		virtual void GetCurrentSize(float* /*fWidth*/, float* /*fHeight*/) {}
		virtual void SetSpeedScale(float fScale) { speedScale = fScale; }
		virtual float GetSpeedScale() { return speedScale; }
		virtual void GetCurrentSpeed(float* fSpeed)
		{
			if (fSpeed)
				*fSpeed = 1.f;
		}
		virtual void GetSpeedOf(const char* /*sName*/, float* /*fSpeed*/) {}
		virtual void SetUseGlobalTime(bool /*bUseGlobalTime*/) {}
		virtual bool IsUseGlobalTime() { return false; }
		virtual void SetAnimFrame(int /*nFrame*/) {}
		virtual int GetAnimFrame() { return 0; }
		virtual void SetBlendingFactor(float /*fFactor*/) {}
		virtual bool HasAnimation(int nAnimID) { return HasAnimId(nAnimID); }
		virtual bool HasAlphaBlendedObjects() { return false; }
		virtual int GetValidAnimID(int /*nAnimID*/) { return -1; }
		virtual void SetUpperAnimation(int /*nAnimID*/) {}
		virtual int GetUpperAnimation() { return -1; }

		void EnableAnimIDMap(bool bEnable) { isAnimIDMapEnabled = bEnable; }
		bool IsAnimIDMapEnabled() const { return isAnimIDMapEnabled; }
		std::map<int, int>& GetAnimIDMap() { return animIDMap; }
		void EnableAnimation(bool bEnable) { isAnimationEnabled = bEnable; }
		bool IsAnimationEnabled() const { return isAnimationEnabled; }
		const LinearColor& GetModelColor() const { return modelColor; }

	protected:
		/** The substituted id when the map is enabled and holds nAnimID, else nAnimID. */
		int MapAnimID(int nAnimID) const;

		LinearColor modelColor;
		float sizeScale = 1.f;
		float speedScale = 1.f;
		int renderCount = 0;
		std::map<int, int> animIDMap;
		bool isAnimIDMapEnabled = false;
		bool isAnimationEnabled = true;
	};
}
