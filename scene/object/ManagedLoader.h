#pragma once
// A named group of scene objects that the scene attaches and detaches as one:
// a saved region's objects, loaded once and switched in and out cheaply.
#include "scene/object/BaseObject.h"

namespace KelmEngine
{
	/** Holds its members (one reference each) in its child list without
	 * becoming their parent. Attaching it to the root scene attaches every
	 * member at full construction; detaching takes them all out again and they
	 * stay in the loader. Main thread only. */
	class CManagedLoader : public CBaseObject
	{
	public:
		CManagedLoader() = default;
		~CManagedLoader() override;

		ATTRIBUTE_DEFINE_CLASS(CManagedLoader);
		int GetAttributeClassID() override { return IAttributeFields::GetAttributeClassID(); }
		int GetType() override { return 0x20000; }

		/** Appends the object; null, or anything while attached, is ignored. The
		 * object's parent stays as it was. */
		bool AddChild(CBaseObject* pObject) override;
		/** Releases the members while detached; nothing while attached. */
		void Cleanup() override;
		/** Attached: every member is compressed with every option. */
		void CompressObject(CompressOption option = CompressOption_All) override;

		/** Attaches each member to the root scene at full construction. */
		void AttachObjectsToScene();
		/** Detaches each member from the root scene. */
		void DetachObjectsFromScene();
		bool IsAttached() const { return m_bAttached; }
		void PreLoad() {}

	private:
		bool m_bAttached = false;
	};
}
