#pragma once
// The fixed attribute class ids. A class that answers a fixed id from
// GetAttributeClassID returns its entry here; every other reflected class gets
// an id by class name from the run-time counter, which starts at
// AttributeClassId::FirstRunTime. Attribute classes are looked up by id, so
// two classes answering one id would share one field table: the ids are listed
// once, below, and the build fails when two of them agree or one reaches the
// run-time range. Classes derived from a fixed-id class that keep its id (the
// cameras, the scroll bar, the slider, the tool tip) share its table on purpose.

namespace KelmEngine
{
// entry, id, the class that answers it
#define KELM_FIXED_ATTRIBUTE_CLASS_IDS(X) \
	X(BaseObject, 1)          /* CBaseObject */ \
	X(SphereObject, 2)        /* CSphereObject */ \
	X(BipedObject, 3)         /* CBipedObject */ \
	X(GameObject, 4)          /* IGameObject */ \
	X(AttributesManager, 7)   /* CAttributesManager */ \
	X(SkyMesh, 8)             /* CSkyMesh */ \
	X(SceneObject, 9)         /* CSceneObject */ \
	X(GlobalTerrain, 10)      /* KelmTerrain::CGlobalTerrain */ \
	X(Terrain, 11)            /* KelmTerrain::Terrain */ \
	X(EngineSettings, 12)     /* KelmEngineSettings */ \
	X(MeshPhysicsObject, 13)  /* CMeshPhysicsObject */ \
	X(MeshObject, 14)         /* CMeshObject */ \
	X(OceanManager, 15)       /* COceanManager */ \
	X(BaseCamera, 16)         /* CBaseCamera and the cameras derived from it */ \
	X(AutoCamera, 17)         /* CAutoCamera */ \
	X(SunLight, 18)           /* CSunLight */ \
	X(MiniSceneGraph, 20)     /* CMiniSceneGraph */ \
	X(PortalNode, 22)         /* CPortalNode */ \
	X(ZoneNode, 23)           /* CZoneNode */ \
	X(GUIBase, 24)            /* CGUIBase, its scroll bar, slider and tool tip */ \
	X(GUIRoot, 25)            /* CGUIRoot */ \
	X(GUIButton, 27)          /* CGUIButton */ \
	X(GUIEditBox, 30)         /* CGUIEditBox */ \
	X(GUIIMEEditBox, 31)      /* CGUIIMEEditBox */ \
	X(KelmXModel, 33)         /* CKelmXModel */ \
	X(QELRuntime, 34)         /* CQELRuntime */ \
	X(BlockWorldClient, 35)   /* BlockWorldClient */ \
	X(BlockWorld, 36)         /* CBlockWorld */ \
	X(BlockMaterial, 37)      /* CBlockMaterial */ \
	X(MoviePlatform, 38)      /* CMoviePlatform */ \
	X(Viewport, 39)           /* CViewport */ \
	X(KelmXStaticModel, 40)   /* CKelmXStaticModel */ \
	X(TerrainTileRoot, 42)    /* CTerrainTileRoot */ \
	X(AudioEngine2, 43)       /* CAudioEngine2 */

namespace AttributeClassId
{
#define KELM_ATTRIBUTE_CLASS_ID_ENTRY(entry, id) entry = id,
enum : int
{
	KELM_FIXED_ATTRIBUTE_CLASS_IDS(KELM_ATTRIBUTE_CLASS_ID_ENTRY)
	/// the first id the run-time counter hands out
	FirstRunTime = 1044
};
#undef KELM_ATTRIBUTE_CLASS_ID_ENTRY

#define KELM_ATTRIBUTE_CLASS_ID_VALUE(entry, id) id,
inline constexpr int kFixed[] = {KELM_FIXED_ATTRIBUTE_CLASS_IDS(KELM_ATTRIBUTE_CLASS_ID_VALUE)};
#undef KELM_ATTRIBUTE_CLASS_ID_VALUE

constexpr bool FixedIdsAreDistinctAndBelowRunTime()
{
	const int n = static_cast<int>(sizeof(kFixed) / sizeof(kFixed[0]));
	for (int i = 0; i < n; ++i)
	{
		if (kFixed[i] <= 0 || kFixed[i] >= FirstRunTime)
			return false;
		for (int j = i + 1; j < n; ++j)
		{
			if (kFixed[i] == kFixed[j])
				return false;
		}
	}
	return true;
}
static_assert(FixedIdsAreDistinctAndBelowRunTime(),
	"two classes answer one fixed attribute class id, or an id reaches the run-time range");
} // namespace AttributeClassId
} // namespace KelmEngine
