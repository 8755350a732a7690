/*
 * Lets a test draw with effects on a real GL device while it decides what the scene reports.
 * EffectGLTest publishes the fixture's device through CGlobals, registers the built-in effects and
 * resets the three global matrix stacks; its loaders create effects that TearDown releases.
 * EffectSceneGLTest adds a scene whose address the manager holds from SetUp to TearDown. Each
 * level runs its base first in SetUp and last in TearDown, so the device and the manager outlast
 * what is built on them.
 */
#pragma once
// What the effect tests share: a scene with a camera, a sun and fog that the
// test sets, the log read from a position, and an offscreen GL fixture with
// the effect manager of the renderer layer and identity matrix stacks.
#include "EffectTestTables.h"
#include "RendererGLFixture.h"
#include "app/Globals.h"
#include "renderer/EffectFile.h"
#include "renderer/EffectManager.h"
#include "renderer/EffectScene.h"
#include "util/Logger.h"

#include <fstream>

namespace KelmTest
{
	// Most getters return a public field, so a test changes the field and the next call reports
	// the new value. Cull mode, time of day and the block world answer are fixed, and
	// EnableTerrainLighting is ignored. Materials go out by reference and the sun by pointer, so
	// the scene must outlive whoever keeps them.
	class FakeEffectScene : public KelmEngine::IEffectScene
	{
	public:
		bool IsLightingEnabled() override { return lighting; }
		bool IsSunLightEnabled() override { return sunLighting; }
		float GetFogStart() override { return fogStart; }
		float GetFogEnd() override { return fogEnd; }
		float GetFogDensity() override { return fogDensity; }
		KelmEngine::LinearColor GetFogColor() override { return fogColor; }
		uint32_t GetCullMode() override { return 2; }
		KelmEngine::Vector3 GetRenderOrigin() override { return renderOrigin; }
		const KelmEngine::_KelmMaterial& GetGlobalMaterial() override { return globalMaterial; }
		const KelmEngine::_KelmMaterial& GetCurrentMaterial() override { return currentMaterial; }
		bool HasLocalMaterial() override { return localMaterial; }
		KelmEngine::Vector3 GetCurrentLightStrength() override { return lightStrength; }
		KelmEngine::EffectSunLight* GetSunLight() override { return &sun; }
		float GetTimeOfDaySTD() override { return 0.f; }
		bool HasCamera() override { return camera; }
		KelmEngine::Vector3 GetCameraRenderEyePosition() override { return eye; }
		KelmEngine::Vector3 GetCameraViewDirection() override { return viewDirection; }
		bool IsCameraInBlockWorld() override { return false; }
		void EnableTerrainLighting(bool) override {}

		bool lighting = true;
		bool sunLighting = true;
		float fogStart = 100.f, fogEnd = 200.f, fogDensity = 0.5f;
		KelmEngine::LinearColor fogColor{1.f, 0.f, 0.f, 1.f};
		KelmEngine::Vector3 renderOrigin{0.f, 0.f, 0.f};
		KelmEngine::_KelmMaterial globalMaterial;
		KelmEngine::_KelmMaterial currentMaterial;
		bool localMaterial = false;
		KelmEngine::Vector3 lightStrength{0.f, 0.f, 0.f};
		KelmEngine::EffectSunLight sun;
		bool camera = true;
		KelmEngine::Vector3 eye{0.f, 0.f, 0.f};
		KelmEngine::Vector3 viewDirection{0.f, 0.f, 1.f};
	};

	class EffectGLTest : public RendererGLTest
	{
	protected:
		void SetUp() override
		{
			RendererGLTest::SetUp();
			KelmEngine::CGlobals::SetRenderDevice(m_device);
			KelmEngine::CStaticInitRes::StaticInit();
			m_manager = KelmEngine::CGlobals::GetEffectManager();
			ASSERT_NE(m_manager, nullptr);
			for (auto* stack : {&KelmEngine::CGlobals::GetWorldMatrixStack(), &KelmEngine::CGlobals::GetViewMatrixStack(),
					 &KelmEngine::CGlobals::GetProjectionMatrixStack()})
			{
				// The stacks are global and may still hold matrices from earlier code. After this
				// each has exactly one entry, the identity, so reading the top is valid and
				// transforms start out neutral.
				stack->clear();
				stack->push_back(KelmEngine::Matrix4::IDENTITY);
			}
		}
		void TearDown() override
		{
			for (auto* stack : {&KelmEngine::CGlobals::GetWorldMatrixStack(), &KelmEngine::CGlobals::GetViewMatrixStack(),
					 &KelmEngine::CGlobals::GetProjectionMatrixStack()})
				stack->clear();
			// Drops the reference that the loader took with addref. This comes before the device
			// is cleared and the base class takes down its GL state, while an effect can still
			// give up its device objects.
			for (KelmEngine::CEffectFile* e : m_effects)
				e->Release();
			m_effects.clear();
			for (const std::string& path : m_files)
				std::remove(path.c_str());
			KelmEngine::CGlobals::SetRenderDevice(nullptr);
			RendererGLTest::TearDown();
		}

		/** An effect of the text, loaded (test-owned). */
		KelmEngine::CEffectFile* LoadEffectText(const std::string& name, const std::string& text)
		{
			// The count of files written so far makes the path unique even when a test reuses a
			// name: "sky" gives a path ending in sky0.fx, then one ending in sky1.fx.
			const std::string path = "/tmp/kelm_effect_" + std::to_string(getpid()) + "_" + name + std::to_string(m_files.size()) + ".fx";
			std::ofstream(path) << text;
			auto* effect = new KelmEngine::CEffectFile(path.c_str());
			// The test holds its own reference, and the effect is listed before its device objects
			// are made, so TearDown releases it whether or not compiling succeeds.
			effect->addref();
			m_effects.push_back(effect);
			effect->InitDeviceObjects();
			m_files.push_back(path);
			return effect;
		}

		// Loads by a name that the caller supplies. Nothing is added to m_files, so TearDown
		// releases the effect but doesn't delete the file.
		KelmEngine::CEffectFile* LoadEffectFile(const char* file)
		{
			auto* effect = new KelmEngine::CEffectFile(file);
			effect->addref();
			m_effects.push_back(effect);
			effect->InitDeviceObjects();
			return effect;
		}

		KelmEngine::EffectManager* m_manager = nullptr;
		std::vector<KelmEngine::CEffectFile*> m_effects;
		std::vector<std::string> m_files;
	};

	/** The GL fixture with a scene set on the manager and the default effect mapping. */
	class EffectSceneGLTest : public EffectGLTest
	{
	protected:
		void SetUp() override
		{
			// The base must run first because it is what fills in m_manager.
			EffectGLTest::SetUp();
			m_manager->SetScene(&m_scene);
			m_manager->SetDefaultEffectMapping(20);
		}
		void TearDown() override
		{
			// An effect that a test left open is ended while its scene is still set. The scene is
			// then detached, as m_scene dies with the fixture while the manager is reached through
			// the globals, and the base clears the device last.
			m_manager->EndEffect();
			m_manager->SetScene(nullptr);
			m_manager->Cleanup();
			EffectGLTest::TearDown();
		}

		FakeEffectScene m_scene;
	};
}
