/*
 * Stands in for a real drawer so that a test can read back what physics asked to have drawn:
 * single lines and contact points are counted, and warnings and labels are joined end to end
 * without a separator.
 */
#pragma once
// A debug drawer that counts what physics draws through it.
#include "scene/draw/DebugDraw.h"

#include <string>

namespace KelmTest
{
	class RecordingDebugDraw : public KelmEngine::IKelmDebugDraw
	{
	public:
		using V = KelmEngine::KELMVECTOR3;
		void DrawLine(const V& from, const V& to, const V& color) override { ++lines; }
		// Lines drawn as a batch are not added to the line count.
		void DrawPredefinedLines(const V* pLines, int nLineCount, const V& color) override {}
		void DrawContactPoint(const V& PointOnB, const V& normalOnB, float distance, int lifeTime, const V& color) override { ++contacts; }
		void ReportErrorWarning(const char* warningString) override { warnings += warningString; }
		void Draw3dText(const V& location, const char* textString) override { texts += textString; }
		void SetRenderOffset(const V& vOffset) override {}
		V GetRenderOffset() override { return V{0.f, 0.f, 0.f}; }
		void SetDebugDrawMode(int debugMode) override {}
		int GetDebugDrawMode() override { return 0; }
		void SetDefaultColor(const V& color) override {}
		V GetDefaultColor() override { return V{1.f, 1.f, 1.f}; }

		// No method resets these, so counts and texts add up over the drawer's whole life.
		int lines = 0;
		int contacts = 0;
		std::string warnings;
		std::string texts;
	};
}
