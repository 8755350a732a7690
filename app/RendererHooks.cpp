/*
 * Keeps one process-wide copy of the renderer's hooks; setting them replaces the whole set.
 */
#include "app/RendererHooks.h"

namespace KelmEngine
{
namespace
{
RendererHooks g_rendererHooks;
}

void SetRendererHooks(const RendererHooks& hooks) { g_rendererHooks = hooks; }
const RendererHooks& GetRendererHooks() { return g_rendererHooks; }
} // namespace KelmEngine
