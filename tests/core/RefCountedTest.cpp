/*
 * Checks the reference counting behind the engine's objects: plain counts, ref_ptr, weak_ptr and
 * the auto-release pool. Tracked objects raise a local counter when destroyed, so a test sees both
 * the count and the moment of deletion. A CRefCounted starts at 0 and a CRefCountedOne at 1, and
 * the release table covers both. The shared pool belongs to the whole process, so its fixture
 * destroys it after each test to keep entries from reaching the next one.
 */
#include "core/IObject.h"
#include "core/RefCounted.h"
#include "util/Logger.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace KelmEngine;

namespace
{
	/** Counts its destructions into a caller's integer. */
	template <class Base>
	class Tracked : public Base
	{
	public:
		explicit Tracked(int* pDeleted) : m_pDeleted(pDeleted) {}
		~Tracked() override { ++*m_pDeleted; }

	private:
		int* m_pDeleted;
	};

	// One row of the table: the starting kind, the references added, the value the first Release
	// must return and whether that call deletes the object.
	struct ReleaseCase
	{
		bool bStartsAtOne;
		int nAddRefs;
		int nExpectedResult;
		bool bDeleted;
	};
}

class ReleaseTest : public ::testing::TestWithParam<ReleaseCase>
{
};

TEST_P(ReleaseTest, ResultAndDeletion)
{
	const ReleaseCase& c = GetParam();
	int nDeleted = 0;
	// Both branches of the conditional need one type, hence the casts to the common base.
	CRefCounted* p = c.bStartsAtOne ? static_cast<CRefCounted*>(new Tracked<CRefCountedOne>(&nDeleted))
	                                : static_cast<CRefCounted*>(new Tracked<CRefCounted>(&nDeleted));
	for (int i = 0; i < c.nAddRefs; ++i)
		p->addref();
	// The object may be gone after this call, so p is used again only when the row says that it
	// survives.
	EXPECT_EQ(c.nExpectedResult, p->Release());
	EXPECT_EQ(c.bDeleted ? 1 : 0, nDeleted);
	// The surviving rows have exactly one reference left. Dropping it ends the test with one
	// deletion for every row.
	if (!c.bDeleted)
		p->Release();
	EXPECT_EQ(1, nDeleted);
}

// An example: two added references go from 2 to 1 on the first Release and the object lives, while
// one goes from 1 to 0 and it dies. A fresh object goes from 0 to -1, which deletes it as well.
INSTANTIATE_TEST_SUITE_P(Counts, ReleaseTest,
	::testing::Values(
		ReleaseCase{false, 0, -1, true},  // a fresh object dies on its first release
		ReleaseCase{false, 1, 0, true},
		ReleaseCase{false, 2, 1, false},
		ReleaseCase{true, 0, 0, true},
		ReleaseCase{true, 1, 1, false}));

TEST(RefPtrTest, KeepsTheCountExact)
{
	int nDeleted = 0;
	auto* p = new Tracked<CRefCounted>(&nDeleted);
	{
		// The object starts at 0, so the handle's own reference is the first.
		ref_ptr<CRefCounted> a(p);
		EXPECT_EQ(1, p->GetRefCount());
		ref_ptr<CRefCounted> b = a;
		EXPECT_EQ(2, p->GetRefCount());
		ref_ptr<CRefCounted> c = std::move(b);
		// The move hands b's reference over to c, so the count stays at 2 and b is left empty.
		EXPECT_EQ(2, p->GetRefCount());
		EXPECT_FALSE(b);
		a = c; // self-equal assignment keeps the count
		EXPECT_EQ(2, p->GetRefCount());
		c.reset();
		EXPECT_EQ(1, p->GetRefCount());
	}
	// Only a still held a reference, so leaving the block deleted the object.
	EXPECT_EQ(1, nDeleted);
}

TEST(WeakPtrTest, EmptyOnceTheObjectDies)
{
	int nDeleted = 0;
	auto* obj = new Tracked<IObject>(&nDeleted);
	obj->addref();
	IObject::WeakRefObject& cell = obj->GetWeakReference();
	// Handles can notice the object's death together only if they share one cell, so repeated
	// calls must return the same one.
	EXPECT_EQ(&cell, &obj->GetWeakReference());

	weak_ptr<IObject> weak(obj);
	weak_ptr<IObject> copy = weak;
	EXPECT_EQ(obj, weak.get());
	EXPECT_EQ(3, cell.GetRefCount()); // the object's count and two handles

	// From here on obj dangles. The dying object empties the cell and drops its own reference to
	// it, taking the cell's count from 3 to 2, and the handles look at the cell alone.
	obj->Release();
	EXPECT_EQ(1, nDeleted);
	EXPECT_EQ(nullptr, weak.get());
	EXPECT_FALSE(copy);
	EXPECT_TRUE(copy.expired());
	// The cell outlives the object for as long as a handle holds it.
	EXPECT_EQ(2, weak.GetWeakRef()->GetRefCount());
	EXPECT_EQ(weak.GetWeakRef(), copy.GetWeakRef());
}

TEST(WeakPtrTest, NullObjectGivesEmptyHandle)
{
	weak_ptr<IObject> weak(static_cast<IObject*>(nullptr));
	EXPECT_EQ(nullptr, weak.get());
	EXPECT_EQ(nullptr, weak.GetWeakRef());
}

