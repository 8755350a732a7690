#pragma once

#include "core/RefCounted.h"
#include "scene/object/TileObject.h"

namespace KelmEngine
{
	/** A tile object with no model of its own that carries a head-on display: an
	* owner-drawn GUI button that the scene's head-on pass draws at the object's
	* place in the 3D overlay, sorted by distance. Scripts draw on it through that
	* button (its child object "gui"). Never drawn as a model. Created by scripts
	* as "COverlayObject". Main thread only. */
	class COverlayObject : public CTileObject
	{
	public:
		COverlayObject();
		~COverlayObject() override;

		/** An id of its own, by class name. */
		int GetAttributeClassID() override { return IAttributeFields::GetAttributeClassID(); }
		const char* GetAttributeClassName() override { return "COverlayObject"; }
		CAttributeClass* CreateAttributeClass() override;
		static IAttributeFields* CreateInstance();

		/** Enters the scene state's transparent or solid head-on list while visible. */
		int PrepareRender(CBaseCamera* pCamera, SceneState* pState) override;
		/** The owner-drawn button, made on the first call (any index); null without a GUI. */
		IObject* GetHeadOnUIObject(int nIndex = 0) override;

		bool IsTransparent() override { return !m_bOpaque; }
		void SetTransparent(bool bTransparent) override { m_bOpaque = !bTransparent; }
		bool IsTileObject() override { return m_bTileObject; }
		/** A change asks the tile container holding the object to file it again. */
		void SetTileObject(bool bIsTileObject) override;

		/** Column 1 holds the button alone. */
		int GetChildAttributeColumnCount() override { return 2; }
		int GetChildAttributeObjectCount(int nColumnIndex = 0) override;
		IAttributeFields* GetChildAttributeObject(int nRowIndex, int nColumnIndex = 0) override;
		/** "gui" is the button; other names are the object's children. */
		IAttributeFields* GetChildAttributeObject(const char* sName) override;

	private:
		IAttributeFields* GetButton();

		ref_ptr<IAttributeFields> m_pButton;
		bool m_bTileObject = false;
		bool m_bOpaque = false;
	};
}
