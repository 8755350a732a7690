#pragma once
// The script namespace KelmPainter: immediate 2D drawing on whatever the engine is painting at
// the moment (the current painter, KelmEngine::KelmPainter::m_pPainter). Without a current
// painter every entry does nothing and gives its neutral value. The same entries exist as
// exported plain functions (KelmPainter_*) for callers that bind by symbol name.
struct lua_State;

namespace KelmScripting
{
/** Registers the namespace "KelmPainter" in a scripting state. */
void RegisterKelmPainter(lua_State* L);
/** Fills the KelmPainter entry of the UI registration. Called once by the program. */
void RegisterUiScriptApi();
} // namespace KelmScripting
