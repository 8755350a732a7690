# Tests of the block world core: coordinates, chunks and regions.
kelm_add_test(blockworld_core_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/core/BlockCommonTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core/BlockChunkTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core/BlockRegionTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core/RegionFileTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core/RegionInflateTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core/BlockWorldTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core/ChunkDataTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core/BlockAccessTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core/BlockMaterialFileTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core/WorldSaveJournalTest.cpp
  DEPS blockworld ZLIB::ZLIB)

# The stand-in client world in a server-mode application as kelm runs it.
kelm_add_test(blockworld_app_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/core/BlockWorldAppTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../app/AppTestEnvironment.cpp
  DEPS blockworld ZLIB::ZLIB)

# kelm itself: a script's world saved into the writable folder and entered again, worlds
# read from a mounted zip and a search path, saves that stay inside the world's folder,
# worlds whose saves were killed midway, world folders with links in them, and a world that
# two processes want at once.
kelm_add_test(blockworld_program_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core/BlockWorldProgramTest.cpp ${CMAKE_CURRENT_LIST_DIR}/core/WorldSaveCrashTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core/WorldFolderProgramTest.cpp
  DEPS Threads::Threads ZLIB::ZLIB)
add_dependencies(blockworld_program_tests kelm)
kelm_test_path(blockworld_program_tests KELM_PROGRAM $<TARGET_FILE:kelm>)
