# Block world core: coordinates, chunks and regions of blocks.
list(APPEND BLOCKWORLD_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/BlockCommon.cpp
)
list(APPEND BLOCKWORLD_DEPS math util)
