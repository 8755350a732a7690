# The model assets: mesh description files, the static mesh base, the KelmX
# model asset and its work item, and the seams to the model runtime.
list(APPEND ASSETS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/MeshXMLFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModelRuntime.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KelmXStaticBase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KelmXEntity.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KelmXLoader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModelCanvas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MeshLoader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XRefObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CharFaceSkin.cpp
)
