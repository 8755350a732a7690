# Block world rendering: tessellation, renderable chunks, passes, the chunk builder.
list(APPEND BLOCKWORLD_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/BlockTessellator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlockTessellateFastCutCfg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlockFastCutGenerator.cpp
)
list(APPEND BLOCKWORLD_DEPS renderer)
list(APPEND BLOCKWORLD_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/BlockRenderTask.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RenderableChunkBuild.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ChunkVertexBuilderManager.cpp
)
list(APPEND BLOCKWORLD_SOURCES ${CMAKE_CURRENT_LIST_DIR}/BlockWorldClient.cpp)
list(APPEND BLOCKWORLD_SOURCES ${CMAKE_CURRENT_LIST_DIR}/BlockSelection.cpp)
list(APPEND BLOCKWORLD_SOURCES ${CMAKE_CURRENT_LIST_DIR}/MultiFrameBlockWorldRenderer.cpp)
