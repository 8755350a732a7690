/*
 * Stands in for the GUI while head-on displays are drawn and keeps what it was told, so a test can
 * compare it afterwards. Paint and draw calls go into one ordered log, while setters just
 * overwrite a field.
 */
#pragma once
// A GUI double for head-on display drawing: records what drawing asks of it.
#include "math/Matrix4.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "scene/object/HeadOnDisplayDrawing.h"

#include <string>
#include <vector>

namespace KelmTest
{
using namespace KelmEngine;

/** Records what drawing asks of the GUI; the shared text control is a fake object. */
class RecordingHeadOnUI : public IHeadOnDisplayUI
{
public:
	RecordingHeadOnUI() { SetInstance(this); }
	~RecordingHeadOnUI() override { SetInstance(nullptr); }

	bool BeginPaint(bool b3DMode) override
	{
		calls.push_back(b3DMode ? "begin 3d" : "begin 2d");
		// Set canBegin to false to see what drawing does when painting is refused.
		return canBegin;
	}
	void EndPaint() override { calls.push_back("end"); }
	std::string GetControlType(IObject*) override { return "guitext"; }
	IObject* GetSharedTextControl() override
	{
		calls.push_back("shared");
		return sharedText;
	}
	void SetText(IObject*, const std::string& sText) override { text = sText; }
	void SetTextColor(IObject*, uint32_t dwColor) override { color = dwColor; }
	void DrawInWorld(IObject*, const Matrix4& mx) override
	{
		// Logs the text set last, so SetText has to come before the draw.
		calls.push_back("world " + text);
		world = mx;
	}
	void PlaceAt3DPoint(IObject*, const Vector3& v) override { point = v; }
	Vector2 GetScaling(IObject*) override { return scaling; }
	void SetScaling(IObject*, const Vector2& v) override { scaling = v; }
	uint32_t GetColorMask(IObject*) override { return mask; }
	void SetColorMask(IObject*, uint32_t m) override { mask = m; }
	void DrawOnScreen(IObject*) override
	{
		calls.push_back("screen " + text);
		// Copied at the moment of drawing, so a test can tell the values used from those put back
		// afterwards.
		drawnScale = scaling.x;
		drawnMask = mask;
	}

	std::vector<std::string> calls;
	bool canBegin = true;
	// Serves only as a non-null identity and must not be dereferenced; the methods here ignore
	// their object arguments.
	IObject* sharedText = reinterpret_cast<IObject*>(this);
	std::string text;
	uint32_t color = 0;
	Matrix4 world = Matrix4::IDENTITY;
	Vector3 point;
	Vector2 scaling{2.f, 2.f};
	uint32_t mask = 0xFFFFFFFFu;
	float drawnScale = -1.f;
	uint32_t drawnMask = 0;
};
} // namespace KelmTest
