# Block-max models: reader, cells, merged faces, KelmX building, levels of detail and animations.
list(APPEND BLOCKWORLD_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/AutoRigger.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BMaxAnimGenerator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BMaxArena.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BMaxLayer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BMaxNode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BMaxObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BMaxParser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BMaxParserFaces.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BMaxParserModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlocksParser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RigTransfer.cpp
)
list(APPEND BLOCKWORLD_DEPS character model assets scene qel)
