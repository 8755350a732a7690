#pragma once

#include "assets/AssetEntity.h"
#include "core/RefCounted.h"
#include "math/Vector3.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace KelmEngine
{
	class IKelmPhysicsShape;

	/** The triangle-mesh shapes of one model asset at one scale, one per physics group in
	* ascending group order, shared by every placement of the asset at that scale. The asset
	* is held weakly: a record whose asset has died never matches again, so an asset made
	* later at the same address cannot take over its shapes. The shapes belong to the
	* physics interface and live until its ExitPhysics. */
	struct MeshShapeRecord
	{
		weak_ptr<IObject, AssetEntity> asset;
		Vector3 scale;
		std::vector<std::pair<IKelmPhysicsShape*, int32_t>> shapes;
	};
}
