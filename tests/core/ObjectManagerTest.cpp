/*
 * Checks how a CObjectManager stores objects under names, and how the main-thread allocator and
 * pool hand out and reuse blocks. The manager tests pass in prototypes that live on the stack and
 * watch a shared deletion counter to see when the manager's own clones die. The memory tests free
 * a block, ask for the same size again and take an equal address as proof of reuse.
 */
#include "core/IObject.h"
#include "core/MainThreadPool.h"
#include "core/ObjectManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <list>

using namespace KelmEngine;

namespace
{
	/** A clonable object that counts releases and deletions of its clones. */
	class CProto : public IObject
	{
	public:
		CProto(int value, int* pDeleted) : m_value(value), m_pDeleted(pDeleted) {}
		// Stack prototypes count here too, so a test has to read the counter before its own locals
		// go out of scope.
		~CProto() override { ++*m_pDeleted; }
		void Clone(IObject* pTarget) const override
		{
			// A target of another type is left as it is.
			if (auto* p = dynamic_cast<CProto*>(pTarget))
				p->m_value = m_value;
		}
		IObject* Clone() const override { return new CProto(m_value, m_pDeleted); }
		int m_value;
		int* m_pDeleted;
	};
}

TEST(ObjectManagerTest, StoresClonesAndReleasesReplacedOnes)
{
	// Declared first because locals die in reverse order: the destructors that write to the
	// counter run while it still exists.
	int nDeleted = 0;
	CObjectManager manager;
	CProto first(1, &nDeleted), second(2, &nDeleted);
	manager.SetObject("default_X", &first);
	IObject* stored = manager.GetObject("default_X");
	ASSERT_NE(nullptr, stored);
	EXPECT_NE(&first, stored);
	EXPECT_EQ(1, stored->GetRefCount());

	manager.SetObject("default_X", &second);
	EXPECT_EQ(1, nDeleted); // the first clone, once
	EXPECT_EQ(2, static_cast<CProto*>(manager.GetObject("default_X"))->m_value);

	IObject* copy = manager.CloneObject("default_X");
	ASSERT_NE(nullptr, copy);
	EXPECT_EQ(2, static_cast<CProto*>(copy)->m_value);
	EXPECT_EQ(0, copy->GetRefCount());
	// The copy was never counted, so this one Release takes it from 0 to -1 and deletes it. That
	// raises nDeleted to 2, which is why it is reset before Finalize.
	copy->Release();

	CProto dest(0, &nDeleted);
	manager.CloneObject("default_X", &dest);
	EXPECT_EQ(2, dest.m_value);

	nDeleted = 0;
	manager.Finalize();
	EXPECT_EQ(1, nDeleted);
	EXPECT_FALSE(manager.IsExist("default_X"));
}

TEST(ObjectManagerTest, MissingNames)
{
	CObjectManager manager;
	EXPECT_EQ(nullptr, manager.CloneObject("none"));
	EXPECT_EQ(nullptr, manager.GetObject("none"));
	EXPECT_FALSE(manager.IsExist("none"));
	IObject target;
	manager.CloneObject("none", &target); // nothing happens
}

TEST(MainThreadAllocatorTest, BlocksAreUsableAndReused)
{
	void* a = mainthread_malloc(24);
	ASSERT_NE(nullptr, a);
	EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(a) % alignof(std::max_align_t));
	memset(a, 0xab, 24);
	mainthread_free(a);
	void* b = mainthread_malloc(24);
	EXPECT_EQ(a, b);
	void* big = mainthread_malloc(1 << 20);
	ASSERT_NE(nullptr, big);
	memset(big, 1, 1 << 20);
	mainthread_free(big);
	mainthread_free(b);
	mainthread_free(nullptr);
	EXPECT_EQ(nullptr, mainthread_malloc(SIZE_MAX));
}

TEST(MainThreadPoolTest, RequestsFallInPowerOfTwoClassesWhoseBlocksAreReused)
{
	const struct
	{
		size_t bytes;
		// Class n serves blocks of up to 16 << n bytes: 17 needs class 1 (32 bytes) and 100 needs
		// class 3 (128 bytes). Sizes above 1024 belong to no class and give -1.
		int sizeClass;
	} cases[] = {{1, 0}, {16, 0}, {17, 1}, {100, 3}, {128, 3}, {1024, 6}, {1025, -1}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.bytes);
		EXPECT_EQ(c.sizeClass, mainthread_pool_class(c.bytes));
		void* a = mainthread_pool_allocate(c.bytes);
		ASSERT_NE(nullptr, a);
		memset(a, 0xcd, c.bytes);
		mainthread_pool_deallocate(a, c.bytes);
		if (c.sizeClass >= 0)
		{
			// The next request of the class takes the released block.
			void* b = mainthread_pool_allocate(c.bytes);
			EXPECT_EQ(a, b);
			mainthread_pool_deallocate(b, c.bytes);
		}
	}
	mainthread_pool_deallocate(nullptr, 8);

	// Container nodes: an erased node is the next one made.
	std::list<int, MainThreadPoolAllocator<int>> list = {1, 2, 3};
	// The element's address stands for its node. After the erase it is only compared, not read.
	const int* second = &*std::next(list.begin());
	list.erase(std::next(list.begin()));
	list.push_back(4);
	EXPECT_EQ(second, &list.back());
	EXPECT_EQ((std::list<int>{1, 3, 4}), std::list<int>(list.begin(), list.end()));
}
