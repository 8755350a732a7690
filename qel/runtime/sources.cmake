# QEL runtime sources.
list(APPEND QEL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/QELLex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QELObjectProxy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QELHelper.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QELLuaSlots.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QELJsonReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QELMsgFastReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QELReadTables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QELMessage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QELStateMemAllocator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QELCodec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QELFileName.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QELScriptFiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LuaStateOwner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QELScriptingState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QELSandboxLibs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QELTimer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NeuronFileState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QELActivationFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QELRuntimeState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QELRuntime.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QELRuntimeNetwork.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QelOceEntry.cpp
)
list(APPEND QEL_DEPS PkgConfig::LUAJIT Boost::headers Threads::Threads ZLIB::ZLIB)
