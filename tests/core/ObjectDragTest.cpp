/*
 * Checks the record of a running drag and how IObjectDrag::CancelDrag undoes it: the dragged item
 * gets its old position back and is handed to the host for attaching to its source again. The host
 * is a global pointer, set to a recorder for each test and cleared afterwards. CGUIPosition is
 * defined here with just the two coordinates that the tests use.
 */
#include "core/ObjectDrag.h"

#include <gtest/gtest.h>

namespace KelmEngine
{
	/** The GUI position as far as these tests need it. */
	class CGUIPosition
	{
	public:
		int x = 0, y = 0;
	};
}

using namespace KelmEngine;

namespace
{
	class CDragItem : public IObjectDrag
	{
	public:
		void SetPositionI(const CGUIPosition& pos) override { m_pos = pos; ++m_nMoves; }
		CGUIPosition m_pos;
		int m_nMoves = 0;
	};

	class CRecordingHost : public IDragDropHost
	{
	public:
		void AttachGUIElement(IObjectDrag* pParent, IObjectDrag* pChild) override
		{
			m_pParent = pParent;
			m_pChild = pChild;
			++m_nCalls;
		}
		IObjectDrag* m_pParent = nullptr;
		IObjectDrag* m_pChild = nullptr;
		int m_nCalls = 0;
	};

	int g_nCleanUps = 0;
	void CleanUp() { ++g_nCleanUps; }

	class DragTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			IDragDropHost::SetHost(&m_host);
			g_nCleanUps = 0;
		}
		// The recorder is a member of the fixture, so the global pointer must be cleared before it
		// goes.
		void TearDown() override { IDragDropHost::SetHost(nullptr); }
		CRecordingHost m_host;
		STRUCT_DRAG_AND_DROP m_drag;
	};
}

TEST_F(DragTest, CancelOfEmptyRecordDoesNothing)
{
	// Set so that the count below can show that cancelling an empty record does not run it.
	m_drag.m_pCleanUpFunc = CleanUp;
	EXPECT_FALSE(IObjectDrag::CancelDrag(&m_drag));
	EXPECT_FALSE(IObjectDrag::CancelDrag(nullptr));
	EXPECT_EQ(0, g_nCleanUps);
	EXPECT_EQ(0, m_host.m_nCalls);
}

TEST_F(DragTest, CancelWithSourceOnlyChangesNothing)
{
	CDragItem source;
	m_drag.pSource = &source;
	m_drag.nX = 5;
	// A source alone makes the call return true, but with no dragged item there is nothing to put
	// back, so the record stays as it was.
	EXPECT_TRUE(IObjectDrag::CancelDrag(&m_drag));
	EXPECT_EQ(&source, m_drag.pSource);
	EXPECT_EQ(5, m_drag.nX);
	EXPECT_EQ(0, m_host.m_nCalls);
}

TEST_F(DragTest, CancelRestoresReattachesAndClears)
{
	CDragItem source, item;
	m_drag.pSource = &source;
	m_drag.pDragging = &item;
	m_drag.nOffsetDepth = 4;
	CGUIPosition old;
	old.x = 11;
	m_drag.SetOldPosition(old);
	old.x = 12;
	m_drag.SetOldPosition(old); // copies into the same owned position
	m_drag.m_pCleanUpFunc = CleanUp;
	m_drag.AddReceiver("root");

	EXPECT_TRUE(IObjectDrag::CancelDrag(&m_drag));
	// One move, to 12 and not 11: the item goes to the position stored last.
	EXPECT_EQ(1, item.m_nMoves);
	EXPECT_EQ(12, item.m_pos.x);
	EXPECT_EQ(&source, m_host.m_pParent);
	EXPECT_EQ(&item, m_host.m_pChild);
	EXPECT_EQ(1, g_nCleanUps);
	EXPECT_EQ(nullptr, m_drag.pDragging);
	EXPECT_EQ(nullptr, m_drag.pSource);
	EXPECT_EQ(nullptr, m_drag.GetOldPosition());
	EXPECT_EQ(nullptr, m_drag.m_pCleanUpFunc);
	// Cancelling clears the pointers, the old position and the clean-up function, but the offset
	// depth and the receivers stay.
	EXPECT_EQ(4, m_drag.nOffsetDepth);
	EXPECT_TRUE(m_drag.HasReceiver("root"));
}

TEST_F(DragTest, ReceiversAndCandidates)
{
	m_drag.AddReceiver("panel");
	// A repeated name is stored once.
	m_drag.AddReceiver("panel");
	EXPECT_EQ(1u, m_drag.m_receivers.size());
	EXPECT_FALSE(m_drag.HasReceiver("Panel"));
	m_drag.CleanUpReceivers();
	EXPECT_FALSE(m_drag.HasReceiver("panel"));

	CDragItem a, b;
	m_drag.pDragging = &a;
	// A candidate does not displace a drag under way, and unsetting then leaves that drag alone.
	m_drag.SetDraggingCandidate(&b);
	EXPECT_EQ(&a, m_drag.pDragging);
	EXPECT_FALSE(m_drag.m_bIsCandicate);
	m_drag.UnsetDraggingCandidate();
	EXPECT_EQ(&a, m_drag.pDragging);

	// Empties the record, so that the candidate can now take the dragging slot and be withdrawn
	// from it.
	m_drag.init();
	m_drag.SetDraggingCandidate(&b);
	EXPECT_TRUE(m_drag.m_bIsCandicate);
	m_drag.UnsetDraggingCandidate();
	EXPECT_EQ(nullptr, m_drag.pDragging);
}
