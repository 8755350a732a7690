# Tests of the directory watchers and serial ports.
kelm_add_test(io_watch_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/watch/FileSystemWatcherTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/watch/SerialPortTest.cpp
  DEPS io)
