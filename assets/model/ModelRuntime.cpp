/*
 * Keeps the pointers that higher layers register and hands out a default object while none is set.
 * The runtime, readers and static model factory sit in atomics, as readers are used on the
 * loader's thread; the scene services are a plain pointer for the main thread. Registered objects
 * are not owned, so they have to outlive their registration.
 */
#include "assets/model/ModelRuntime.h"

#include <atomic>

namespace KelmEngine
{
	namespace
	{
		std::atomic<IKelmXModelRuntime*> g_modelRuntime{nullptr};
		std::atomic<IKelmXModelReaders*> g_modelReaders{nullptr};
		std::atomic<IKelmXModelRuntime::StaticModelFactory> g_staticModelFactory{nullptr};
	}

	CKelmXStaticBase* IKelmXModelRuntime::CreateStaticModel(const std::string& fileName)
	{
		// Loaded once, so the test and the call see the same pointer even if the factory is
		// cleared in between.
		StaticModelFactory factory = g_staticModelFactory.load();
		return factory ? factory(fileName) : nullptr;
	}

	void IKelmXModelRuntime::SetStaticModelFactory(StaticModelFactory factory) { g_staticModelFactory = factory; }

	IKelmXModelRuntime& IKelmXModelRuntime::GetInstance()
	{
		static IKelmXModelRuntime s_default;
		IKelmXModelRuntime* runtime = g_modelRuntime.load();
		return runtime ? *runtime : s_default;
	}

	void IKelmXModelRuntime::SetInstance(IKelmXModelRuntime* runtime) { g_modelRuntime = runtime; }

	IKelmXModelReaders& IKelmXModelReaders::GetInstance()
	{
		static IKelmXModelReaders s_default;
		IKelmXModelReaders* readers = g_modelReaders.load();
		return readers ? *readers : s_default;
	}

	void IKelmXModelReaders::SetInstance(IKelmXModelReaders* readers) { g_modelReaders = readers; }
}

namespace KelmEngine
{
	namespace
	{
		IModelSceneServices* g_modelSceneServices = nullptr;
	}

	IModelSceneServices& IModelSceneServices::GetInstance()
	{
		static IModelSceneServices s_default;
		return g_modelSceneServices ? *g_modelSceneServices : s_default;
	}

	void IModelSceneServices::SetInstance(IModelSceneServices* services) { g_modelSceneServices = services; }
}
