# Typed values between the CAD layer and script stacks (LuaJIT, tolua++) and
# the QelOce script module: its helpers, entries and registration.
list(APPEND CAD_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/LuaParams.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QelOceBinding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QelOceModule.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QelOceNodes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QelOceScene.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QelOceShapes.cpp
)
# tolua++ ships only a static library; LuaJIT's include directory comes first
# so that its "lua.h" is found.
list(APPEND CAD_DEPS PkgConfig::LUAJIT tolua++5.1 io qel)
