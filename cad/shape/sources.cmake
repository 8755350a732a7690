# The shape wrapper, its mesh data, the modelling command facade and the shape
# readers, on the features of features/sources.cmake.
list(APPEND CAD_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/QEL_BRepPrimAPI.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QEL_MeshData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QEL_TopoDS_Shape.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QuadraticErrorSimplification.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShapeFailure.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShapeMesh.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShapeReaders.cpp
)
