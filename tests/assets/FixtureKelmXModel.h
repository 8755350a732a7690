/*
 * Stands in for a runtime model without loading or drawing anything: tests fill its public fields,
 * hand it to the code under test and read the fields back. Queries answer straight from those
 * fields, while device calls are counted and each draw appends to three parallel records. Playing
 * an animation looks its id up in the animations map and rewrites the current, second and blending
 * slots. Attachment transforms go onto the world matrix stack shared by the whole program, which
 * draw reads in turn, so pushes and pops around the model must balance.
 */
#pragma once
// A model double for the model assets' tests: face count, box, animations by
// id with their frame ranges, attachment points, and a record of what the
// asset, the canvas and the loader did to it.
#include "app/Globals.h"
#include "assets/model/ModelRuntime.h"
#include "math/Matrix4.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace KelmTest
{
	/** One animation slot as the canvas leaves it. */
	struct FixtureAnimSlot
	{
		// The defaults describe an empty slot: index -1 and a frame range of no length.
		bool enabled = false;
		int index = -1;
		int current = 0;
		int start = 0;
		int end = 0;
	};

	struct FixtureAnimation
	{
		int index;
		int start;
		int end;
	};

	class FixtureKelmXModel : public KelmEngine::IKelmXRuntimeModel
	{
	public:
		FixtureKelmXModel() = default;
		FixtureKelmXModel(const KelmEngine::Vector3& lo, const KelmEngine::Vector3& hi) : minExtent(lo), maxExtent(hi) {}

		bool IsValid() const override { return valid; }
		bool IsBmaxModel() const override { return bmax; }
		int GetPolyCount() const override { return faces; }
		int GetPhysicsCount() const override { return physicsCount; }
		std::string DumpTextureUsage() override { return "cnt:0;"; }
		void InitDeviceObjects() override { ++deviceInits; }
		void DeleteDeviceObjects() override { ++deviceDeletes; }
		void RendererRecreated() override {}
		bool HasAnimation() const override { return !animations.empty(); }
		// Pushes only when the id is known, so the caller has to pop after true and must not pop
		// after false. The matrix is pushed as stored, without being combined with the one below
		// it.
		bool SetupTransformByID(int attachmentId) override
		{
			auto it = attachmentPoints.find(attachmentId);
			if (it == attachmentPoints.end())
				return false;
			KelmEngine::CGlobals::GetWorldMatrixStack().push_back(it->second);
			return true;
		}
		void animate(KelmEngine::SceneState*, void*, KelmEngine::IAttributeFields*) override {}
		void draw(KelmEngine::SceneState*, KelmEngine::CParameterBlock* params, int) override
		{
			const auto& stack = KelmEngine::CGlobals::GetWorldMatrixStack();
			// An empty stack is recorded as the identity, so a draw outside any transform still
			// adds an entry.
			drawnWith.push_back(stack.empty() ? KelmEngine::Matrix4::IDENTITY : stack.back());
			texturesAtDraw.push_back(textures[2]);
			paramsAtDraw.push_back(params);
		}
		KelmEngine::Vector3 GetMinExtent() const override { return minExtent; }
		KelmEngine::Vector3 GetMaxExtent() const override { return maxExtent; }
		// Slots out of range are ignored here and read as null by the getter.
		void SetReplaceableTexture(int slot, KelmEngine::TextureEntity* texture) override
		{
			if (slot >= 0 && slot < ReplaceableTextureSlots)
				textures[slot] = texture;
		}
		KelmEngine::TextureEntity* GetReplaceableTexture(int slot) override
		{
			return slot >= 0 && slot < ReplaceableTextureSlots ? textures[slot] : nullptr;
		}
		void PlayLoopedAnimation(int animationId, int time, bool timed) override
		{
			// An unknown id falls back to animation 0; if that is missing too, the current slot
			// stays empty with index -1.
			auto it = animations.find(animationId);
			if (it == animations.end())
				it = animations.find(0);
			current = FixtureAnimSlot();
			if (it != animations.end())
			{
				current.index = it->second.index;
				current.start = it->second.start;
				current.end = it->second.end;
			}
			// The range check also keeps the modulo from dividing by zero. With frames 100 to 300
			// and a time of 450, the frame is 100 + 450 % 200 = 150; the end frame itself is never
			// reached.
			if (timed && current.end > current.start)
				current.current = current.start + time % (current.end - current.start);
			second.index = 0;
			blending.enabled = false;
			blending.index = -1;
			blendingFactor = 0.f;
		}

		// On an unknown id both outputs keep the caller's values.
		bool GetAnimationRange(int animationId, int& startFrame, int& endFrame) override
		{
			const auto it = animations.find(animationId);
			if (it == animations.end())
				return false;
			startFrame = it->second.start;
			endFrame = it->second.end;
			return true;
		}
		// Unlike PlayLoopedAnimation, it has no fallback to animation 0, and the frame is stored
		// as given, without a check against the range.
		void PlayAnimationFrame(int animationId, int frame) override
		{
			const auto it = animations.find(animationId);
			current = FixtureAnimSlot();
			if (it != animations.end())
			{
				current.index = it->second.index;
				current.start = it->second.start;
				current.end = it->second.end;
				current.current = frame;
			}
			// The second slot ends at -1 here but at 0 after PlayLoopedAnimation, which lets a
			// test tell the two calls apart.
			second.index = -1;
			blending.enabled = false;
			blending.index = current.index;
			blendingFactor = 0.f;
		}

		bool valid = true;
		bool bmax = false;
		int faces = 0;
		int physicsCount = 0;
		int deviceInits = 0;
		int deviceDeletes = 0;
		std::string source;
		KelmEngine::Vector3 minExtent{0.f, 0.f, 0.f};
		KelmEngine::Vector3 maxExtent{0.f, 0.f, 0.f};
		std::map<int, FixtureAnimation> animations;
		/** Attachment points by id: the transform SetupTransformByID pushes. */
		std::map<int, KelmEngine::Matrix4> attachmentPoints;
		/** The top of the world matrix stack, texture slot 2 and the parameters at each draw. */
		std::vector<KelmEngine::Matrix4> drawnWith;
		// Grows in step with drawnWith and paramsAtDraw, so the same index in all three describes
		// the same draw.
		std::vector<KelmEngine::TextureEntity*> texturesAtDraw;
		std::vector<KelmEngine::CParameterBlock*> paramsAtDraw;
		// Plain pointers that hold no reference; whoever sets a texture has to keep it alive.
		KelmEngine::TextureEntity* textures[ReplaceableTextureSlots] = {};
		FixtureAnimSlot current, second, blending;
		float blendingFactor = 0.f;
	};
}
