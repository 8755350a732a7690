/*
 * Checks CBaseObject: ids, type bits, the child tree with its reference counts, techniques,
 * attachment points, cloning, home zones and queued scripts. Node holds one reference to itself,
 * so parents can add and drop theirs without destroying a stack object. Tests that need a scene
 * use SceneFixture, which installs a ZoneScene as the global instance; scripts activated by an
 * object land in that scene's list, where the test reads them.
 */
#include "core/ParameterBlock.h"
#include "scene/IScene.h"
#include "scene/object/BaseObject.h"

#include <gtest/gtest.h>

using namespace KelmEngine;

namespace
{
/** A named object held by the test (children are declared before their
 * parents, so parents release them first); it may report a parent. */
class Node : public CBaseObject
{
public:
	// The reference taken here stands for the test's own hold. Without it, a parent that lets go
	// of its child would bring the count to 0 and delete an object that is on the stack.
	explicit Node(const char* name = "") { SetIdentifier(name); addref(); }
	void SetParent(CBaseObject* p) override { m_parent = p; }
	CBaseObject* GetParent() override { return m_parent; }
	// A plain pointer without a reference: parents count their children, and counting back would
	// keep both alive for good.
	CBaseObject* m_parent = nullptr;
};

/** An object that reports an attachment point one unit above its base. */
class Attached : public CBaseObject
{
public:
	bool GetAttachmentMatrix(Matrix4& out, int, int) override
	{
		out = Matrix4::IDENTITY;
		out.setTrans(Vector3(0.f, 1.f, 0.f));
		return true;
	}
	DVector3 GetPosition() override { return DVector3(100.0, 2.0, 3.0); }
};
} // namespace

TEST(BaseObject, IdsAreAssignedOnceAndForgottenOnDestruction)
{
	// This one is on the heap because Release below drops its single reference and destroys it;
	// after that the id must find nothing rather than a dead pointer.
	Node* a = new Node();
	Node b;
	const int idA = a->GetID();
	EXPECT_GE(idA, 2);
	EXPECT_EQ(b.GetID(), idA + 1);
	EXPECT_EQ(a->GetID(), idA);
	EXPECT_EQ(CBaseObject::GetObjectByID(idA), a);
	a->Release();
	EXPECT_EQ(CBaseObject::GetObjectByID(idA), nullptr);
}

TEST(BaseObject, SetMyTypeWritesTheCategoryBits)
{
	struct Case { int type; uint32_t bits; bool global; };
	// The type replaces the low seven bits as a whole, so different types may share a pattern: 23
	// and 41 both give 6. It also makes a hidden object visible, but leaves the shadow receiver
	// bit, which lies outside the mask 0x7F.
	const Case cases[] = {{2, 14, false}, {5, 12, false}, {23, 6, false}, {41, 6, false}, {6, 1, false}, {61, 1, true}};
	for (const Case& c : cases)
	{
		Node n;
		n.SetVisibility(false);
		n.SetAttribute(OBJ_SHADOW_RECEIVER);
		n.SetMyType((ObjectType)c.type);
		EXPECT_EQ(n.GetAttribute() & 0x7F, c.bits) << c.type;
		EXPECT_TRUE(n.IsVisible()) << c.type;
		EXPECT_TRUE(n.CheckAttribute(OBJ_SHADOW_RECEIVER)) << c.type;
		EXPECT_EQ(n.IsGlobal(), c.global) << c.type;
	}
}

TEST(BaseObject, SelectionEffectIsSharedByAllObjects)
{
	Node a, b;
	const int before = a.GetSelectionEffect();
	a.SetSelectionEffect(5);
	EXPECT_EQ(b.GetSelectionEffect(), 5);
	// The value belongs to the class, so it is put back for the tests that run later.
	a.SetSelectionEffect(before);
}

TEST(BaseObject, AddChildMovesFromTheOldParent)
{
	Node c("c"), p1, p2;
	EXPECT_TRUE(p1.AddChild(&c));
	EXPECT_EQ(c.GetRefCount(), 2);
	// The count stays at 2, the test's reference plus one parent's: the old parent must give up
	// its reference when the new one takes its own.
	EXPECT_TRUE(p2.AddChild(&c));
	EXPECT_EQ(p1.GetChildCount(), 0);
	EXPECT_EQ(p2.GetChildCount(), 1);
	EXPECT_EQ(c.GetRefCount(), 2);
	EXPECT_EQ(c.GetParent(), &p2);
	EXPECT_TRUE(p2.RemoveChild(&c));
	EXPECT_EQ(c.GetRefCount(), 1);
}

