# The CAD layer's double-precision math types, apart from the engine's math/.
list(APPEND CAD_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Matrix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Quaternion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Vectors.cpp
)
