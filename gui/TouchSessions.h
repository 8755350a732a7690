#pragma once

#include "app/TouchEventSession.h"
#include "core/RefCounted.h"

#include <functional>
#include <map>
#include <vector>

namespace KelmEngine
{
	class TouchSessions;

	/** A recogniser of a multi-finger gesture over the live touch sessions. */
	class CTouchGestureBase : public CRefCounted
	{
	public:
		~CTouchGestureBase() override = default;
		/** Whether the gesture holds after this event; null sessions mean the singleton. */
		virtual bool InterpreteTouchGesture(const TouchEvent* event, TouchSessions* sessions) = 0;
	};

	/** Two free fingers moving apart (direction 1) or together (2); the owner's callback
	 * turns the change of their distance into input and decides whether the pinch holds. */
	class CTouchGesturePinch : public CTouchGestureBase
	{
	public:
		using Callback = std::function<bool(CTouchGesturePinch*)>;

		bool InterpreteTouchGesture(const TouchEvent* event, TouchSessions* sessions) override;
		/** Current minus last distance; 0 while either is not known. */
		int GetDeltaDistance() const { return (m_nLastDistance < 0 || m_nCurrentDistance < 0) ? 0 : m_nCurrentDistance - m_nLastDistance; }
		void ResetLastDistance() { m_nLastDistance = m_nCurrentDistance; }
		int GetPinchDirection() const { return m_nPinchMode; }
		bool IsActive() const { return m_bActive; }
		void SetCallback(Callback callback) { m_callback = std::move(callback); }

	private:
		void Reset()
		{
			m_bActive = false;
			m_nLastDistance = -1;
		}

		int m_nPinchMode = 0;
		int m_nLastDistance = -1;
		int m_nCurrentDistance = -1;
		bool m_bActive = false;
		Callback m_callback;
	};

	/** One session per touch id from its begin to its end or expiry (10 s), at most 11 at a
	 * time, and the registered gesture recognisers. Main thread only. */
	class TouchSessions
	{
	public:
		enum { MaxSessions = 11, ExpiryMs = 10000, SameGestureMs = 499 };

		static TouchSessions& GetInstance()
		{
			// asked by the root's input step every frame: inline
			static TouchSessions s_sessions;
			return s_sessions;
		}
		~TouchSessions();

		/** A begin starts (or restarts) the id's session; moves and ends update it. */
		void AddToTouchSession(const TouchEvent& event, bool swapped);
		/** Removes the sessions that ended or expired. */
		void TickTouchSessions();
		void ClearTouchSessions();
		TouchEventSession* GetTouchSession(int touchId);
		int GetSessionCount() const { return static_cast<int>(m_sessions.size()); }
		/** The session at that place in creation order; null outside the list. */
		TouchEventSession* operator[](int index) const;
		/** The sessions no control took, in creation order. */
		std::vector<TouchEventSession*> GetFreeSessions() const;

		/** Takes a reference; null is ignored. */
		void RegisterGestureRecognizer(CTouchGestureBase* recognizer);
		void CleanupAllGestures();
		/** The active recogniser first, then each registered one; true when one takes the event. */
		bool InterpreteTouchGestures(const TouchEvent* event);

	private:
		std::map<int, TouchEventSession*> m_map;
		std::vector<TouchEventSession*> m_sessions;
		CTouchGestureBase* m_pActive = nullptr;
		std::vector<CTouchGestureBase*> m_recognizers;
	};
}
