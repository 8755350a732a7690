# Archives: the archive interface, the zip/package reader and the zip writer.
list(APPEND IO_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Archive.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ArchiveOutput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PackageFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipArchive.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipWriter.cpp
)
list(APPEND IO_DEPS util core ZLIB::ZLIB Boost::filesystem)
