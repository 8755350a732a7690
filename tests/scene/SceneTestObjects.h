#pragma once
// Small scene objects for the scene graph's tests: tile objects whose
// technique, asset and type the test sets.

#include "scene/object/TileObject.h"

namespace KelmTest
{
	/** A tile object with a settable asset address, box size and type code. */
	class CTestSceneObject : public KelmEngine::CTileObject
	{
	public:
		CTestSceneObject(const char* sName = "", int nTechnique = 0, void* pAsset = nullptr)
		{
			SetIdentifier(sName);
			SetPrimaryTechniqueHandle(nTechnique);
			m_pAsset = pAsset;
			SetBoundingBox(1.f, 1.f, 1.f, 0.f);
		}

		void* GetPrimaryAsset() override { return m_pAsset; }

		void* m_pAsset;
	};
}
