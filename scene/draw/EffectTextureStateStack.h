#pragma once

#include <cstdint>

namespace KelmEngine
{
	/** The effect manager's table of default sampler states, as the filter guard uses it. */
	class IDefaultSamplerStates
	{
	public:
		virtual ~IDefaultSamplerStates() = default;
		virtual uint32_t GetDefaultSamplerState(int nStage, int nType) = 0;
		virtual void SetDefaultSamplerState(int nStage, int nType, uint32_t nValue) = 0;
	};

	/** While it lives, the default minification (6) and magnification (5)
	* filters of texture stage 0 are point (1) or linear (2); destruction puts
	* back what it changed. Guards nest. */
	class EffectTextureStateStack
	{
	public:
		EffectTextureStateStack(IDefaultSamplerStates* pManager, bool bPointFilter);
		~EffectTextureStateStack();
		EffectTextureStateStack(const EffectTextureStateStack&) = delete;
		EffectTextureStateStack& operator=(const EffectTextureStateStack&) = delete;

	private:
		uint32_t m_nSavedMinFilter;
		uint32_t m_nSavedMagFilter;
		uint32_t m_nWantedFilter;
		IDefaultSamplerStates* m_pManager;
	};
}
