#pragma once

#include "core/IObject.h"
#include "core/RefCounted.h"
#include "scene/object/RefObject.h"

#include <vector>

namespace KelmEngine
{
	class CBaseObject;

	/** Alpha-animation kinds of blended render-list entries; the scene creates kind 2. */
	enum ALPHA_ANIM
	{
		ALPHA_ANIM_NONE = 0,
		ALPHA_ANIM_FADE_IN = 1,
		ALPHA_ANIM_STEADY = 2,
	};

	/** One entry of a render list: the camera distance, the object (not
	* counted) and its occlusion state. Drawing loops skip entries whose
	* occlusion is above 1 and entries whose object is null. */
	struct PostRenderObject
	{
		PostRenderObject() = default;
		PostRenderObject(CBaseObject* pObject, float fDistance, int nOcclusion = 0)
			: m_fDistance(fDistance), m_pRenderObject(pObject), m_nOcclusion(nOcclusion) {}

		float m_fDistance = 0.f;
		CBaseObject* m_pRenderObject = nullptr;
		int m_nOcclusion = 0;
	};

	/** A render-list entry of a blended list: adds the alpha and its animation kind. */
	struct AlphaPostRenderObject : public PostRenderObject
	{
		AlphaPostRenderObject() = default;
		AlphaPostRenderObject(CBaseObject* pObject, float fDistance, int nOcclusion, float fAlpha, ALPHA_ANIM nAnim = ALPHA_ANIM_STEADY)
			: PostRenderObject(pObject, fDistance, nOcclusion), m_fAlpha(fAlpha), m_nAlphaAnim(nAnim) {}

		float m_fAlpha = 1.f;
		ALPHA_ANIM m_nAlphaAnim = ALPHA_ANIM_STEADY;
	};

	/** A render-list entry that holds its object weakly (overlays): a reader
	* that finds the reference empty skips the entry. */
	struct WeakPostRenderObject
	{
		WeakPostRenderObject() = default;
		WeakPostRenderObject(CBaseObject* pObject, float fDistance, int nOcclusion = 0);

		/** The object, or null once it has died. */
		CBaseObject* GetObject() const;

		float m_fDistance = 0.f;
		weak_ptr<IObject, CBaseObject> m_pRenderObject;
		int m_nOcclusion = 0;
	};

	/** A render list that forgets destroyed objects: it holds a tagged
	* reference (tag 12) to the object of every entry, and when an object goes
	* the entries holding it keep their place with a null object. */
	class CTrackRefRenderList : public IRefObject, public std::vector<PostRenderObject>
	{
	public:
		static constexpr int RenderListRefTag = 12;

		CTrackRefRenderList() = default;
		CTrackRefRenderList(const CTrackRefRenderList&) = delete;
		CTrackRefRenderList& operator=(const CTrackRefRenderList&) = delete;

		/** References the entry's object (one reference however many entries) and appends the entry. */
		void push_back(const PostRenderObject& entry);
		/** Empties the entries and drops every reference (the storage is kept). */
		void clear();
		/** Nulls every entry that holds the object. */
		void OnRefDeleted(IRefObject* pOther) override;
	};
}
