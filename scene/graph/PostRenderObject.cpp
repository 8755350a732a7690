/*
 * Keeps render-list entries usable as objects die: push_back ties each non-null object to the
 * list, and that tie brings the OnRefDeleted call that nulls its entries.
 */
#include "scene/graph/PostRenderObject.h"

#include "scene/object/BaseObject.h"

namespace KelmEngine
{
	WeakPostRenderObject::WeakPostRenderObject(CBaseObject* pObject, float fDistance, int nOcclusion)
		: m_fDistance(fDistance), m_pRenderObject(pObject), m_nOcclusion(nOcclusion)
	{
	}

	CBaseObject* WeakPostRenderObject::GetObject() const
	{
		return m_pRenderObject.get();
	}

	void CTrackRefRenderList::push_back(const PostRenderObject& entry)
	{
		if (entry.m_pRenderObject != nullptr)
			AddReference(entry.m_pRenderObject, RenderListRefTag);
		std::vector<PostRenderObject>::push_back(entry);
	}

	void CTrackRefRenderList::clear()
	{
		std::vector<PostRenderObject>::clear();
		DeleteAllRefs();
	}

	void CTrackRefRenderList::OnRefDeleted(IRefObject* pOther)
	{
		IRefObject::OnRefDeleted(pOther);
		for (PostRenderObject& entry : *this)
		{
			// Entries are nulled, not erased, so the list keeps its length and a loop by index
			// stays correct.
			if (entry.m_pRenderObject != nullptr && static_cast<IRefObject*>(entry.m_pRenderObject) == pOther)
				entry.m_pRenderObject = nullptr;
		}
	}
}
