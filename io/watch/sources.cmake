# Directory watchers (inotify behind the directory monitor) and serial ports.
list(APPEND IO_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DirMonitor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileSystemWatcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScriptBridge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SerialPort.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SerialPortActivation.cpp
)
list(APPEND IO_DEPS util core Boost::thread Boost::filesystem Threads::Threads)
