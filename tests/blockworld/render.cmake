# Tests of block tessellation, renderable chunks and the chunk builder.
kelm_add_test(blockworld_render_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/render/BlockTessellatorTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/render/RenderableChunkTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/render/BlockSelectionTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../core/TestLogEnvironment.cpp
  DEPS blockworld)
# The chunk builder with uploads on llvmpipe (also under ThreadSanitizer).
kelm_add_test(blockworld_builder_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/render/ChunkBuilderTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../core/TestLogEnvironment.cpp
  DEPS blockworld platform)
# The client world in the application's frame on llvmpipe.
kelm_add_test(blockworld_frame_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/render/BlockWorldFrameTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../app/AppTestEnvironment.cpp
  DEPS blockworld platform scene gui)
# kelm itself: the client world in the scene's frame (region loads, the vertex-buffer budget).
kelm_add_test(blockworld_scene_program_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/render/BlockWorldSceneProgramTest.cpp
  DEPS Threads::Threads)
add_dependencies(blockworld_scene_program_tests kelm)
kelm_test_path(blockworld_scene_program_tests KELM_PROGRAM $<TARGET_FILE:kelm>)
