#pragma once

#include "model/gltf/GltfModel.h"

namespace KelmEngine
{
	/** Widens the accessor's per-component bounds by one value. */
	inline void WidenGltfBounds(GLTFAccessor& accessor, size_t component, float x)
	{
		if (component >= accessor.min.size())
			return;
		if (accessor.min[component] > x)
			accessor.min[component] = x;
		if (x > accessor.max[component])
			accessor.max[component] = x;
	}

	/** Appends one float component to the accessor's view, widening its bounds. */
	inline void AppendGltfFloat(GLTFAccessor& accessor, size_t component, float x)
	{
		WidenGltfBounds(accessor, component, x);
		accessor.bufferView->floats.push_back(x);
	}

	/** Points the view's data at the first value of its list, none when it is empty. */
	inline void PointGltfViewAtValues(GLTFBufferView& view)
	{
		if (!view.floats.empty())
			view.data = view.floats.data();
		else if (!view.uints.empty())
			view.data = view.uints.data();
		else if (!view.bytes.empty())
			view.data = view.bytes.data();
		else
			view.data = nullptr;
	}
}
