#pragma once

#include "scene/graph/PostRenderObject.h"

#include <vector>

namespace KelmEngine
{
	class SceneState;

	/** The orders of the render lists. Each rule says whether entry a goes
	* before entry b; technique, asset, importance and render order are read
	* from the objects at each comparison. Entries must hold live objects. */
	namespace RenderListOrder
	{
		/** Technique, then asset address, then front to back. */
		bool ByTechniqueAssetNearFirst(const PostRenderObject& a, const PostRenderObject& b);
		/** Technique, then asset address, then back to front. */
		bool ByTechniqueAssetFarFirst(const PostRenderObject& a, const PostRenderObject& b);
		/** Higher render importance first, then front to back. */
		bool ByImportanceNearFirst(const PostRenderObject& a, const PostRenderObject& b);
		bool ByDistanceFarFirst(const PostRenderObject& a, const PostRenderObject& b);
		bool ByDistanceNearFirst(const PostRenderObject& a, const PostRenderObject& b);
		/** Ascending render order, then technique. */
		bool ByRenderOrderTechnique(const PostRenderObject& a, const PostRenderObject& b);
		/** ByTechniqueAssetFarFirst over the objects of weak entries. */
		bool ByTechniqueAssetFarFirstWeak(const WeakPostRenderObject& a, const WeakPostRenderObject& b);

		/** ByTechniqueAssetNearFirst over a list of plain entries, reading each object's keys once. */
		void SortOpaqueMeshes(std::vector<PostRenderObject>& list);
		/** ByTechniqueAssetFarFirst over a list of alpha entries, reading each object's keys once. */
		void SortBlendedMeshes(std::vector<AlphaPostRenderObject>& list);

		/** Keeps the nMax nearest shadow casters (a negative maximum keeps none),
		* then orders them by technique, asset and distance. */
		void CutAndSortShadowCasters(SceneState& state, int nMax);
		/** The root scene's sorts, in their fixed order, after every object was prepared. */
		void SortRootSceneLists(SceneState& state, int nMaxShadowCasters);
		/** A mini scene graph's sorts: meshes as the root's, characters front to back. */
		void SortMiniSceneLists(SceneState& state);
	}
}
