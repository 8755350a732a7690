// The character runtime as the model assets see it: the in-memory model behind
// the asset's levels and the animation player the asset makes.
#include "KelmXModelTestUtil.h"
#include "app/Globals.h"
#include "assets/TextureEntity.h"
#include "character/KelmXModelRuntime.h"
#include "character/animation/KelmXAnimInstance.h"

#include <gtest/gtest.h>

#include <memory>

namespace KelmEngine
{
	namespace
	{
		// Sets only the id and the time range; the other members keep their defaults.
		ModelAnimation Animation(uint32_t id, uint32_t start, uint32_t end)
		{
			ModelAnimation a;
			a.animID = id;
			a.timeStart = start;
			a.timeEnd = end;
			return a;
		}

		/** Registers the character runtime for one test. */
		struct CharacterRuntimeScope
		{
			// Registration is tied to the object's lifetime, so the runtime is also unregistered
			// when a failed assertion leaves the test early.
			CharacterRuntimeScope() { RegisterCharacterLayer(); }
			~CharacterRuntimeScope() { UnregisterCharacterLayer(); }
		};
	}

	TEST(KelmXRuntimeModelTest, AssetAnswersFromTheCharacterModel)
	{
		ref_ptr<KelmXEntity> asset(new KelmXEntity("two_bones.x"));
		std::unique_ptr<CKelmXModel> model = MakeTwoBoneModel();
		ref_ptr<TextureEntity> sized(new TextureEntity("skin.png"));
		sized->SetTextureInfo(TextureEntity::TextureInfo(64, 32, 5));
		ref_ptr<TextureEntity> unsized(new TextureEntity("eyes.png"));
		model->AddTexture(sized.get());
		model->AddTexture(nullptr);
		model->AddTexture(unsized.get());
		// The asset takes over the model here, so from now on the test reaches it only through the
		// asset.
		PutLoadedModel(*asset, model.release());

		EXPECT_EQ(2, asset->GetPolyCount());
		EXPECT_EQ(0, asset->GetPhysicsCount());
		// The null texture is neither counted nor listed. The sized one is written with its
		// texture info, 64*32(5), before the name, and the one without info by name alone.
		EXPECT_EQ("cnt:2;64*32(5)skin.png;eyes.png;", asset->DumpTextureUsage());
		Vector3 lo, hi;
		ASSERT_TRUE(asset->GetBoundingBox(&lo, &hi));
		// The box comes from the extents in the model's header, not from the vertices, whose y and
		// z are all 0.
		EXPECT_EQ(Vector3(-1.f, -1.f, -1.f), lo);
		EXPECT_EQ(Vector3(2.f, 1.f, 1.f), hi);
		IKelmXRuntimeModel* level = asset->GetModel(0);
		ASSERT_NE(nullptr, level);
		EXPECT_EQ(static_cast<IAttributeFields*>(dynamic_cast<CKelmXModel*>(level)), level->GetAttributeObject())
			<< "the model is browsed as itself";

		// replaceable slots beyond the model's 32 hold nothing
		level->SetReplaceableTexture(31, sized.get());
		// Valid slots are 0 to 31, so writes to 32 and -1 have to be ignored without touching a
		// neighbouring slot.
		level->SetReplaceableTexture(32, sized.get());
		level->SetReplaceableTexture(-1, sized.get());
		EXPECT_EQ(sized.get(), level->GetReplaceableTexture(31));
		EXPECT_EQ(nullptr, level->GetReplaceableTexture(32));
		EXPECT_EQ(nullptr, level->GetReplaceableTexture(-1));
		level->SetReplaceableTexture(31, nullptr);
	}

