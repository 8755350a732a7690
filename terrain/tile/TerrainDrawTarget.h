#pragma once
#include <cstdint>

namespace KelmEngine
{
	class GLTexture2D;
}

namespace KelmTerrain
{
	/** What a tile's drawing asks of the effect manager's current effect file and of the
	* render device. The engine's target forwards to them; tests put a recording one in its
	* place. Main thread only. */
	class ITerrainDrawTarget
	{
	public:
		virtual ~ITerrainDrawTarget() = default;
		/** whether there is a current effect file to draw with */
		virtual bool HasEffect() = 0;
		virtual int GetMaxSimultaneousTextures() = 0;
		/** the first field of the current technique's description (1: shadow-map drawing) */
		virtual int GetTechniqueCategory() = 0;
		virtual bool Begin() = 0;
		virtual bool BeginPass(int pass) = 0;
		virtual void CommitChanges() = 0;
		virtual void EndPass(bool force) = 0;
		virtual void End(bool force) = 0;
		/** sets a three-float parameter by name ("posScaleOffset", "texCoordOffset") */
		virtual void SetVector3(const char* name, float x, float y, float z) = 0;
		/** the boolean uniform of semantic "boolean<index>" */
		virtual void SetBoolean(int index, bool value) = 0;
		virtual void SetTexture(int slot, KelmEngine::GLTexture2D* texture) = 0;
		virtual void EnableAlphaBlending(bool enable) = 0;
		virtual void SetStreamSource(uint32_t vertexBuffer, uint32_t stride) = 0;
		virtual void DrawTriangles(uint32_t startVertex, uint32_t triangleCount) = 0;
		/** the asset manager's default texture 0 */
		virtual KelmEngine::GLTexture2D* GetDefaultTexture() = 0;

		/** the target tiles draw through; the engine's own unless a test set another */
		static ITerrainDrawTarget& Get();
		/** null restores the engine's own target */
		static void Set(ITerrainDrawTarget* target);
	};
}
