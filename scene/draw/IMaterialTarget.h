#pragma once

#include <cstdint>
#include <string>

namespace KelmEngine
{
	class TextureEntity;

	/** What a scene object's block material is applied to: the effect file now
	* current in the effect manager, the render device's texture stages and the
	* world asset manager's textures. The scene layer registers the one over
	* the renderer; without one there is no current effect. */
	class IMaterialTarget
	{
	public:
		virtual ~IMaterialTarget() = default;

		/** Whether an effect file is current. */
		virtual bool HasCurrentEffect() = 0;
		/** Writes raw bytes to the current effect's parameter of that handle. */
		virtual void SetEffectParameter(int nHandle, const void* pData, uint32_t nSize) = 0;
		/** The texture registered under the key, else loaded under it as a file
		* name; null when it can be neither found nor loaded. */
		virtual TextureEntity* FindOrLoadTexture(const std::string& sKey) = 0;
		/** The asset manager's default texture. */
		virtual TextureEntity* GetDefaultTexture() = 0;
		virtual void SetTexture(int nStage, TextureEntity* pTexture) = 0;

		/** Registers the target (not owned); null removes it. */
		static void SetTarget(IMaterialTarget* pTarget);
		static IMaterialTarget* GetTarget();
	};

	/** The target over CGlobals' effect manager and render device and the
	* world asset manager. */
	class CMaterialTargetGL : public IMaterialTarget
	{
	public:
		bool HasCurrentEffect() override;
		void SetEffectParameter(int nHandle, const void* pData, uint32_t nSize) override;
		TextureEntity* FindOrLoadTexture(const std::string& sKey) override;
		TextureEntity* GetDefaultTexture() override;
		void SetTexture(int nStage, TextureEntity* pTexture) override;
	};
}
