# The file object, the file manager and the disk side of the file layer.
list(APPEND IO_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/BlockReadWriteLock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileServices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileUtils.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FolderHandle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KelmFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KelmFilePaths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KelmFileReaders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KelmFileUtils.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PathReplaceables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OpenBeneath.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PathResolver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PathSafety.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReadFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReplacingFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SearchPathManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SearchResult.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WorldNameFactory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XmlTextGuard.cpp
)
foreach(_kelm_io_dep util core)
  if(TARGET ${_kelm_io_dep})
    list(APPEND IO_DEPS ${_kelm_io_dep})
  endif()
endforeach()
# the XML guards parse with TinyXML
pkg_check_modules(KELM_IO_TINYXML REQUIRED IMPORTED_TARGET tinyxml)
list(APPEND IO_DEPS ZLIB::ZLIB Threads::Threads PkgConfig::KELM_IO_TINYXML)
