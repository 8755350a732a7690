#pragma once

#include "app/Globals.h"
#include "math/Matrix4.h"
#include "scene/IScene.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace CameraTest
{
using namespace KelmEngine;

/** Compares our matrix with GLM's, whose 16 floats are stored in the same order. */
inline ::testing::AssertionResult SameMatrix(const Matrix4& ours, const glm::mat4& theirs, float tolerance = 1e-5f)
{
	const float* g = glm::value_ptr(theirs);
	for (int i = 0; i < 16; ++i)
	{
		const float scale = std::max(1.f, std::fabs(g[i]));
		if (!(std::fabs(ours._m[i] - g[i]) <= tolerance * scale))
			return ::testing::AssertionFailure() << "element " << i << ": " << ours._m[i] << " against " << g[i];
	}
	return ::testing::AssertionSuccess();
}

inline glm::vec3 ToGlm(const DVector3& v)
{
	return glm::vec3((float)v.x, (float)v.y, (float)v.z);
}

/** A scene with a chosen fog end, shadow radius and render origin, registered
* for the test's lifetime; it records the render-origin requests. */
class FakeScene : public IScene
{
public:
	FakeScene() { IScene::SetInstance(this); }
	~FakeScene() override { IScene::SetInstance(nullptr); }
	float GetFogEnd() override { return fogEnd; }
	float GetShadowRadius() override { return shadowRadius; }
	DVector3 GetRenderOrigin() override { return origin; }
	void RegenerateRenderOrigin(const DVector3& v) override { regenerated.push_back(v); }

	float fogEnd = 1.0e6f;
	float shadowRadius = 1.0e6f;
	DVector3 origin = DVector3(0.0, 0.0, 0.0);
	std::vector<DVector3> regenerated;
};

/** Puts the view and projection on the engine's matrix stacks, as the scene
* does before culling, and empties them again at the end. */
class StackedMatrices
{
public:
	StackedMatrices(const Matrix4& view, const Matrix4& proj)
	{
		CGlobals::GetViewMatrixStack().push_back(view);
		CGlobals::GetProjectionMatrixStack().push_back(proj);
	}
	~StackedMatrices()
	{
		CGlobals::GetViewMatrixStack().clear();
		CGlobals::GetProjectionMatrixStack().clear();
	}
};
} // namespace CameraTest
