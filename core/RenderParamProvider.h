#pragma once
// What parameter blocks read by name comes from the layers that own it, each
// through its own provider registered at start-up: the render layer's effect
// manager (transforms, depth test), the scene (sun, fog, camera, viewport),
// the block world (block light) and the asset layer (textures). Until a layer
// registers (and for anything its provider does not answer) the neutral
// answers hold: identity matrices, zero vectors and numbers, no textures, and
// a depth-test flag kept here. Main thread only.

#include "math/Matrix4.h"
#include "math/Vector2.h"
#include "math/Vector3.h"

#include <cstdint>
#include <string>

namespace KelmEngine
{
	class TextureEntity;

	/** What a parameter block pushes its values into: an effect (shader). The
	* render layer's effect file implements it. */
	class IParamEffect
	{
	public:
		virtual ~IParamEffect() = default;
		/** False for an effect that cannot be used; such effects are skipped. */
		virtual bool IsValid() = 0;
		/** Sets the uniform of that name from the bytes; false when there is no such uniform. */
		virtual bool SetRawValue(const char* sName, const void* pData, uint32_t nOffset, uint32_t nBytes) = 0;
	};

	/** The effect manager's current transforms and its depth-test switch. */
	class IRenderStateParams
	{
	public:
		virtual ~IRenderStateParams() = default;

		virtual Matrix4 GetWorldTransform() { return Matrix4::IDENTITY; }
		virtual Matrix4 GetViewTransform() { return Matrix4::IDENTITY; }
		virtual Matrix4 GetProjTransform() { return Matrix4::IDENTITY; }
		virtual bool IsZTestEnabled() { return m_bZTest; }
		/** Switches the depth test when the state changes or bForce is set. */
		virtual void EnableZTest(bool bEnable, bool bForce) { m_bZTest = bEnable; }

		/** Registers the provider (not owned); null restores the neutral default. */
		static void SetProvider(IRenderStateParams* pProvider);
		static IRenderStateParams& GetProvider();

	private:
		bool m_bZTest = true;
	};

	/** The scene's quantities: sun, render origin, camera, fog, shadow radius and viewport. */
	class IRenderParamProvider
	{
	public:
		virtual ~IRenderParamProvider() = default;

		virtual Vector3 GetSunDirection() { return Vector3(0.f, 0.f, 0.f); }
		virtual Vector3 GetSunColor() { return Vector3(0.f, 0.f, 0.f); }
		virtual Vector3 GetSunAmbient() { return Vector3(0.f, 0.f, 0.f); }
		virtual float GetShadowFactor() { return 0.f; }
		virtual float GetTimeOfDaySTD() { return 0.f; }

		/** The current camera's render eye position, in world coordinates. */
		virtual Vector3 GetCameraRenderEyePosition() { return Vector3(0.f, 0.f, 0.f); }
		virtual Vector3 GetRenderOrigin() { return Vector3(0.f, 0.f, 0.f); }
		virtual Vector3 GetFogColor() { return Vector3(0.f, 0.f, 0.f); }
		virtual float GetShadowRadius() { return 0.f; }
		virtual float GetCameraFieldOfView() { return 0.f; }
		virtual float GetCameraAspectRatio() { return 0.f; }
		virtual float GetCameraNearPlane() { return 0.f; }
		virtual float GetCameraFarPlane() { return 0.f; }

		/** The active viewport's scale and offset; either pointer may be null. */
		virtual void GetViewportTransform(Vector2* pScale, Vector2* pOffset)
		{
			if (pScale)
				*pScale = Vector2(0.f, 0.f);
			if (pOffset)
				*pOffset = Vector2(0.f, 0.f);
		}

		/** Registers the provider (not owned); null restores the neutral default. */
		static void SetProvider(IRenderParamProvider* pProvider);
		/** The registered provider, or the neutral default. */
		static IRenderParamProvider& GetProvider();
	};

	/** The client block world's block light colour. */
	class IBlockLightParams
	{
	public:
		virtual ~IBlockLightParams() = default;
		virtual Vector3 GetBlockLightColor() { return Vector3(0.f, 0.f, 0.f); }

		static void SetProvider(IBlockLightParams* pProvider);
		static IBlockLightParams& GetProvider();
	};

	/** The textures of texture parameters, loaded through the world asset manager. */
	class ITextureParams
	{
	public:
		virtual ~ITextureParams() = default;
		/** The texture asset of the file; null without one. */
		virtual TextureEntity* LoadTexture(const std::string& sFileName) { return nullptr; }
		/** The identifier text of a texture asset. */
		virtual std::string GetTextureIdentifier(TextureEntity* pTexture) { return std::string(); }

		static void SetProvider(ITextureParams* pProvider);
		static ITextureParams& GetProvider();
	};
}
