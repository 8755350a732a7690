/*
 * Feeds the sprite batcher default textures through a callback that looks up the world asset
 * manager on every call, so registration can come before the manager exists.
 */
#include "painter/PainterLayer.h"

#include "assets/world/KelmWorldAsset.h"
#include "painter/PaintEngineGPU.h"
#include "renderer/SpriteRenderer.h"

namespace KelmEngine
{
	namespace
	{
		TextureEntity* painterLayerDefaultTexture(int index)
		{
			CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton();
			return assets ? assets->GetDefaultTexture(index) : nullptr;
		}
	}

	void RegisterPainterLayer() { CSpriteRenderer::SetDefaultTextureProvider(&painterLayerDefaultTexture); }

	void ShutdownPainterLayer()
	{
		CPaintEngineGPU::DestroyInstance();
		// The provider is cleared only while it is still this one; one registered later by other
		// code stays in place.
		if (CSpriteRenderer::GetDefaultTextureProvider() == &painterLayerDefaultTexture)
			CSpriteRenderer::SetDefaultTextureProvider(nullptr);
	}
}
