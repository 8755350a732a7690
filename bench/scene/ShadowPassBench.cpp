// The sun's shadow pass on llvmpipe: BeginShadowPass, the scene's caster list
// drawn into the 1024 x 1024 map as the scene's shadow pass draws it, EndShadowPass; against the main pass of the
// same 200 casters into the 1280 x 720 frame. glFinish ends each pass.
#include "bench/RatioReporter.h"

#include "app/Globals.h"
#include "app/IRenderContext.h"
#include "app/IRenderDevice.h"
#include "app/IRootScene.h"
#include "app/IViewportManager.h"
#include "app/KelmEngineAppOSX.h"
#include "assets/AssetLayer.h"
#include "math/MatrixFunctions.h"
#include "platform/RenderWindowSDL.h"
#include "renderer/EffectManager.h"
#include "renderer/RendererLayer.h"
#include "renderer/ShadowMap.h"
#include "scene/SceneLayer.h"
#include "scene/SceneState.h"
#include "scene/effects/SceneEffectScene.h"
#include "scene/graph/SceneObject.h"
#include "scene/object/TileObject.h"
#include "util/Logger.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

using namespace KelmEngine;

namespace
{
	// The window size also fixes the main pass viewport and the camera's aspect ratio; the map
	// size is used for both sides of the square shadow map.
	constexpr int kWidth = 1280, kHeight = 720, kMapSize = 1024;
	// 20 columns by 10 rows give the 200 casters; at 5 units apart they span x 0 to 95 and z 0 to
	// 45, and GetShadowFrustumCorners derives its far corner from the same counts.
	constexpr int kColumns = 20, kRows = 10;