TEST(BaseObject, ChildThatWouldMakeACycleIsRefused)
{
	Node c("c"), b("b"), a("a");
	ASSERT_TRUE(a.AddChild(&b));
	ASSERT_TRUE(b.AddChild(&c));
	EXPECT_FALSE(a.AddChild(&a));
	// The chain is a, b, c, so putting a under c would close a loop and the recursive search below
	// would never end. A refused child gains no reference, which the count of 1 on a confirms.
	EXPECT_FALSE(c.AddChild(&a));
	EXPECT_FALSE(b.AddChildAttributeObject(&a));
	EXPECT_FALSE(a.AddChild(nullptr));
	EXPECT_EQ(c.GetChildCount(), 0);
	EXPECT_EQ(a.GetChildByName("zzz", true), nullptr);
	EXPECT_EQ(a.GetRefCount(), 1);
}

TEST(BaseObject, RecursiveSearchIsDepthFirst)
{
	Node grand("x"), direct("x"), first("first"), root;
	// Order matters: first is added before direct, so a depth-first search enters first and meets
	// grand before it comes to direct, although direct is nearer to the root.
	root.AddChild(&first);
	first.AddChild(&grand);
	root.AddChild(&direct);
	EXPECT_EQ(root.GetChildByName("x", true), &grand);
	EXPECT_EQ(root.GetChildByName("x", false), &direct);
	EXPECT_TRUE(root.RemoveChildByName("x", true));
	EXPECT_EQ(first.GetChildCount(), 0);
	EXPECT_EQ(root.GetChildCount(), 2);
	EXPECT_EQ(root.GetChildAttributeObject("first"), &first);
	EXPECT_EQ(root.GetChildAttributeObject(5), nullptr);
}

TEST(BaseObject, RemovingANonChildChangesNothing)
{
	Node b, c, a;
	a.AddChild(&b);
	EXPECT_FALSE(a.RemoveChild(&c));
	EXPECT_FALSE(a.RemoveChild(&c, true));
	EXPECT_EQ(a.GetChildCount(), 1);
	EXPECT_EQ(c.GetRefCount(), 1);
}

TEST(BaseObject, AutoSelectTechniqueFollowsConstruction)
{
	struct Building : public Node
	{
		float pct = 1.f;
		float GetCtorPercentage() override { return pct; }
	};
	struct Case { int handle; float pct; bool bit11; int expected; };
	// While construction is below 1, handles 3 and 4 both become 8. The handle then no longer
	// tells which it was, so on completion the attribute decides: 4 with OBJ_USE_TECH_4 set,
	// otherwise 3. Other handles, 0 and -1 among them, pass unchanged.
	const Case cases[] = {{3, 0.5f, false, 8}, {4, 0.5f, false, 8}, {8, 1.f, true, 4}, {8, 1.f, false, 3}, {5, 0.5f, false, 5}, {0, 0.5f, false, 0}, {-1, 0.5f, false, -1}};
	for (const Case& c : cases)
	{
		Building b;
		b.SetPrimaryTechniqueHandle(c.handle);
		b.pct = c.pct;
		b.SetAttribute(OBJ_USE_TECH_4, c.bit11);
		b.AutoSelectTechnique();
		EXPECT_EQ(b.GetPrimaryTechniqueHandle(), c.expected) << c.handle << " " << c.pct;
	}
}

TEST(BaseObject, NeutralShapeAndText)
{
	Node n("tree");
	EXPECT_EQ(n.GetHeight(), 0.f);
	EXPECT_EQ(n.GetObjectShape(), ObjectShape_Box);
	EXPECT_EQ(n.ToString(0u), "-- tree\n");
	EXPECT_EQ(n.QueryObject(1), &n);
	EXPECT_EQ(n.QueryObject(2), nullptr);
	EXPECT_EQ(n.QueryObjectByName("CBaseObject"), &n);
	EXPECT_EQ(n.GetNormal(), Vector3(0.f, 1.f, 0.f));
	EXPECT_FLOAT_EQ(n.GetOpacity(), 1.f);
	// The parameter block is made on demand: asking with false gives null until a setter such as
	// SetMaterialId needs one.
	EXPECT_EQ(n.GetEffectParamBlock(false), nullptr);
	n.SetMaterialId(3);
	EXPECT_EQ(n.GetMaterialId(), 3);
	ASSERT_NE(n.GetEffectParamBlock(false), nullptr);
	EXPECT_NE(n.GetEffectParamBlock(false)->GetParameter("MaterialID"), nullptr);
	n.SetOpacity(0.25f);
	EXPECT_FLOAT_EQ(n.GetOpacity(), 0.25f);
	// The first call for a frame number succeeds and a repeat fails, so a caller can do its work
	// once per frame.
	EXPECT_TRUE(n.CheckFrameNumber(4));
	EXPECT_FALSE(n.CheckFrameNumber(4));
}

