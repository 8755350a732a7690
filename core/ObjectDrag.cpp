/*
 * Keeps the record of one drag and undoes it on cancel. A candidate can only enter an empty
 * record, and CancelDrag later puts the dragged object back through its own SetPositionI and the
 * registered IDragDropHost. The host pointer and the drag record are process-wide and have no
 * lock.
 */
#include "core/ObjectDrag.h"

namespace KelmEngine
{
	namespace
	{
		IDragDropHost* g_pDragHost = nullptr;
	}

	STRUCT_DRAG_AND_DROP IObjectDrag::DraggingObject;

	void IDragDropHost::SetHost(IDragDropHost* pHost)
	{
		g_pDragHost = pHost;
	}

	IDragDropHost* IDragDropHost::GetHost()
	{
		return g_pDragHost;
	}

	void STRUCT_DRAG_AND_DROP::init()
	{
		m_bIsCandicate = false;
		m_pCleanUpFunc = nullptr;
		pSource = nullptr;
		pDestination = nullptr;
		pDragging = nullptr;
		nEvent = 0;
		nX = 0;
		nY = 0;
		nOffsetX = 0;
		nOffsetY = 0;
		m_pOldPosition.reset();
	}

	void STRUCT_DRAG_AND_DROP::SetDraggingCandidate(IObjectDrag* pObj)
	{
		// The first proposal wins; a later one is ignored until the record is cleared.
		if (pDragging == nullptr)
		{
			pDragging = pObj;
			m_bIsCandicate = true;
		}
	}

	void STRUCT_DRAG_AND_DROP::UnsetDraggingCandidate()
	{
		if (m_bIsCandicate)
			init();
	}

	void STRUCT_DRAG_AND_DROP::AddReceiver(const std::string& sName)
	{
		if (!HasReceiver(sName))
			m_receivers.push_back(sName);
	}

	bool STRUCT_DRAG_AND_DROP::HasReceiver(const std::string& sName) const
	{
		for (const std::string& s : m_receivers)
		{
			if (s == sName)
				return true;
		}
		return false;
	}

	bool IObjectDrag::CancelDrag(STRUCT_DRAG_AND_DROP* pdrag)
	{
		if (!pdrag || (pdrag->pDragging == nullptr && pdrag->pSource == nullptr))
			return false;
		IDragDropHost* pHost = IDragDropHost::GetHost();
		if (pdrag->pDragging == nullptr)
			return true;
		if (pdrag->GetOldPosition())
			pdrag->pDragging->SetPositionI(*pdrag->GetOldPosition());
		if (pHost)
			pHost->AttachGUIElement(pdrag->pSource, pdrag->pDragging);
		// The callback has to run before init(), which clears its pointer, and so it still finds
		// the source and the dragged object in the record.
		if (pdrag->m_pCleanUpFunc)
			pdrag->m_pCleanUpFunc();
		pdrag->init();
		return true;
	}
}
