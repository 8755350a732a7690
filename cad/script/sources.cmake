# Typed values between the CAD layer and script stacks (LuaJIT, tolua++).
list(APPEND CAD_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/LuaParams.cpp
)
# tolua++ ships only a static library; LuaJIT's include directory comes first
# so that its "lua.h" is found.
list(APPEND CAD_DEPS PkgConfig::LUAJIT tolua++5.1)
