# Tests of block shapes, model providers and templates.
kelm_add_test(blockworld_blocks_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/blocks/BlockModelTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/blocks/BlockTemplateTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/blocks/BlockLightTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/blocks/BlockModelFileTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/blocks/BlockTemplateTextureTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../core/TestLogEnvironment.cpp
  DEPS blockworld)
