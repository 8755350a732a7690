# Tests of the block world core: coordinates, chunks and regions.
kelm_add_test(blockworld_core_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/core/BlockCommonTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core/BlockChunkTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core/BlockRegionTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core/RegionFileTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core/BlockWorldTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core/ChunkDataTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core/BlockAccessTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core/BlockMaterialFileTest.cpp
  DEPS blockworld ZLIB::ZLIB)

# The stand-in client world in a server-mode application as kelm runs it.
kelm_add_test(blockworld_app_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/core/BlockWorldAppTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../app/AppTestEnvironment.cpp
  DEPS blockworld ZLIB::ZLIB)
