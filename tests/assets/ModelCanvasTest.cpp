/*
 * Draws and animates trees of attachments through KelmXModelCanvas and checks matrices, textures,
 * parameters and ownership. LoadedModel supplies assets whose fixture models record what they were
 * drawn with, so no files or device are needed. FixtureSceneServices answers the canvas's
 * questions about distance, level of detail and time with values a test sets. The world matrix
 * stack is global, so the test class clears it before and after each test.
 */
#include "assets/TextureEntity.h"
#include "assets/model/ModelCanvas.h"
#include "app/Globals.h"
#include "math/Matrix4.h"
#include "tests/assets/FixtureKelmXModel.h"

#include <gtest/gtest.h>

using namespace KelmEngine;
using KelmTest::FixtureKelmXModel;

namespace
{
	/** The scene as the canvas reads it: a fixed camera distance and global time. */
	class FixtureSceneServices : public IModelSceneServices
	{
	public:
		float GetCameraToCurObjectDistance(SceneState*) override { return distance; }
		bool IsLODEnabled(SceneState*) override { return lod; }
		int GetGlobalTime(SceneState*) override { return globalTime; }
		float distance = 0.f;
		bool lod = false;
		int globalTime = 0;
	};

	/** A KelmX asset already loaded with one fixture model per level. */
	struct LoadedModel
	{
		// Distances rise by 30 per level, so the sorted insertion puts level i at index i and the
		// model assignment hits the right entry. For two levels the limits are 30 and 60.
		explicit LoadedModel(int levels = 1) : asset(new KelmXEntity("fixture.x"))
		{
			for (int i = 0; i < levels; ++i)
			{
				asset->CreateMeshLODLevel(30.f * (float)(i + 1), "fixture.x");
				models.push_back(std::make_shared<FixtureKelmXModel>());
				asset->GetLodLevels()[i].model = models.back();
			}
			asset->AssetEntity::InitDeviceObjects();
		}
		FixtureKelmXModel& model(int level = 0) { return *models[level]; }
		ref_ptr<KelmXEntity> asset;
		std::vector<std::shared_ptr<FixtureKelmXModel>> models;
	};

	// A non-null value that must never be dereferenced. It works because the installed scene
	// services ignore their argument.
	SceneState* const kScene = reinterpret_cast<SceneState*>(0x10);

	class ModelCanvasTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			IModelSceneServices::SetInstance(&m_scene);
			CGlobals::GetWorldMatrixStack().clear();
		}
		void TearDown() override
		{
			IModelSceneServices::SetInstance(nullptr);
			CGlobals::GetWorldMatrixStack().clear();
		}
		FixtureSceneServices m_scene;
	};

	Matrix4 Translation(float x, float y, float z)
	{
		Matrix4 m = Matrix4::IDENTITY;
		// The translation ends up in the fourth row, so checks read x from m[3][0] and y from
		// m[3][1].
		m.setTrans(Vector3(x, y, z));
		return m;
	}
}