	TEST(KelmXRuntimeModelTest, LoopedAnimationWrapsTheTimeIntoItsRange)
	{
		struct Case
		{
			int id;
			int time;
			bool timed;
			int index;
			int frame;
		};
		// The time is wrapped by the length of the range and added to its start: 12345 modulo 1000
		// is 345, which gives 2345 for the range from 2000 to 3000. For -1 the remainder is
		// brought up to 999, giving 2999. The untimed row expects frame 0 itself, not the start of
		// the range.
		const Case cases[] = {
			{5, 12345, true, 1, 2345},
			{5, 12345, false, 1, 0},     // untimed: frame 0
			{9, 12345, true, 0, 345},    // the model lacks id 9: id 0 plays
			{7, 12345, true, 2, 0},      // an empty range stays at frame 0
			{5, -1, true, 1, 2999},      // a time before zero wraps from the end
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.id);
			CKelmXModel model;
			model.anims = {Animation(0, 0, 1000), Animation(5, 2000, 3000), Animation(7, 500, 500)};
			// Blend, upper animation and factor are given leftover values, so the checks below
			// show that PlayLoopedAnimation clears them.
			model.BlendingAnim = AnimIndex(2);
			model.blendingFactor = 0.5f;
			model.UpperAnim = AnimIndex(1);
			model.PlayLoopedAnimation(c.id, c.time, c.timed);
			EXPECT_EQ(c.index, model.CurrentAnim.animIndex);
			EXPECT_EQ(c.frame, model.CurrentAnim.currentFrame);
			EXPECT_EQ(0, model.NextAnim.animIndex);
			EXPECT_TRUE(model.BlendingAnim.IsUndefined());
			EXPECT_TRUE(model.UpperAnim.IsUndefined());
			EXPECT_EQ(0.f, model.blendingFactor);
		}
	}

	TEST(KelmXRuntimeModelTest, AssetMakesAPlayerThroughTheRegisteredRuntime)
	{
		ref_ptr<KelmXEntity> asset(new KelmXEntity("two_bones.x"));
		std::unique_ptr<CKelmXModel> model = MakeTwoBoneModel();
		model->NewAttachment(true, 3, 1, Vector3(1.f, 0.f, 0.f));
		PutLoadedModel(*asset, model.release());
		EXPECT_EQ(nullptr, asset->CreateAnimInstance()) << "no runtime registered";

		CharacterRuntimeScope runtime;
		// The caller owns the player. It is declared after the runtime scope and so is destroyed
		// before the runtime is unregistered.
		std::unique_ptr<IKelmXAnimInstance> player(asset->CreateAnimInstance());
		ASSERT_NE(nullptr, player);
		auto* concrete = dynamic_cast<CKelmXAnimInstance*>(player.get());
		ASSERT_NE(nullptr, concrete);
		EXPECT_EQ(concrete->GetCharModel(), player->GetCharModelInstance());
		EXPECT_EQ(asset.get(), concrete->GetAnimModel());

		float speed = 0.f;
		player->LoadAnimation(4, &speed, false);
		EXPECT_EQ(4, player->GetCurrentAnimation());
		player->SetAnimFrame(500);
		EXPECT_EQ(500, player->GetAnimFrame());

		// the float form of an attachment matrix is the matrix's 16 floats
		Matrix4 expected;
		// The matrix form is read at the same frame, 500, so that it can serve as the reference
		// for the float form.
		ASSERT_NE(nullptr, concrete->GetAttachmentMatrix(&expected, 3, 0));
		float out[16] = {};
		// On success the caller's own buffer is returned. An unknown attachment id or a null
		// buffer gives null instead.
		ASSERT_EQ(out, player->GetAttachmentMatrix(out, 3, 0));
		for (int i = 0; i < 16; ++i)
			EXPECT_EQ((&expected.m[0][0])[i], out[i]) << i;
		EXPECT_EQ(nullptr, player->GetAttachmentMatrix(out, 4, 0)) << "no attachment 4";
		EXPECT_EQ(nullptr, player->GetAttachmentMatrix(nullptr, 3, 0));

		// drawing leaves the world matrix stack as it found it
		std::vector<Matrix4>& stack = CGlobals::GetWorldMatrixStack();
		// The stack is shared by whatever draws, so a matrix left on it would carry over into
		// later drawing. The depth is compared after one call with a world matrix and one without.
		const size_t depth = stack.size();
		const Matrix4 world = Matrix4::IDENTITY;
		player->Draw(nullptr, &world.m[0][0], nullptr);
		player->Draw(nullptr, nullptr, nullptr);
		EXPECT_EQ(depth, stack.size());
	}
}
