#pragma once

#include <vector>

namespace KelmEngine
{
	class CBaseObject;
	class Matrix4;
	class Vector3;

	/** What the painter asks of the scene: an object's triangles, the current camera's
	 * billboard matrix and the active viewport's height. The scene registers its answer at
	 * start-up; the default has no scene, so scene drawing draws nothing, billboards change
	 * nothing and automatic line widths keep the pen width. */
	class IPainterSceneQuery
	{
	public:
		virtual ~IPainterSceneQuery() = default;
		/** Appends the object's mesh triangles (three points each) to out. */
		virtual void GetMeshTriangleList(CBaseObject* object, std::vector<Vector3>& out, int option) {}
		/** The current camera's billboard matrix; false without a camera. */
		virtual bool GetBillboardMatrix(Matrix4& out) { return false; }
		/** The active viewport's height in pixels; 0 without one. */
		virtual float GetActiveViewportHeight() { return 0.f; }

		/** The registered query, or the default one. */
		static IPainterSceneQuery& Get();
		/** Registers the scene's query (null restores the default). */
		static void Set(IPainterSceneQuery* query);
	};
}
