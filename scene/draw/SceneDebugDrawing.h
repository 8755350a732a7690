#pragma once

#include "scene/IBipedCharacter.h"
#include "scene/draw/BatchedElementDraw.h"
#include "scene/object/BaseObject.h"
#include "scene/object/ViewClippingObject.h"

#include <cstdint>

namespace KelmEngine
{
	class CBaseCamera;
	class CBatchedElementDraw;
	class DVector3;

	/** Draws a scene's batched drawer at the end of its frame: with a camera its
	* view and projection are used (and the matrix stacks restored afterwards);
	* while physics debug drawing is on, the physics world first draws itself
	* through the drawer, offset by the negated render origin; then everything
	* queued is drawn and emptied. */
	void DrawSceneBatchedElements(CBatchedElementDraw& drawer, CBaseCamera* pCamera, const DVector3& vRenderOrigin);

	/** Queues the bounding box of every object of a render list into the drawer in
	* the colour, skipping empty entries and objects with any of the skip bits; a
	* character also queues its physics box in green. The number of objects queued. */
	template <class List>
	int DebugDrawListBoxes(List& list, CBatchedElementDraw& drawer, const KELMVECTOR3& color, uint32_t dwSkipBits)
	{
		int nCount = 0;
		for (auto& entry : list)
		{
			CBaseObject* pObject = entry.m_pRenderObject;
			if (pObject == nullptr || (dwSkipBits != 0 && pObject->CheckAttribute(dwSkipBits)))
				continue;
			drawer.SetDefaultColor(color);
			if (IViewClippingObject* pClip = pObject->GetViewClippingObject())
				pClip->DebugDraw(&drawer);
			++nCount;
			IBipedCharacter* pCharacter = pObject->GetMyType() >= _Biped ? pObject->QueryBipedCharacter() : nullptr;
			CBaseObject* pBox = pCharacter != nullptr ? pCharacter->GetPhysicsBBObj() : nullptr;
			IViewClippingObject* pBoxClip = pBox != nullptr ? pBox->GetViewClippingObject() : nullptr;
			if (pBoxClip != nullptr)
			{
				drawer.SetDefaultColor(KELMVECTOR3{0.f, 1.f, 0.f});
				pBoxClip->DebugDraw(&drawer);
			}
		}
		return nCount;
	}
}
