#pragma once

namespace KelmEngine
{
/** Makes the file layer consult the file replace map (and write to the
 * loader's log), and KelmIO.LoadReplaceFile fill the map. */
void RegisterFileAssetServices();
void UnregisterFileAssetServices();
} // namespace KelmEngine