	/** A unit cube drawn in one flat colour with the current world, view and projection. */
	class CubeCaster : public CTileObject
	{
	public:
		CubeCaster() { SetBoundingBox(1.f, 1.f, 1.f, 0.f); }
		// View and projection are read from the stack tops at the time of the call, so one cube
		// serves both passes and lands wherever the current pass's matrices put it. The world
		// stack is not read: the translation comes from the object's own offset.
		int Draw(SceneState*) override
		{
			Matrix4 world = Matrix4::IDENTITY;
			world.setTrans(GetRenderOffset());
			const Matrix4 m = world * CGlobals::GetViewMatrixStack().back() * CGlobals::GetProjectionMatrixStack().back();
			// Program 0 selects the fixed pipeline, which the matrix loads, glColor4f and glBegin
			// below depend on.
			glUseProgram(0);
			glMatrixMode(GL_PROJECTION);
			// The whole world-view-projection product goes into the projection matrix, so
			// modelview has to be identity or the vertices would be transformed twice.
			glLoadMatrixf(&m._11);
			glMatrixMode(GL_MODELVIEW);
			glLoadIdentity();
			glColor4f(0.2f, 0.3f, 0.9f, 1.f);
			// The origin lies in the middle of the bottom face: y runs 0 to 1, x and z run -0.5 to
			// 0.5. The caster boxes built in Bench use the same extents and must change with it.
			static const float v[8][3] = {{-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f}, {-0.5f, 1, -0.5f}, {0.5f, 1, -0.5f},
				{0.5f, 1, 0.5f}, {-0.5f, 1, 0.5f}};
			static const int faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {3, 0, 4, 7}};
			glBegin(GL_QUADS);
			for (const auto& f : faces)
				for (int i : f)
					glVertex3fv(v[i]);
			glEnd();
			return 0;
		}
	};

	/** The scene as the shadow map reads it: the sun at noon over the casters' boxes. */
	class NoonScene : public CSceneEffectScene
	{
	public:
		EffectSunLight* GetSunLight() override
		{
			// The direction is set afresh on each call, then scaled to unit length: (-0.3, -1,
			// -0.2) has length 1.063 and becomes about (-0.28, -0.94, -0.19). The returned pointer
			// refers to a member, so it is good only while this scene lives.
			m_noon.direction = Vector3(-0.3f, -1.f, -0.2f);
			m_noon.direction.normalise();
			return &m_noon;
		}
		void GetShadowCasterBoxes(std::vector<CShapeAABB>& boxes) override { boxes = casters; }
		bool GetShadowFrustumCorners(Vector3 corners[8]) override
		{
			// x varies fastest, then y, then z: corner 0 is (-5, 0, -5), corner 1 is (100, 0, -5)
			// and corner 7 is (100, 4, 50). This fixed box encloses the whole grid and does not
			// follow the main pass camera.
			int i = 0;
			for (float z : {-5.f, 5.f * kRows})
				for (float y : {0.f, 4.f})
					for (float x : {-5.f, 5.f * kColumns})
						corners[i++] = Vector3(x, y, z);
			return true;
		}
		std::vector<CShapeAABB> casters;

	private:
		EffectSunLight m_noon;
	};

	struct Bench
	{
		Bench()
		{
			// SDL picks its video driver when video starts, so this has to come before the window
			// is created.
			setenv("SDL_VIDEODRIVER", "offscreen", 1);
			unsetenv("DISPLAY");
			// With badbit set, later output to std::cerr is dropped until the state is cleared,
			// which nothing here does.
			std::cerr.setstate(std::ios::badbit);
			RenderWindowSDL::RegisterFactories();
			RegisterAssetLayer();
			RegisterRendererLayer();
			RegisterSceneLayer();
			// mkdtemp overwrites the six X characters in place, hence a mutable string.
			std::string tmpl = (std::filesystem::temp_directory_path() / "kelm_shadow_bench_XXXXXX").string();
			dir = ::mkdtemp(tmpl.data());
			std::filesystem::current_path(dir);
			app = CreateKelmEngineApp();
			const std::string cmd = "servermode=\"true\" writablepath=\"" + dir + "/writable/\"";
			if (!app->InitApp(new RenderWindowSDL(kWidth, kHeight), cmd.c_str()))
				std::abort();
			CLogger::GetSingleton().SetLogFile("/dev/null");
			scene = CSceneObject::GetInstance();
			state = scene->GetSceneState();
			// 200 cubes 5 units apart on the ground
			for (int r = 0; r < kRows; ++r)
				for (int c = 0; c < kColumns; ++c)
				{
					ref_ptr<CubeCaster> cube(new CubeCaster());
					cube->SetPosition(DVector3(c * 5.0, 0.0, r * 5.0));
					CShapeAABB box;
					// Read after SetPosition, and the same offset that Draw translates by, so the
					// box encloses the cube as drawn.
					const Vector3 o = cube->GetRenderOffset();
					box.SetMinMax(o + Vector3(-0.5f, 0.f, -0.5f), o + Vector3(0.5f, 1.f, 0.5f));
					noon.casters.push_back(box);
					cubes.push_back(cube);
				}
			// a camera over the grid's near edge, looking across it
			const Vector3 eye(50.f, 30.f, -40.f), at(50.f, 0.f, 25.f), up(0.f, 1.f, 0.f);
			KelmMatrixLookAtLH(&view, &eye, &at, &up);
			// 1.0472 radians is 60 degrees. The cast keeps the aspect ratio at 1.78; integer
			// division would give 1.
			KelmMatrixPerspectiveFovLH(&projection, 1.0472f, (float)kWidth / kHeight, 1.f, 500.f);
		}

		/** The render list of the frame, as PrepareRender leaves it. */
		void FillList(std::vector<PostRenderObject>& list)
		{
			list.clear();
			for (auto& cube : cubes)
				list.push_back(PostRenderObject(cube.get(), 10.f, 0));
		}

		CKelmEngineAppOSX* app = nullptr;
		CSceneObject* scene = nullptr;
		SceneState* state = nullptr;
		std::string dir;
		NoonScene noon;
		std::vector<ref_ptr<CubeCaster>> cubes;
		Matrix4 view, projection;
	};

	// The first benchmark to call this pays for the window and scene setup, before its timed loop
	// starts.
	Bench& TheBench()
	{
		static Bench* bench = new Bench(); // lives to the end of the process with its context
		return *bench;
	}

	void BM_ShadowPass(benchmark::State& s)
	{
		Bench& b = TheBench();
		EffectManager* manager = CGlobals::GetEffectManager();
		IEffectScene* previous = manager->GetScene();
		// The manager is shared, so the noon scene is installed only for this benchmark and the
		// previous one is put back at the end. The error path leaves the loop with break, not
		// return, and so reaches that restore too.
		manager->SetScene(&b.noon);
		CShadowMap* map = manager->GetShadowMap();
		map->SetShadowMapTexelSize(kMapSize, kMapSize);
		b.FillList(b.state->m_ShadowCasterList);
		CGlobals::GetWorldMatrixStack().assign(1, Matrix4::IDENTITY);
		for (auto _ : s)
		{
			if (map->BeginShadowPass() != 0)
			{
				s.SkipWithError("the shadow pass did not begin");
				break;
			}
			// The flag covers just the caster draw and is cleared in the same iteration, so
			// BM_MainPass does not inherit it.
			b.state->SetShadowPass(true);
			b.scene->RenderShadowCasters(b.state, *map);
			b.state->SetShadowPass(false);
			map->EndShadowPass();
			// GL may queue commands, so without waiting here the timer could stop before the
			// drawing is done.
			glFinish();
		}
		manager->SetScene(previous);
	}
	BENCHMARK(BM_ShadowPass)->Unit(benchmark::kMillisecond);

	void BM_MainPass(benchmark::State& s)
	{
		Bench& b = TheBench();
		b.FillList(b.state->m_OpaqueMeshList);
		CGlobals::GetWorldMatrixStack().assign(1, Matrix4::IDENTITY);
		// Draw takes its matrices from these stacks, so each is reduced to the single camera entry
		// before the loop.
		CGlobals::GetViewMatrixStack().assign(1, b.view);
		CGlobals::GetProjectionMatrixStack().assign(1, b.projection);
		IRenderDevice* device = CGlobals::GetRenderDevice();
		for (auto _ : s)
		{
			glBindFramebuffer(GL_FRAMEBUFFER, 0);
			device->SetViewport(KelmViewport{0, 0, (uint32_t)kWidth, (uint32_t)kHeight, 0.f, 1.f});
			glEnable(GL_DEPTH_TEST);
			// glClear obeys the depth mask; with writes off, the depth of the previous iteration
			// would survive and could reject the cubes.
			glDepthMask(GL_TRUE);
			glClearColor(0.5f, 0.6f, 0.8f, 1.f);
			glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
			CSceneObject::RenderList(b.state->m_OpaqueMeshList, b.state);
			glFinish();
		}
	}
	BENCHMARK(BM_MainPass)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
	kelm_bench::InitializeInterleaved(&argc, argv);
	kelm_bench::RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	// The names must match the registered functions, and the reporter has results to compare only
	// after the run above.
	reporter.printRatio("BM_ShadowPass", "BM_MainPass", 0.6);
	benchmark::Shutdown();
	return 0;
}
