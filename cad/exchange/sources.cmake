# Writers of a CAD scene (glTF through tinygltf, KelmX, STL, JSON through
# nlohmann-json, the STEP and IGES placeholders) and the STL reader.
find_package(TinyGLTF CONFIG REQUIRED)
find_package(nlohmann_json 3 CONFIG REQUIRED)
list(APPEND CAD_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ByteBuffer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ExportSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GltfExporter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JsonExporter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KelmXExporter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SceneFileExporters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/STLExporter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/STLImporter.cpp
)
list(APPEND CAD_DEPS TinyGLTF::TinyGLTF nlohmann_json::nlohmann_json)
