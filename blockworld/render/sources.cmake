# Block world rendering: tessellation, renderable chunks, passes, the chunk builder.
list(APPEND BLOCKWORLD_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/BlockTessellator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlockTessellateFastCutCfg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlockFastCutGenerator.cpp
)
list(APPEND BLOCKWORLD_DEPS renderer)
