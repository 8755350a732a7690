# Block world core: coordinates, chunks, regions and the world that holds them.
list(APPEND BLOCKWORLD_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/BlockChunk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlockLightGridBase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlockCommon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlockRegion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlockRegionFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlockRegionInflate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlockRegionRemote.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlockRegionScript.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlockMaterialFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlockTemplate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlockWorld.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlockWorldAccess.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlockWorldFolder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlockWorldLayer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlockWorldManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlockWorldSave.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RenderableChunk.cpp
)
list(APPEND BLOCKWORLD_DEPS app KelmScriptBindings io core math util ZLIB::ZLIB)
pkg_check_modules(BLOCKWORLD_TINYXML REQUIRED IMPORTED_TARGET tinyxml)
list(APPEND BLOCKWORLD_DEPS PkgConfig::BLOCKWORLD_TINYXML)
