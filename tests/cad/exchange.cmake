# Tests of the CAD layer's STL reader and scene writers, against OpenCASCADE's
# STL reader and writer, admesh, tinygltf's loader, the pinned glTF validator,
# Assimp, jq and python3.
find_package(assimp CONFIG REQUIRED)
kelm_add_test(cad_exchange_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/exchange/ByteBufferTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/exchange/GltfExporterTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/exchange/JsonExporterTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/exchange/KelmXExporterTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/exchange/STLExporterTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/exchange/STLImporterTest.cpp
  DEPS cad TKSTL assimp::assimp)
