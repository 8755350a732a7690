#pragma once

namespace KelmEngine
{
/** Makes the loader carry the requests of scripts and the runtime's downloads
 * (registers the request seam of the networking layer); null-safe to repeat. */
void RegisterUrlRequestSink();
void UnregisterUrlRequestSink();
} // namespace KelmEngine