// Destroying the shared pool also releases what a failed test left in it. GetInstance makes a new
// pool when one is next needed.
class AutoReleasePoolTest : public ::testing::Test
{
protected:
	void TearDown() override { CObjectAutoReleasePool::DestoryInstance(); }
};

TEST_F(AutoReleasePoolTest, FrameEndDeletesUnheldObjects)
{
	int nDeleted = 0;
	auto* p = new Tracked<CRefCounted>(&nDeleted);
	// Joining the pool takes one reference and returns the object itself, so the call can follow
	// straight on a new.
	EXPECT_EQ(p, p->AddToAutoReleasePool());
	EXPECT_EQ(1, p->GetRefCount());
	EXPECT_TRUE(CObjectAutoReleasePool::GetInstance()->contains(p));
	CObjectAutoReleasePool::GetInstance()->clear();
	EXPECT_EQ(1, nDeleted);
	// The object is deleted by now, and p serves as an address only.
	EXPECT_FALSE(CObjectAutoReleasePool::GetInstance()->contains(p));
}

TEST_F(AutoReleasePoolTest, HeldObjectSurvivesFrameEnd)
{
	int nDeleted = 0;
	auto* p = new Tracked<CRefCounted>(&nDeleted);
	p->AddToAutoReleasePool();
	// A second reference beside the pool's. When clear drops the pool's one, the count goes from 2
	// to 1 and the object stays.
	p->addref();
	CObjectAutoReleasePool::GetInstance()->clear();
	EXPECT_EQ(0, nDeleted);
	EXPECT_EQ(1, p->GetRefCount());
	p->Release();
	EXPECT_EQ(1, nDeleted);
}

TEST_F(AutoReleasePoolTest, ObjectAddedTwiceIsReleasedTwice)
{
	int nDeleted = 0;
	auto* p = new Tracked<CRefCounted>(&nDeleted);
	// The test's own reference makes 3 together with the two pool entries, and it keeps the object
	// alive while both entries are released.
	p->addref();
	CObjectAutoReleasePool pool;
	pool.AddObject(p);
	pool.AddObject(p);
	EXPECT_EQ(3, p->GetRefCount());
	pool.clear();
	EXPECT_EQ(1, p->GetRefCount());
	EXPECT_EQ(0, nDeleted);
	p->Release();
	EXPECT_EQ(1, nDeleted);
}

namespace
{
	/** Hands a new object to the shared pool from its destructor. */
	class AddsOnDestroy : public CRefCounted
	{
	public:
		explicit AddsOnDestroy(int* pDeleted) : m_pDeleted(pDeleted) {}
		// Runs while clear is working through the entries, so the pool grows in the middle of its
		// own pass.
		~AddsOnDestroy() override { (new Tracked<CRefCounted>(m_pDeleted))->AddToAutoReleasePool(); }

	private:
		int* m_pDeleted;
	};
}

TEST_F(AutoReleasePoolTest, DestructorMayAddToThePoolDuringClear)
{
	int nDeleted = 0;
	CObjectAutoReleasePool* pool = CObjectAutoReleasePool::GetInstance();
	// Enough entries that the late addition would move the array.
	for (int i = 0; i < 100; ++i)
		(new Tracked<CRefCounted>(&nDeleted))->AddToAutoReleasePool();
	(new AddsOnDestroy(&nDeleted))->AddToAutoReleasePool();
	pool->clear();
	// The 100 tracked objects plus the one made in the destructor, which must therefore be
	// released within the same clear. AddsOnDestroy itself does not count, as it just passes the
	// counter on.
	EXPECT_EQ(101, nDeleted);
}

TEST_F(AutoReleasePoolTest, DestroyInstanceReleasesAndNextInstanceIsNew)
{
	CObjectAutoReleasePool::DestoryInstance(); // nothing to destroy: no effect
	int nDeleted = 0;
	auto* p = new Tracked<CRefCounted>(&nDeleted);
	p->AddToAutoReleasePool();
	CObjectAutoReleasePool::DestoryInstance();
	EXPECT_EQ(1, nDeleted);
	EXPECT_FALSE(CObjectAutoReleasePool::GetInstance()->contains(p));
}

TEST(AutoReleasePoolDumpTest, EmptyPoolWritesTheTwoHeaderLines)
{
	CLogger& log = CLogger::GetSingleton();
	// Remembers the current end of the log, so that text logged earlier stays out of the
	// comparison.
	int nFrom = log.GetPos();
	// outlives the pool, which deletes the tracked object when it goes
	int nDeleted = 0;
	CObjectAutoReleasePool pool;
	pool.dump();
	char header[128];
	snprintf(header, sizeof(header), "%20s%20s%20s\n", "Object pointer", "Object id", "reference count");
	EXPECT_EQ(std::string("CObjectAutoReleasePool: number of managed object 0\n") + header, log.GetLog(nFrom, -1));

	auto* p = new Tracked<CRefCounted>(&nDeleted);
	pool.AddObject(p);
	nFrom = log.GetPos();
	pool.dump();
	char entry[128];
	// The row must show a count of 1, the pool's own reference. It is searched for, since the
	// header lines come before it.
	snprintf(entry, sizeof(entry), "%20p%20u\n", (void*)p, 1u);
	EXPECT_NE(std::string::npos, std::string(log.GetLog(nFrom, -1)).find(entry));
}
