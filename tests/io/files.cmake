# Tests of the file object, the file manager and the disk side of the file layer.
kelm_add_test(io_files_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/files/KelmFilePathsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/files/FileUtilsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/files/KelmFileTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/files/KelmFileReadersTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/files/FileManagerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/files/SearchResultTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/files/PathReplaceablesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/files/ReadFileTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/files/ReplacingFileTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/files/OpenBeneathTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/files/BlockReadWriteLockTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/files/WorldNameFactoryTest.cpp
  DEPS io)
