#pragma once

#include "scene/object/BaseObject.h"

namespace KelmEngine
{
	/** Groups child objects: draws nothing itself, animates and prepares its
	* children each frame, and retires children that report themselves dead.
	* Objects created by name through the attribute system start in the
	* auto-release pool; a caller keeping one past the frame takes a reference. */
	class CContainerObject : public CBaseObject
	{
	public:
		ATTRIBUTE_DEFINE_CLASS(CContainerObject);
		/** The id by class name: its own field table and factory, not the base object's. */
		int GetAttributeClassID() override { return IAttributeFields::GetAttributeClassID(); }
		CAttributeClass* CreateAttributeClass() override;
		/** A new container in the auto-release pool. */
		static IAttributeFields* CreateInstance();

		int GetType() override { return 0x1; }
		int Draw(SceneState* sceneState) override { return 0; }
		void Animate(double dTimeDelta, int nRenderNumber = 0) override;
		/** Prepares the visible children; nothing while the container is hidden. */
		int PrepareRender(CBaseCamera* pCamera, SceneState* pSceneState) override;

	private:
		/** Sends a dead child at the index to the dead-object pool and drops it; true when it was dead. */
		bool RetireIfDead(size_t nIndex);
	};

	/** An object bounded by a sphere around its centre; its position is the sphere's bottom. */
	class CSphereObject : public CBaseObject
	{
	public:
		CSphereObject() : m_vCenter(0.0, 0.0, 0.0), m_fRadius(0.5f) {}

		ATTRIBUTE_DEFINE_CLASS(CSphereObject);
		ATTRIBUTE_SUPPORT_CREATE_FACTORY(CSphereObject);
		int GetAttributeClassID() override { return AttributeClassId::SphereObject; }
		const char* GetAttributeClassDescription() override { return ""; }
		/** Takes over "position" so that it reads and writes the centre. */
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;

		DVector3 GetObjectCenter() override { return m_vCenter; }
		using CBaseObject::SetObjectCenter;
		/** The centre with single precision. */
		virtual void SetObjectCenter(const Vector3& v) { m_vCenter = DVector3(v); }
		DVector3 GetPosition() override;
		void SetPosition(const DVector3& v) override;
		float GetRadius() override { return m_fRadius; }
		void SetRadius(float fRadius) override { m_fRadius = fRadius; }
		ObjectShape GetObjectShape() override { return ObjectShape_Sphere; }

	protected:
		DVector3 m_vCenter;
		float m_fRadius;
	};
}
