#pragma once

#include "scene/camera/BaseCamera.h"

namespace KelmEngine
{
	class CShapeSphere;

	/** The orbit camera of a mini scene graph: it circles its look-at point at
	* a distance, with a yaw about the vertical axis and a lift-up angle (the
	* pitch; positive raises the eye). FrameMove applies the orbit to the eye
	* and the view, relative to the root scene's render origin. */
	class CCanvasCamera : public CBaseCamera
	{
	public:
		CCanvasCamera();

		/** Lift-up angle x (clamped to +-0.4 pi) and yaw y (kept within -pi..pi); z is ignored. */
		void Rotate(float x, float y, float z) override;
		/** Eye from look-at, yaw, lift-up and distance; the elapsed time is ignored. */
		void FrameMove(float fElapsedTime) override;
		/** The up vector of a canvas camera is always (0, 1, 0): forwards to the orbit form. */
		void SetViewParams(const DVector3& vEyePt, const DVector3& vLookatPt, const Vector3* pUp) override;
		/** Orbit parameters from an eye and a look-at point. */
		virtual void SetViewParams(const DVector3& vEyePt, const DVector3& vLookatPt);

		/** Scales the distance, never nearer than the near plane. */
		void Zoom(float fAmount);
		/** Frames the sphere: it fills the field of view from the front, lifted by 45 degrees. */
		void ZoomSphere(const CShapeSphere& sphere);
		/** Raises the look-at point by dy; dx has no effect. */
		void Pan(float dx, float dy);
		void SetLookAtPos(float x, float y, float z);
		/** Sets the orbit as given, without clamping. */
		void SetEyePosByAngle(float fRotY, float fLiftupAngle, float fCameraObjectDist);
		void GetEyePosByAngle(float* fRotY, float* fLiftupAngle, float* fCameraObjectDist);

		double GetCameraObjectDistance() const { return m_fCameraObjectDistance; }

	private:
		/** The distance at which a sphere of that radius fills the field of view. */
		double SphereFramingDistance(float fRadius) const;

		double m_fCameraObjectDistance;
	};
}
