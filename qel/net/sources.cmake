# QEL networking sources: wire format, WebSocket framing, the protobuf module,
# TCP and UDP transports and the HTTP request pools.
list(APPEND QEL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/QELNetCommon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PeerLedger.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QELWireFormat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WebSocket.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProtobufCodec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QELDispatcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QELConnection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QELNetServer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QELUDPServer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QELNetworkLayer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QELNetClient.cpp
)
find_package(CURL REQUIRED)
list(APPEND QEL_DEPS ZLIB::ZLIB CURL::libcurl)
