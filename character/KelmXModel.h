#pragma once

#include "math/Vector3.h"

namespace KelmEngine
{
	/** The in-memory KelmX model of one level of detail. For now it carries only
	* what the physics world reads: the model's box in model space. */
	class CKelmXModel
	{
	public:
		CKelmXModel() = default;
		CKelmXModel(const Vector3& vMin, const Vector3& vMax) : m_vMinExtent(vMin), m_vMaxExtent(vMax) {}
		virtual ~CKelmXModel() = default;

		const Vector3& GetMinExtent() const { return m_vMinExtent; }
		const Vector3& GetMaxExtent() const { return m_vMaxExtent; }
		void SetBoundingBox(const Vector3& vMin, const Vector3& vMax)
		{
			m_vMinExtent = vMin;
			m_vMaxExtent = vMax;
		}

	private:
		Vector3 m_vMinExtent{0.f, 0.f, 0.f};
		Vector3 m_vMaxExtent{0.f, 0.f, 0.f};
	};
}
