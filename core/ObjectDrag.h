#pragma once

#include <memory>
#include <string>
#include <vector>

namespace KelmEngine
{
	class CGUIPosition;
	class IObjectDrag;

	/** The state of the one drag-and-drop that can be in progress in the GUI. */
	struct STRUCT_DRAG_AND_DROP
	{
		typedef void (*CleanUpCallback)();

		STRUCT_DRAG_AND_DROP() { init(); }

		/** Clears the drag state (the offset depth and the receivers stay). */
		void init();
		/** Proposes an object, only when no dragging object is set. */
		void SetDraggingCandidate(IObjectDrag* pObj);
		/** Clears the record when it holds a candidate. */
		void UnsetDraggingCandidate();

		/** Copies the position into the owned old position. Instantiated where the
		* GUI position type is complete (the GUI layer). */
		template <class Pos = CGUIPosition>
		void SetOldPosition(const Pos& pos)
		{
			if (m_pOldPosition)
				*m_pOldPosition = pos;
			else
				m_pOldPosition = std::make_shared<Pos>(pos);
		}
		CGUIPosition* GetOldPosition() const { return m_pOldPosition.get(); }

		void AddReceiver(const std::string& sName);
		bool HasReceiver(const std::string& sName) const;
		void CleanUpReceivers() { m_receivers.clear(); }

		IObjectDrag* pSource;        // the container the control was dragged from
		void* pDestination;          // cleared with the record, otherwise unused
		IObjectDrag* pDragging;      // the control being dragged, or the candidate
		int nEvent;                  // the mouse event that began the drag
		int nX, nY;                  // mouse position where the drag began
		int nOffsetX, nOffsetY;      // control's left and top minus the start position
		int nOffsetDepth = 0;        // control's depth minus the start z
		std::shared_ptr<CGUIPosition> m_pOldPosition; // position before the drag, owned
		bool m_bIsCandicate;         // proposed but not started
		CleanUpCallback m_pCleanUpFunc; // called after a cancelled drag
		std::vector<std::string> m_receivers; // names of controls that accept a drop ("root": the GUI root)
	};

	/** The GUI services a cancelled drag needs. The GUI registers one; without
	* it the control is not re-attached. */
	class IDragDropHost
	{
	public:
		virtual ~IDragDropHost() = default;
		/** Attaches the child control to the parent container (the root when parent is null). */
		virtual void AttachGUIElement(IObjectDrag* pParent, IObjectDrag* pChild) = 0;

		static void SetHost(IDragDropHost* pHost);
		static IDragDropHost* GetHost();
	};

	/** Base of every draggable object (a GUI control carries it as its second base). */
	class IObjectDrag
	{
	public:
		IObjectDrag() : m_bCandrag(false) {}
		virtual ~IObjectDrag() = default;

		virtual void SetCandrag(bool bCandrag) { m_bCandrag = bCandrag; }
		virtual bool GetCandrag() const { return m_bCandrag; }
		virtual void BeginDrag(int nEvent, int x, int y, int z) {}
		virtual void EndDrag(int nEvent, int x, int y, int z) {}
		virtual bool IsOnObject(int x, int y, int z) { return false; }
		virtual void SetPositionI(const CGUIPosition& position) {}

		/** Cancels the drag in the record: restores the old position, re-attaches
		* the control to its source, calls the clean-up callback and clears the
		* record. False when there was nothing to cancel. */
		static bool CancelDrag(STRUCT_DRAG_AND_DROP* pdrag);

		/** The one drag in progress. */
		static STRUCT_DRAG_AND_DROP DraggingObject;

	protected:
		bool m_bCandrag;
	};
}
