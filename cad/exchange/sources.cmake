# Readers of exchange formats into the CAD layer's mesh data.
list(APPEND CAD_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/STLImporter.cpp
)