TEST_F(ModelCanvasTest, DrawingLeavesTheStackAsItFoundItOnEveryPath)
{
	struct Case
	{
		const char* name;
		bool parentHasPoint;
		float scale;
		Vector3 offset;
		bool childLoaded;
	};
	const Case cases[] = {
		{"plain", false, 1.f, {0.f, 0.f, 0.f}, true},
		{"attachment point", true, 1.f, {0.f, 0.f, 0.f}, true},
		{"scaled and moved on a point", true, 2.f, {1.f, 0.f, 0.f}, true},
		{"child not loaded", true, 1.f, {0.f, 0.f, 0.f}, false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		LoadedModel base, child;
		if (c.parentHasPoint)
			base.model().attachmentPoints[11] = Translation(0.f, 5.f, 0.f);
		// An asset without a model, used where the child counts as not loaded. It must be skipped
		// without upsetting the stack.
		ref_ptr<KelmXEntity> pending(new KelmXEntity("pending.x"));
		pending->AssetEntity::InitDeviceObjects();
		KelmXModelCanvas canvas;
		ASSERT_TRUE(canvas.InitBaseModel(base.asset.get()));
		CanvasAttachment* attached = canvas.addAttachment(c.childLoaded ? child.asset.get() : pending.get(), 11, 0, c.scale);
		ASSERT_NE(nullptr, attached);
		attached->SetOffset(c.offset.x, c.offset.y, c.offset.z);
		// Starting with one matrix exposes both kinds of imbalance: a forgotten pop would leave
		// two entries, one pop too many would leave none.
		CGlobals::GetWorldMatrixStack().assign(1, Translation(100.f, 0.f, 0.f));
		canvas.Draw(kScene, nullptr);
		EXPECT_EQ(1u, CGlobals::GetWorldMatrixStack().size());
		EXPECT_EQ(1u, base.model().drawnWith.size());
		EXPECT_EQ(c.childLoaded ? 1u : 0u, child.model().drawnWith.size());
	}
}

TEST_F(ModelCanvasTest, ScaleComesBeforeOffsetUnderTheAttachmentPoint)
{
	LoadedModel base, child, plain;
	base.model().attachmentPoints[3] = Translation(0.f, 5.f, 0.f);
	KelmXModelCanvas canvas;
	canvas.InitBaseModel(base.asset.get());
	// The offset lies inside the scale, so x = 1 becomes 2. The attachment point lies outside it
	// and keeps y = 5, which puts the child's origin at (2, 5, 0). The stack starts empty, so
	// nothing else enters the matrix.
	canvas.addAttachment(child.asset.get(), 3, 0, 2.f)->SetOffset(1.f, 0.f, 0.f);
	// scale exactly 1 and no offset: the parent's point transform unchanged
	canvas.addAttachment(plain.asset.get(), 3, 1, 1.f);
	canvas.Draw(kScene, nullptr);
	ASSERT_EQ(1u, child.model().drawnWith.size());
	const Matrix4& m = child.model().drawnWith[0];
	EXPECT_FLOAT_EQ(2.f, m.m[0][0]);
	EXPECT_FLOAT_EQ(2.f, m.m[3][0]);
	EXPECT_FLOAT_EQ(5.f, m.m[3][1]);
	ASSERT_EQ(1u, plain.model().drawnWith.size());
	EXPECT_FLOAT_EQ(1.f, plain.model().drawnWith[0].m[0][0]);
	EXPECT_FLOAT_EQ(5.f, plain.model().drawnWith[0].m[3][1]);
	EXPECT_FLOAT_EQ(0.f, plain.model().drawnWith[0].m[3][0]);
}

TEST_F(ModelCanvasTest, SlotTexturesAndParametersApplyOnlyWhileTheAttachmentDraws)
{
	LoadedModel base, child;
	ref_ptr<TextureEntity> texture(new TextureEntity("skin.png"));
	KelmXModelCanvas canvas;
	canvas.InitBaseModel(base.asset.get());
	CanvasAttachment* attached = canvas.addAttachment(child.asset.get(), 1, 0, 1.f);
	attached->SetReplaceableTexture(texture.get(), 2);
	// A null texture for a slot is accepted and must not disturb the drawing.
	attached->SetReplaceableTexture(nullptr, 3);
	attached->GetParamBlock(true)->SetParamInt("mine", 1);
	CParameterBlock given;
	given.SetParamInt("given", 2);
	canvas.Draw(kScene, &given);
	ASSERT_EQ(1u, child.model().texturesAtDraw.size());
	EXPECT_EQ(texture.get(), child.model().texturesAtDraw[0]);
	// The slot is put back after the draw, because other attachments may share the same model
	// asset.
	EXPECT_EQ(nullptr, child.model().GetReplaceableTexture(2));
	EXPECT_EQ(nullptr, base.model().texturesAtDraw[0]);
	// the child draws with a merged copy; the base model with the given block
	EXPECT_NE(&given, child.model().paramsAtDraw[0]);
	EXPECT_EQ(&given, base.model().paramsAtDraw[0]);
	// Merging into a copy keeps the attachment's own parameter out of the caller's block.
	EXPECT_EQ(nullptr, given.GetParameter("mine"));
}

TEST_F(ModelCanvasTest, ChildModelsLoopTheirAnimationOnTheGlobalClock)
{
	struct Case
	{
		int animationId;
		int start;
		int end;
		int expectedIndex;
		int expectedFrame;
	};
	// The frame is the start plus the time modulo the length: 12345 % 1000 = 345, so 1000 + 345 =
	// 1345. An animation of zero length gives frame 0, as a modulo by zero is not possible.
	const Case cases[] = {
		{5, 1000, 2000, 7, 1345},
		{5, 1000, 1000, 7, 0},
		{9, 1000, 2000, 4, 345}, // the model lacks animation 9: animation 0 plays
	};
	m_scene.globalTime = 12345;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.animationId);
		LoadedModel base, child;
		child.model().animations[5] = {7, c.start, c.end};
		child.model().animations[0] = {4, 0, 1000};
		// The base model knows animation 5 too, and 99 is an index that no case uses, so a canvas
		// that animated the base would be noticed.
		base.model().animations[5] = {7, c.start, c.end};
		base.model().current.index = 99;
		KelmXModelCanvas canvas;
		canvas.InitBaseModel(base.asset.get());
		canvas.addAttachment(child.asset.get(), 1, 0, 1.f);
		canvas.Animate(kScene, nullptr, c.animationId, nullptr);
		EXPECT_EQ(c.expectedIndex, child.model().current.index);
		EXPECT_EQ(c.expectedFrame, child.model().current.current);
		EXPECT_EQ(0, child.model().second.index);
		EXPECT_EQ(-1, child.model().blending.index);
		// the base model keeps what its owner set
		EXPECT_EQ(99, base.model().current.index);
	}
}

