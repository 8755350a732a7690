// The root's viewport and UI scale: window pixels and GUI units.
#include "gui/GUIRoot.h"

#include "gui/resource/GUIResource.h"
#include "math/NumberCast.h"

#include <algorithm>

namespace KelmEngine
{
	namespace
	{
		// Adding 0.9 before truncating rounds nearly every fraction up: 100 pixels at scale 1.5
		// are 66.67 units and give 67, while 100 at scale 2 stay 50.
		int GUISize(int pixels, float scale) { return scale == 1.f ? pixels : KelmEngine::SaturatingCast<int>(pixels / scale + 0.9f); }
	}

	// A scale of zero or less leaves that axis as it was. Without notify the values are only
	// stored and take effect in the layout at the next UpdateViewport.
	void CGUIRoot::SetUIScale(float x, float y, bool ensureMin, bool ensureMax, bool notify)
	{
		if (x > 0.f)
			m_fUIScaleX = x;
		if (y > 0.f)
			m_fUIScaleY = y;
		if (!notify)
			return;
		if (ensureMin || ensureMax)
		{
			// -1 keeps the stored limits. Each call updates the viewport itself and may replace
			// the scale just set; the maximum is applied last.
			if (ensureMin)
				SetMinimumScreenSize(-1, -1, true);
			if (ensureMax)
				SetMaximumScreenSize(-1, -1, true);
			return;
		}
		UpdateViewport(KelmEngine::SaturatingCast<int>(m_fViewportLeft), KelmEngine::SaturatingCast<int>(m_fViewportTop), KelmEngine::SaturatingCast<int>(m_fViewportWidth),
			KelmEngine::SaturatingCast<int>(m_fViewportHeight), true);
	}

	void CGUIRoot::SetMinimumScreenSize(int width, int height, bool refresh)
	{
		if (width > 0)
			m_fMinScreenWidth = static_cast<float>(width);
		if (height > 0)
			m_fMinScreenHeight = static_cast<float>(height);
		if (!refresh)
			return;
		const float rx = m_fViewportWidth / m_fMinScreenWidth;
		const float ry = m_fViewportHeight / m_fMinScreenHeight;
		if (rx < 1.f || ry < 1.f)
		{
			// The smaller ratio goes to both axes, so the GUI is not distorted. A viewport of
			// 800x600 with a minimum of 1000x600 gets scale 0.8 and a GUI of 1000x750.
			const float s = std::min(rx, ry);
			if (s > 0.f)
				m_fUIScaleX = m_fUIScaleY = s;
		}
		UpdateViewport(KelmEngine::SaturatingCast<int>(m_fViewportLeft), KelmEngine::SaturatingCast<int>(m_fViewportTop), KelmEngine::SaturatingCast<int>(m_fViewportWidth),
			KelmEngine::SaturatingCast<int>(m_fViewportHeight), true);
	}

	void CGUIRoot::SetMaximumScreenSize(int width, int height, bool refresh)
	{
		if (width > 0)
			m_fMaxScreenWidth = static_cast<float>(width);
		if (height > 0)
			m_fMaxScreenHeight = static_cast<float>(height);
		if (!refresh)
			return;
		const float rx = m_fViewportWidth / m_fMaxScreenWidth;
		const float ry = m_fViewportHeight / m_fMaxScreenHeight;
		if (rx > 1.f || ry > 1.f)
		{
			// The larger ratio brings both sides under the limit: 2000x1000 with a maximum of
			// 1600x1000 gets scale 1.25 and a GUI of 1600x800. A viewport within the limits keeps
			// its present scale.
			const float s = std::max(rx, ry);
			if (s > 0.f)
				m_fUIScaleX = m_fUIScaleY = s;
		}
		UpdateViewport(KelmEngine::SaturatingCast<int>(m_fViewportLeft), KelmEngine::SaturatingCast<int>(m_fViewportTop), KelmEngine::SaturatingCast<int>(m_fViewportWidth),
			KelmEngine::SaturatingCast<int>(m_fViewportHeight), true);
	}

	// The pixel rectangle is stored even when the GUI size stays the same and layout is skipped.
	// The result tells whether the GUI size changed, so a forced update at the same size lays out
	// again but returns false.
	bool CGUIRoot::UpdateViewport(int left, int top, int width, int height, bool force)
	{
		m_fViewportLeft = static_cast<float>(left);
		m_fViewportTop = static_cast<float>(top);
		m_fViewportWidth = static_cast<float>(width);
		m_fViewportHeight = static_cast<float>(height);
		const int guiWidth = GUISize(width, m_fUIScaleX);
		const int guiHeight = GUISize(height, m_fUIScaleY);
		// The sizes in m_stateGUI are the record compared against, which is why AdvanceGUI carries
		// them over its cleanup.
		const bool changed = guiWidth != m_stateGUI.width || guiHeight != m_stateGUI.height;
		if (!changed && !force)
			return false;
		m_stateGUI.width = guiWidth;
		m_stateGUI.height = guiHeight;
		EditPosition().rect = tagRECT{0, 0, guiWidth, guiHeight};
		const tagRECT rect{0, 0, guiWidth, guiHeight};
		m_objResource->SetDrawingRects(&rect, 0);
		m_objResource->SetDrawingRects(&rect, 1);
		UpdateRects();
		OnSize();
		return changed;
	}

	// The offset is in pixels and must go before the division: x 300 with left 100 and scale 2
	// gives 100.
	void CGUIRoot::TranslateMousePosScaled(int& x, int& y) const
	{
		// one GUI viewport: the stored rectangle is the viewport under any point
		if (m_fViewportLeft != 0.f)
			x -= KelmEngine::SaturatingCast<int>(m_fViewportLeft);
		if (m_fViewportTop != 0.f)
			y -= KelmEngine::SaturatingCast<int>(m_fViewportTop);
		if (m_fUIScaleX != 1.f)
			x = KelmEngine::SaturatingCast<int>(x / m_fUIScaleX);
		if (m_fUIScaleY != 1.f)
			y = KelmEngine::SaturatingCast<int>(y / m_fUIScaleY);
	}
}
