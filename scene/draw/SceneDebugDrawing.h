#pragma once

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
}
