# Scene rendering effects: the sun and its clock with the scattering data,
# and the global ocean.
list(APPEND SCENE_EFFECTS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/LightScatteringData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OceanManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SunLight.cpp
)