TEST_F(ModelCanvasTest, LevelOfDetailFollowsTheSceneSwitch)
{
	LoadedModel base(2);
	// 45 lies between the limits 30 and 60. With the switch off the first level is drawn despite
	// the distance; with it on, the second is.
	m_scene.distance = 45.f;
	KelmXModelCanvas canvas;
	canvas.InitBaseModel(base.asset.get());
	canvas.Draw(kScene, nullptr);
	m_scene.lod = true;
	canvas.Draw(kScene, nullptr);
	EXPECT_EQ(1u, base.model(0).drawnWith.size());
	EXPECT_EQ(1u, base.model(1).drawnWith.size());
}

TEST_F(ModelCanvasTest, SlotsAndIdsSelectWhatGoes)
{
	LoadedModel base, a, b, c;
	KelmXModelCanvas canvas;
	canvas.InitBaseModel(base.asset.get());
	// A missing asset or a negative attachment id is refused with null, and nothing is added to
	// the tree.
	EXPECT_EQ(nullptr, canvas.addAttachment(static_cast<KelmXEntity*>(nullptr), 1, 0, 1.f));
	EXPECT_EQ(nullptr, canvas.addAttachment(a.asset.get(), -1, 0, 1.f));
	CanvasAttachment* first = canvas.addAttachment(a.asset.get(), 1, 3, 1.f);
	CanvasAttachment* second = canvas.addAttachment(b.asset.get(), 2, 5, 1.f);
	canvas.addAttachment(c.asset.get(), 1, 3, 1.f);
	// The tree gives up its reference in deleteSlot. Without this one, the later GetParent call
	// would read a destroyed object.
	ref_ptr<CanvasAttachment> kept(first);
	EXPECT_EQ(first, canvas.GetChild(1, 3));
	EXPECT_EQ(nullptr, canvas.GetChild(1, 5));
	// Removes every attachment in slot 3, here two with the same id and slot, and leaves the one
	// in slot 5.
	canvas.deleteSlot(3);
	ASSERT_EQ(1u, canvas.root->children.size());
	EXPECT_EQ(second, canvas.root->children[0].get());
	// a removed attachment no longer reaches its parent
	EXPECT_EQ(nullptr, kept->GetParent());
	kept = nullptr;
	// Takes the attachment out of its parent's list, which leaves the root without children.
	second->release();
	EXPECT_TRUE(canvas.root->children.empty());

	CanvasAttachment* x = canvas.addAttachment(a.asset.get(), 4, 1, 1.f);
	canvas.addAttachment(b.asset.get(), 4, 2, 1.f);
	EXPECT_EQ(x, canvas.GetChild(4, 1));
	// Selects by attachment id alone, so the entries in slots 1 and 2 both go.
	canvas.deleteAttachment(4);
	EXPECT_TRUE(canvas.root->children.empty());
}

TEST_F(ModelCanvasTest, ChildrenOutlivingTheirParentLoseIt)
{
	LoadedModel base, a, b;
	ref_ptr<CanvasAttachment> grandchild;
	{
		KelmXModelCanvas canvas;
		canvas.InitBaseModel(base.asset.get());
		CanvasAttachment* child = canvas.addAttachment(a.asset.get(), 1, 0, 1.f);
		// This reference outlives the canvas. The parent is destroyed with the canvas at the end
		// of the block, so the grandchild's link to it must be cleared by then.
		grandchild = child->addChild(b.asset.get(), 2, 0, 1.f);
		EXPECT_EQ(child, grandchild->GetParent());
	}
	EXPECT_EQ(nullptr, grandchild->GetParent());
	// An attachment without a parent can still be drawn and leaves the stack empty again.
	grandchild->draw(kScene, nullptr);
	EXPECT_TRUE(CGlobals::GetWorldMatrixStack().empty());
}

TEST_F(ModelCanvasTest, NothingDrawsWithoutABaseModel)
{
	LoadedModel a;
	KelmXModelCanvas canvas;
	EXPECT_FALSE(canvas.InitBaseModel(nullptr));
	// The root exists even without a base model, so children can be added, but drawing stops
	// before it reaches them.
	canvas.root->addChild(a.asset.get(), 1, 0, 1.f);
	canvas.Draw(kScene, nullptr);
	EXPECT_TRUE(a.model().drawnWith.empty());
	EXPECT_EQ(1, canvas.GetChildAttributeObjectCount(0));
	EXPECT_EQ(0, canvas.GetChildAttributeObjectCount(1));
	// The root is the single attribute object: index 0 has one, index 1 has none, and the name
	// given does not matter.
	EXPECT_EQ(canvas.root.get(), canvas.GetChildAttributeObject("anything"));
}
