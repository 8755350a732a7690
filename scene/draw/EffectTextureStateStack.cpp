/*
 * Switches the default filters of texture stage 0 for the guard's lifetime and restores them on
 * destruction; a null manager makes it do nothing.
 */
#include "scene/draw/EffectTextureStateStack.h"

namespace KelmEngine
{
	namespace
	{
		constexpr int kMagFilter = 5;
		constexpr int kMinFilter = 6;
	}

	EffectTextureStateStack::EffectTextureStateStack(IDefaultSamplerStates* pManager, bool bPointFilter)
		: m_nSavedMinFilter(0), m_nSavedMagFilter(0), m_nWantedFilter(bPointFilter ? 1 : 2), m_pManager(pManager)
	{
		if (m_pManager == nullptr)
			return;
		// Both values are read before either is written, so the destructor has the true originals.
		m_nSavedMinFilter = m_pManager->GetDefaultSamplerState(0, kMinFilter);
		m_nSavedMagFilter = m_pManager->GetDefaultSamplerState(0, kMagFilter);
		if (m_nWantedFilter != m_nSavedMinFilter)
			m_pManager->SetDefaultSamplerState(0, kMinFilter, m_nWantedFilter);
		if (m_nWantedFilter != m_nSavedMagFilter)
			m_pManager->SetDefaultSamplerState(0, kMagFilter, m_nWantedFilter);
	}

	EffectTextureStateStack::~EffectTextureStateStack()
	{
		if (m_pManager == nullptr)
			return;
		// The constructor's own test, so only changed filters are written back. Nested guards must
		// end in reverse order.
		if (m_nSavedMinFilter != m_nWantedFilter)
			m_pManager->SetDefaultSamplerState(0, kMinFilter, m_nSavedMinFilter);
		if (m_nSavedMagFilter != m_nWantedFilter)
			m_pManager->SetDefaultSamplerState(0, kMagFilter, m_nSavedMagFilter);
	}
}
