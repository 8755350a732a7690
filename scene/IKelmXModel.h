#pragma once

#include "core/RefCounted.h"

namespace KelmEngine
{
	class Matrix4;

	/** What scene objects use of a KelmX model asset. The model layer fills it;
	* IScene::LoadKelmX hands one out (none until that layer registers). */
	class IKelmXModel : public CRefCounted
	{
	public:
		/** Whether the asset is loaded and has a model at level of detail 0. */
		virtual bool IsLoaded() = 0;
		/** The attachment point's matrix with the animation as full- and upper-body
		* animation and bones recalculated; false when there is no such point. */
		virtual bool GetAttachmentMatrix(Matrix4& out, int nAttachmentID, int nAnimIndex) = 0;
	};
}
