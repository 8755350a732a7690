/*
 * Supplies the base paint engine's handling of the current painter state, the device's check on
 * destruction and the replaceable scene query. The engine only points to the state it is given and
 * does not delete it.
 */
#include "painter/PaintEngine.h"

#include "painter/PaintDevice.h"
#include "painter/PainterSceneQuery.h"
#include "painter/PainterState.h"
#include "util/Logger.h"

namespace KelmEngine
{
	CPaintDevice::~CPaintDevice()
	{
		if (m_painters != 0)
			CLogger::GetSingleton().WriteFormated("warning: Cannot destroy paint device that is being painted\n");
	}

	CPainterState* CPaintEngine::createState(CPainterState*) const { return new CPainterState(); }

	void CPaintEngine::setState(CPainterState* s) { m_state = s; }

	// The downcast holds because setState stores only full CPainterState objects.
	CPainterState* CPaintEngine::GetState() { return static_cast<CPainterState*>(m_state); }
	const CPainterState* CPaintEngine::GetState() const { return static_cast<const CPainterState*>(m_state); }

	CPainter* CPaintEngine::painter() const { return m_state ? m_state->painter() : nullptr; }

	namespace
	{
		IPainterSceneQuery g_defaultPainterSceneQuery;
		IPainterSceneQuery* g_painterSceneQuery = nullptr;
	}

	IPainterSceneQuery& IPainterSceneQuery::Get() { return g_painterSceneQuery ? *g_painterSceneQuery : g_defaultPainterSceneQuery; }
	// Only the pointer is kept, so the query has to outlive its use; null brings back the default.
	void IPainterSceneQuery::Set(IPainterSceneQuery* query) { g_painterSceneQuery = query; }
}
