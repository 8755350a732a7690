# Tests of the archives: zip reader, package format and zip writer.
kelm_add_test(io_archive_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/archive/ZipArchiveTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/archive/PackageFileTest.cpp
  DEPS io)
