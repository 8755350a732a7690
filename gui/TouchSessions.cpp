// Touch sessions by touch id and the pinch recogniser over them.
#include "gui/TouchSessions.h"

#include "app/Portability.h"
#include "util/Logger.h"

#include <algorithm>
#include <cstdlib>

namespace KelmEngine
{
	bool CTouchGesturePinch::InterpreteTouchGesture(const TouchEvent*, TouchSessions* sessions)
	{
		TouchSessions& all = sessions ? *sessions : TouchSessions::GetInstance();
		// Both pointers are borrowed from the sessions and come in creation order, so a is the
		// older finger and b the younger.
		const std::vector<TouchEventSession*> free = all.GetFreeSessions();
		if (free.size() != 2)
		{
			Reset();
			return false;
		}
		TouchEventSession* a = free[0];
		TouchEventSession* b = free[1];
		// Tag 1001 is what the end of this method sets once the callback agrees, so a pair
		// carrying it skips the tests for a fresh pair.
		if (!(a->GetTag() == 1001 && b->GetTag() == 1001))
		{
			if (a->GetDuration() - b->GetDuration() > TouchSessions::SameGestureMs || a->GetTag() > 0 || b->GetTag() > 0)
			{
				Reset();
				return false;
			}
		}
		m_nCurrentDistance = TouchEventSession::GetTouchDistanceBetween(&a->GetCurrentEvent(), &b->GetCurrentEvent());
		// A negative distance means no baseline yet: the first accepted look at a pair becomes the
		// baseline, so the change starts at 0.
		if (m_nLastDistance < 0)
			m_nLastDistance = m_nCurrentDistance;
		const int finger = a->GetFingerSize();
		// Until the pinch is active the distance must change by at least two finger sizes: with a
		// finger size of 20, going from 100 to 139 is refused and 100 to 140 goes on.
		if (!m_bActive && std::abs(m_nCurrentDistance - m_nLastDistance) < 2 * finger)
		{
			m_bActive = false;
			return false;
		}
		// One finger may rest while the other moves; only two short drags together are refused.
		if (a->GetMaxDragDistance() < finger && b->GetMaxDragDistance() < finger)
		{
			m_bActive = false;
			return false;
		}
		m_nPinchMode = m_nCurrentDistance > m_nLastDistance ? 1 : 2;
		// Without a callback the pinch can never become active.
		if (m_callback && m_callback(this))
		{
			m_bActive = true;
			a->SetTag(1001);
			b->SetTag(1001);
		}
		return m_bActive;
	}

	TouchSessions::~TouchSessions()
	{
		CleanupAllGestures();
		ClearTouchSessions();
	}

	void TouchSessions::AddToTouchSession(const TouchEvent& event, bool swapped)
	{
		const int id = event.GetTouchId();
		auto it = m_map.find(id);
		if (event.GetTouchType() == TouchEvent_POINTER_DOWN)
		{
			if (it != m_map.end())
			{
				// A second begin for a live id reuses the object, so pointers to it and its place
				// in creation order stay valid.
				it->second->SetStartEvent(event, swapped);
				return;
			}
			// At the limit the new touch is dropped. The sweep only makes room for a later begin;
			// until one succeeds, moves of this id find no session.
			if (GetSessionCount() >= MaxSessions)
			{
				TickTouchSessions();
				return;
			}
			// Map and list point to the same object: the map finds it by id, the list keeps
			// creation order. They must change together.
			TouchEventSession* session = new TouchEventSession(event, swapped);
			m_map[id] = session;
			m_sessions.push_back(session);
			return;
		}
		if (it != m_map.end())
			it->second->SetCurrentEvent(event);
	}

	void TouchSessions::TickTouchSessions()
	{
		if (m_map.empty())
			return; // called every frame: without sessions there is nothing to expire
		const int now = static_cast<int>(GetTickCount());
		for (auto it = m_map.begin(); it != m_map.end();)
		{
			TouchEventSession* session = it->second;
			if (!(session->IsEnd() || session->IsExpired(now, ExpiryMs)))
			{
				++it;
				continue;
			}
			// The pointer has to leave the list before the delete, or the list would keep a
			// dangling entry.
			auto pos = std::find(m_sessions.begin(), m_sessions.end(), session);
			if (pos != m_sessions.end())
				m_sessions.erase(pos);
			else
				CLogger::GetSingleton().WriteFormated("error: failed remove touch session\n");
			delete session;
			it = m_map.erase(it);
		}
	}

	void TouchSessions::ClearTouchSessions()
	{
		// Deleting through the list alone is enough; the map holds the same pointers, and deleting
		// there too would free them twice.
		for (TouchEventSession* session : m_sessions)
			delete session;
		m_map.clear();
		m_sessions.clear();
	}

	TouchEventSession* TouchSessions::GetTouchSession(int touchId)
	{
		auto it = m_map.find(touchId);
		return it == m_map.end() ? nullptr : it->second;
	}

	TouchEventSession* TouchSessions::operator[](int index) const
	{
		return (index < 0 || index >= GetSessionCount()) ? nullptr : m_sessions[static_cast<size_t>(index)];
	}

	std::vector<TouchEventSession*> TouchSessions::GetFreeSessions() const
	{
		std::vector<TouchEventSession*> free;
		for (TouchEventSession* session : m_sessions)
			if (!session->IsHandledByGUI())
				free.push_back(session);
		return free;
	}

	void TouchSessions::RegisterGestureRecognizer(CTouchGestureBase* recognizer)
	{
		if (!recognizer)
			return;
		// This reference is given back in CleanupAllGestures. Registering the same recogniser
		// twice takes two references and asks it twice.
		recognizer->addref();
		m_recognizers.push_back(recognizer);
	}

	void TouchSessions::CleanupAllGestures()
	{
		// The active pointer holds no reference of its own, so it is cleared before the releases
		// below may destroy its target.
		m_pActive = nullptr;
		for (CTouchGestureBase* recognizer : m_recognizers)
			recognizer->Release();
		m_recognizers.clear();
	}

	bool TouchSessions::InterpreteTouchGestures(const TouchEvent* event)
	{
		if (!event)
			return false;
		if (m_pActive)
		{
			if (m_pActive->InterpreteTouchGesture(event, this))
				return true;
			// When the active recogniser lets go, the same event is still offered to the whole
			// list, that recogniser included.
			m_pActive = nullptr;
		}
		for (CTouchGestureBase* recognizer : m_recognizers)
			if (recognizer->InterpreteTouchGesture(event, this))
			{
				m_pActive = recognizer;
				return true;
			}
		return false;
	}
}
