# Scene rendering effects: the sun and its clock with the scattering data,
# the sky, the sorted translucent faces, the global ocean, rain and snow,
# script-written particles, missiles, the store of a stencil shadow volume, and the
# scene as effects read it.
list(APPEND SCENE_EFFECTS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/LightScatteringData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MissileObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OceanManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OverlayObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SceneEffectScene.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SceneSkyList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScriptParticle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShadowVolume.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SkyMesh.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SortedFaceGroups.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WeatherEffect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SunLight.cpp
)