TEST(BaseObject, AttachmentPosition)
{
	Node plain;
	Vector3 out(9.f, 9.f, 9.f);
	EXPECT_EQ(plain.GetAttachmentPosition(out), nullptr);
	// The preset nines show that a failed query leaves the caller's vector as it was.
	EXPECT_EQ(out, Vector3(9.f, 9.f, 9.f));
	EXPECT_FALSE(plain.HasAttachmentPoint());

	Attached a;
	ASSERT_NE(a.GetAttachmentPosition(out), nullptr);
	// The attachment's offset is added to the object's position: y is 2 + 1 = 3.
	EXPECT_EQ(out, Vector3(100.f, 3.f, 3.f));
	EXPECT_TRUE(a.HasAttachmentPoint());
}

TEST(BaseObject, CloneSharesNothing)
{
	Node child, a("a");
	a.AddChild(&child);
	a.SetAttribute(OBJ_SKIP_RENDER);
	a.SetOnAssetLoaded("x.lua;f()");
	a.SetOpacity(0.5f);
	CBaseObject* copy = static_cast<CBaseObject*>(a.Clone());
	EXPECT_TRUE(copy->CheckAttribute(OBJ_SKIP_RENDER));
	EXPECT_EQ(copy->GetIdentifier(), "");
	EXPECT_EQ(copy->GetChildCount(), 0);
	EXPECT_EQ(copy->GetScriptCallback(Type_OnAssetLoaded), nullptr);
	EXPECT_EQ(copy->GetEffectParamBlock(false), nullptr);
	EXPECT_EQ(copy->GetRefCount(), 0);
	// A clone starts with no references and belongs to the caller, so it is deleted directly.
	delete copy;
}

namespace
{
/** A scene with one zone, "hall", and a list for queued scripts. */
class ZoneScene : public IScene
{
public:
	ZoneScene() { hall.SetIdentifier("hall"); hall.addref(); }
	CBaseObject* CreateGetZoneNode(const std::string& name) override { return name == "hall" ? &hall : nullptr; }
	PendingScriptList* GetPendingScripts() override { return &scripts; }
	CBaseObject hall;
	PendingScriptList scripts;
};

class SceneFixture : public ::testing::Test
{
protected:
	void SetUp() override { IScene::SetInstance(&scene); }
	// The global pointer is cleared before the fixture and its scene are destroyed, so later tests
	// cannot reach a dead scene.
	void TearDown() override { IScene::SetInstance(nullptr); }
	ZoneScene scene;
};
} // namespace

TEST_F(SceneFixture, HomeZoneByName)
{
	Node n;
	n.SetHomeZoneName("hall");
	EXPECT_EQ(n.GetHomeZone(), &scene.hall);
	EXPECT_STREQ(n.GetHomeZoneName(), "hall");
	n.SetHomeZoneName("");
	EXPECT_EQ(n.GetHomeZone(), nullptr);
	EXPECT_STREQ(n.GetHomeZoneName(), "");
	// The hall was a home zone and is so no longer; an empty name must also remove the link
	// recorded on the zone's side.
	EXPECT_EQ(scene.hall.GetRefObjNum(), 0);
}

TEST_F(SceneFixture, ActivateScriptQueuesTheSensorPrefix)
{
	struct Case { const char* name; const char* callback; const char* pre; const char* post; const char* file; std::string code; };
	Node probe;
	// Ids run in sequence, so each Node in the loop takes the next one after the probe's. Rows
	// must stay in order, and nothing else may take an id in between.
	const int next = probe.GetID() + 1;
	const Case cases[] = {
		{"tree", "a.lua;f()", "", "", "a.lua", "sensor_id=" + std::to_string(next) + ";sensor_name=\"tree\";f()"},
		{"", "b.lua;g()", "p=1;", ";q=2", "b.lua", "p=1;sensor_id=" + std::to_string(next + 1) + ";g();q=2"},
		{"", "c.lua", "", "", "c.lua", "sensor_id=" + std::to_string(next + 2) + ";"},
	};
	for (const Case& c : cases)
	{
		Node n(c.name);
		n.SetOnAssetLoaded(c.callback);
		ASSERT_TRUE(n.ActivateScript(Type_OnAssetLoaded, c.pre, c.post));
		ASSERT_EQ(scene.scripts.size(), 1u);
		EXPECT_EQ(scene.scripts[0].file, c.file);
		// The code is the prefix, the sensor id, the name if there is one, the callback's part
		// after its first semicolon, then the suffix. The second row thus becomes p=1; then
		// sensor_id and its number, then g() and ;q=2.
		EXPECT_EQ(scene.scripts[0].code, c.code);
		EXPECT_EQ(scene.scripts[0].eventId, 9);
		EXPECT_EQ(scene.scripts[0].owner, &n);
		// The entry points at n, which dies at the end of this pass, and the next row expects
		// exactly one script in the list.
		scene.scripts.clear();
	}
	Node none;
	EXPECT_FALSE(none.ActivateScript(Type_Click));
	EXPECT_TRUE(scene.scripts.empty());
}
