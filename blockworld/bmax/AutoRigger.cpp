/*
 * Fits the skeleton of the best matching template onto a target model and replaces the target's
 * shown model with the rigged copy. The script-facing object collects templates, a target and an
 * output path, then AutoRigModel packs them into a task for a detached worker thread. The worker
 * runs AutoRig::Run, which scores templates, embeds a skeleton and falls back to a default
 * template when a step fails. Assets stay with the main thread: the worker asks for their state
 * through queued calls, and Finish queues the result back the same way. One run at a time is
 * allowed, and cancelling is a flag the worker polls.
 */
#include "blockworld/bmax/AutoRigger.h"

#include "KelmScriptBindings/KelmScriptingIO.h"
#include "assets/loader/AsyncLoader.h"
#include "assets/model/KelmXEntity.h"
#include "assets/world/KelmWorldAsset.h"
#include "blockworld/autorig/DistanceField.h"
#include "blockworld/autorig/Embedding.h"
#include "blockworld/autorig/MedialSurface.h"
#include "blockworld/autorig/PtGraph.h"
#include "blockworld/autorig/VisTester.h"
#include "blockworld/bmax/RigTransfer.h"
#include "character/KelmXModel.h"
#include "core/AttributeClass.h"
#include "core/AttributesManager.h"
#include "util/Logger.h"

#include <cfloat>
#include <chrono>
#include <cmath>
#include <exception>
#include <thread>

namespace KelmEngine
{
	// Compared with the template keys as a plain string, so the fallback in Run works only when a
	// template was added under exactly this name.
	const char* const AutoRig::DefaultTemplate = "character/AutoAnims/Q_chong.x";
	const char* const AutoRig::CancelledMessage = "cancelled";

	namespace
	{
		// Passing the text through "%s" keeps a percent sign in it from being read as a format
		// directive.
		void Log(const char* text) { CLogger::GetSingleton().WriteFormated("%s", text); }

		/** A single-quoted script string: quote, backslash and line breaks escaped. */
		std::string Quoted(const std::string& text)
		{
			std::string out = "'";
			for (char c : text)
			{
				switch (c)
				{
				case '\'': out += "\\'"; break;
				// Without this case a path such as out\new.x would reach the script with \n read
				// as a line break.
				case '\\': out += "\\\\"; break;
				case '\n': out += "\\n"; break;
				case '\r': out += "\\r"; break;
				case '\0': out += "\\0"; break;
				default: out += c;
				}
			}
			return out + "'";
		}
	}

	// Builds the assignment that is put in front of the callback's own code. Count 1, file a.x and
	// message it's give msg={count=1,filenames='a.x',msg='it\'s'}; with the inner quote escaped so
	// the string does not end early.
	std::string AutoRig::CallbackMessage(int count, const std::string& filenames, const std::string& msg)
	{
		return "msg={count=" + std::to_string(count) + ",filenames=" + Quoted(filenames) + ",msg=" + Quoted(msg) + "};";
	}

	// The rig is written into this copy, so the worker does not alter the model on display. No
	// texture is added here; Finish adds those from the shown model on the main thread.
	std::unique_ptr<CKelmXModel> AutoRig::CopyModel(const CKelmXModel& m)
	{
		auto copy = std::make_unique<CKelmXModel>(m.GetHeader());
		copy->flags = m.flags;
		copy->SetRenderMethod(m.GetRenderMethod());
		copy->globalSequences = m.globalSequences;
		copy->anims = m.anims;
		copy->bones = m.bones;
		copy->vertices = m.vertices;
		copy->indices = m.indices;
		copy->colors = m.colors;
		copy->transparency = m.transparency;
		copy->texAnims = m.texAnims;
		copy->attachments = m.attachments;
		copy->attLookup = m.attLookup;
		copy->geosets = m.geosets;
		copy->showGeosets = m.showGeosets;
		copy->passes = m.passes;
		// The lookup tables have fixed sizes, so they are copied slot by slot, unused slots
		// included.
		for (int i = 0; i < CKelmXModel::MAX_BONE_ID; ++i)
			copy->boneLookup[i] = m.boneLookup[i];
		for (int i = 0; i < CKelmXModel::MAX_REPLACEABLE_TEXTURES; ++i)
			copy->specialTextures[i] = m.specialTextures[i];
		copy->SetBoundingRadius(m.GetBoundingRadius());
		return copy;
	}

	// Blocks while models load, so it belongs on a worker. A result with count 1 carries a rigged
	// model and the output path; count 0 carries only a message. Templates that fail to load or
	// give no mesh are skipped, not treated as errors.
	RigOutcome AutoRig::Run(const std::vector<RigModelInput>& templates, const RigModelInput* target, const std::string& outputPath,
		const RigLimits& limits)
	{
		using namespace Pinocchio;
		RigOutcome out;
		// Moves the shared outcome away, so a path through Run may report once and must return the
		// result at once.
		auto report = [&](int count, const std::string& files, const std::string& msg) {
			out.count = count;
			out.filenames = files;
			out.msg = msg;
			return std::move(out);
		};
		auto cancelled = [&limits]() { return limits.cancel != nullptr && limits.cancel->load(); };
		auto reportCancelled = [&]() {
			Log("warning: auto-rig task cancelled\n");
			out.rigged.reset();
			return report(0, "", CancelledMessage);
		};
		if (!target || templates.empty())
			return report(0, "", "empty model templates");
		const CKelmXModel* targetModel = target->wait();
		// A null model can mean a failed load or a cancelled wait, so the flag is tested first;
		// otherwise a cancelled task would be reported as a load failure.
		if (cancelled())
			return reportCancelled();
		if (!targetModel)
			return report(0, "", "target load failed");
		std::unique_ptr<CKelmXModel> copy = CopyModel(*targetModel);

		// Binds the default template instead of a fitted one. It moves the copy into the outcome,
		// so the caller must return straight away and not touch the copy again. The message tells
		// the script which step led here.
		auto useDefault = [&](const std::string& msg) {
			const RigModelInput* fallback = nullptr;
			for (const RigModelInput& t : templates)
				if (t.key == DefaultTemplate)
					fallback = &t;
			// A wait cut short by cancelling also yields null, here or in the caller, so the check
			// that follows turns it into the cancelled report instead of a missing template.
			const CKelmXModel* model = fallback ? fallback->wait() : nullptr;
			if (cancelled())
				return reportCancelled();
			if (!model)
				return report(0, "", "default template missing");
			RigTransfer::BindTargetModelDefault(*copy, *model, outputPath);
			out.rigged = std::move(copy);
			return report(1, outputPath, msg);
		};

		std::unique_ptr<Mesh> targetMesh = RigTransfer::BuildRigMesh(*copy, false);
		if (!targetMesh)
		{
			Log("Target bmax model yields a bad mesh. Use default model...\n");
			return useDefault("default");
		}
		// The template whose normalised vertices lie nearest the target's surface.
		int best = -1;
		{
			// This field serves the scoring only and is freed at the end of the block, before the
			// second one is built from the prepared mesh.
			const std::unique_ptr<DistanceField> field = ConstructDistanceField(*targetMesh, 0.01);
			double bestScore = DBL_MAX;
			for (size_t i = 0; i < templates.size(); ++i)
			{
				const CKelmXModel* model = templates[i].wait();
				if (cancelled())
					return reportCancelled();
				if (!model)
					continue;
				std::unique_ptr<Mesh> mesh = RigTransfer::BuildRigMesh(*model, true);
				if (!mesh || mesh->m_Vertices.empty())
					continue;
				mesh->normalizeBoundingBox();
				double score = 0;
				// Absolute values keep the two sides of the surface from cancelling out: -0.02 and
				// 0.03 add 0.05 to the score, not 0.01.
				for (const MeshVertex& v : mesh->m_Vertices)
					score += std::fabs(fieldValue(*field, v.pos));
				// Lower is better, and the strict comparison keeps the earlier template on a tie.
				// If no template yields a usable mesh, best stays -1 and the default is used.
				if (score < bestScore)
				{
					bestScore = score;
					best = (int)i;
				}
			}
		}
		if (best < 0)
			return useDefault("No match.");
		// Scoring used the raw target mesh; from here on the field, the embedding and the rig
		// transfer all work on the prepared one. An empty result means the preparation failed.
		const Mesh prepared = PrepareMesh(*targetMesh);
		if (prepared.m_Vertices.empty())
		{
			Log("Target mesh: failed to pass connection test. Use default model...\n");
			return useDefault("default");
		}
		const CKelmXModel* templateModel = templates[(size_t)best].wait();
		std::unique_ptr<Mesh> templateMesh = templateModel ? RigTransfer::BuildRigMesh(*templateModel, true) : nullptr;
		std::unique_ptr<Skeleton> skeleton;
		if (templateMesh && !templateMesh->m_Vertices.empty())
		{
			// Normalising has to come before the offset and scale are read, because the skeleton
			// is built with both to match the normalised mesh.
			templateMesh->normalizeBoundingBox();
			skeleton = RigTransfer::BuildTemplateSkeleton(*templateModel, templateMesh->m_Offset, templateMesh->m_Scale);
		}
		// Also catches a template model or mesh that came back null or empty, so past this point
		// templateModel is not null.
		if (!skeleton)
		{
			CLogger::GetSingleton().WriteFormated("Failed to extract template kelmx model skeleton, %s.\n", "KelmXEntity");
			return useDefault("default");
		}
		const std::unique_ptr<DistanceField> field = ConstructDistanceField(prepared, 0.01);
		// Spheres packed along the target's medial surface become the graph's vertices, the
		// candidate places for skeleton joints. The search then picks vertices for the joints, and
		// SplitPaths turns the paths between them into joint positions.
		const std::vector<PSphere> spheres = PackSpheres(SampleMedialSurface(*field, 0.01), 1000);
		const PtGraph graph = ConnectSamples(*field, spheres);
		EmbedLimits bounds;
		bounds.maxQueued = limits.maxQueuedMatches;
		// Converts fractional seconds to whole clock ticks: 2.5 seconds become 2500000000 on a
		// clock that counts nanoseconds.
		bounds.maxTime = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(limits.maxSearchSeconds));
		bounds.cancel = limits.cancel;
		EmbedEnd end = EmbedEnd::NoMatch;
		const std::vector<int> embedding = DiscreteEmbed(graph, spheres, *skeleton, ComputePossibilities(graph, spheres, *skeleton), bounds, &end);
		// The flag is read as well as the end state, since a cancel can arrive just after the
		// search has finished by itself.
		if (end == EmbedEnd::Cancelled || cancelled())
			return reportCancelled();
		if (end == EmbedEnd::TooManyMatches)
			CLogger::GetSingleton().WriteFormated("error: auto-rig skeleton search gave up: more than %zu partial matches\n", limits.maxQueuedMatches);
		else if (end == EmbedEnd::OutOfTime)
			CLogger::GetSingleton().WriteFormated("error: auto-rig skeleton search gave up after %g seconds\n", limits.maxSearchSeconds);
		// Reaching a search limit only logs; it is the empty embedding that sends the run to the
		// default template.
		if (embedding.empty())
		{
			Log("Failed to embed given skeleton to target model.\n");
			return useDefault("default");
		}
		const std::vector<Pinocchio::Vector3> joints = SplitPaths(embedding, graph, *skeleton);
		if (cancelled())
			return reportCancelled();
		VisTester tester(*field);
		// Must run before the copy is moved into the outcome, as it writes the skeleton and
		// weights into that copy.
		RigTransfer::TransferRig(*copy, *templateModel, prepared, *skeleton, joints, tester, outputPath);
		out.rigged = std::move(copy);
		// On a fitted rig the message is the key of the winning template.
		return report(1, outputPath, templates[(size_t)best].key);
	}

	// ---- the scene object ------------------------------------------------------------------

	/** What a task reads, taken on the main thread when it starts and let go there when it ends. */
	struct CAutoRigger::Task
	{
		// Template keys with counted references, so a template removed from the rigger during a
		// run stays alive for the worker.
		std::vector<std::pair<std::string, ref_ptr<KelmXEntity>>> templates;
		ref_ptr<KelmXEntity> target;
		std::string outputPath;
		// Keeps the rigger alive while the detached thread and the queued call use its plain this
		// pointer.
		ref_ptr<CAutoRigger> self;
	};

	namespace
	{
		class CAutoRiggerFactory : public CObjectFactory
		{
		public:
			IAttributeFields* Create() override { return CAutoRigger::CreateInstance(); }
		};

		/** Hands a call to the main thread through the loader's device queue; false when it cannot. */
		bool QueueMainThreadCall(std::function<void()> call)
		{
			CAsyncLoader* loader = CAsyncLoader::GetSingletonIfExists();
			return loader && loader->AddMainThreadCall(std::move(call)) >= 0;
		}

		/** What the main thread found of an asset for the waiting worker. */
		struct LoadProbe
		{
			std::atomic<int> state{0}; // 0 not yet, 1 loaded, 2 failed
			// True while a queued call has not run yet, so a slow main thread does not collect a
			// new call every 25 ms.
			std::atomic<bool> pending{false};
			KelmXModelPtr model; // keeps the model alive while the worker reads it
		};

		/** Waits for the asset's model; null once its load failed. The asset's levels belong to
		* the main thread: the worker asks there every 25 ms and never reads them itself. */
		std::function<const CKelmXModel*()> WaitFor(KelmXEntity* asset, std::shared_ptr<std::atomic<bool>> cancel)
		{
			return [asset, cancel]() -> const CKelmXModel* {
				auto probe = std::make_shared<LoadProbe>();
				for (;;)
				{
					// a cancelled task stops waiting; the probe lives on with any call still queued
					if (cancel->load())
						return nullptr;
					// The exchange returns the old value, so only the pass that finds it false
					// queues a call.
					if (!probe->pending.exchange(true))
					{
						const bool queued = QueueMainThreadCall([asset, probe]() {
							// a call queued before the worker saw an earlier one settle the probe
							// leaves it as it is: the worker may be reading the model
							if (probe->state.load() == 0)
							{
								if (!asset->IsValid() || asset->GetState() == AssetEntity::ASSET_STATE_FAILED_TO_LOAD)
									probe->state = 2;
								else if (asset->IsLoaded())
								{
									// The model is stored before the state, because the worker
									// reads the pointer as soon as it sees state 1. A model of
									// another type counts as a failed load.
									probe->model = asset->GetLodLevels()[0].model;
									probe->state = dynamic_cast<const CKelmXModel*>(probe->model.get()) ? 1 : 2;
								}
							}
							// Cleared last, so that an asset still loading, with state 0, is asked
							// about again on a later pass.
							probe->pending = false;
						});
						if (!queued)
							return nullptr;
					}
					const int state = probe->state.load();
					if (state == 1)
						return dynamic_cast<const CKelmXModel*>(probe->model.get());
					if (state == 2)
						return nullptr;
					std::this_thread::sleep_for(std::chrono::milliseconds(25));
				}
			};
		}

		// Does nothing for null or an already initialised asset, so adding the same asset again
		// does not restart its load.
		void StartLoading(KelmXEntity* asset)
		{
			if (asset && !asset->IsInitialized())
			{
				asset->InitDeviceObjects();
				asset->RestoreDeviceObjects();
			}
		}

		// Null when there is no asset manager or the loaded asset is not a KelmXEntity; a null
		// name is looked up as an empty one.
		KelmXEntity* GetKelmXAsset(const char* name)
		{
			CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton();
			return assets ? dynamic_cast<KelmXEntity*>(assets->LoadKelmX("", name ? name : "")) : nullptr;
		}
	}

	CAutoRigger::CAutoRigger() = default;

	CAutoRigger::~CAutoRigger() = default;

	IAttributeFields* CAutoRigger::CreateInstance()
	{
		CAutoRigger* rigger = new CAutoRigger();
		rigger->AddToAutoReleasePool();
		return rigger;
	}

	// May be called repeatedly: a second call finds the factory and returns. The addref and
	// Release pair holds the factory across the registration and then gives up this function's own
	// hold.
	void RegisterAutoRiggerFactory()
	{
		CAttributesManager& manager = CAttributesManager::GetSingleton();
		if (manager.GetObjectFactory("CAutoRigger") != nullptr)
			return;
		CObjectFactory* factory = new CAutoRiggerFactory();
		factory->addref();
		manager.RegisterObjectFactory("CAutoRigger", factory);
		factory->Release();
	}

	// Most of these fields are commands written as strings: setting one calls the method.
	// AutoRigModel ignores the value it is given.
	int CAutoRigger::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		CBaseObject::InstallFields(pClass, bOverride);
		typedef CAutoRigger R;
		pClass->AddField("AddModelTemplate", FieldType_String, [](R* c, const char* v) { c->AddModelTemplate(v); return 0; }, nullptr, nullptr, nullptr, bOverride);
		pClass->AddField("RemoveModelTemplate", FieldType_String, [](R* c, const char* v) { c->RemoveModelTemplate(v); return 0; }, nullptr, nullptr, nullptr, bOverride);
		pClass->AddField("SetTargetModel", FieldType_String, [](R* c, const char* v) { c->SetTargetModel(v); return 0; }, nullptr, nullptr, nullptr, bOverride);
		pClass->AddField("SetOutputFilePath", FieldType_String, [](R* c, const char* v) { c->SetOutputFilePath(v); return 0; }, nullptr, nullptr, nullptr, bOverride);
		pClass->AddField("AutoRigModel", FieldType_String, [](R* c, const char*) { c->AutoRigModel(); return 0; }, nullptr, nullptr, nullptr, bOverride);
		pClass->AddField("Cancel", FieldType_void, [](R* c) { c->Cancel(); return 0; }, nullptr, nullptr, nullptr, bOverride);
		pClass->AddField("On_AddRiggedFile", FieldType_String, [](R* c, const char* v) { c->AddScriptCallback(CallbackEvent, v ? v : ""); return 0; },
			[](R* c, const char** v) { *v = c->GetCallbackText().c_str(); return 0; }, nullptr, nullptr, bOverride);
		return 0;
	}

	// The text is kept in a member because the field getter hands out its c_str(); that pointer
	// holds only until the next call here.
	const std::string& CAutoRigger::GetCallbackText()
	{
		ScriptCallback* callback = GetScriptCallback(CallbackEvent);
		m_callbackText = callback ? callback->GetScriptFunc() : std::string();
		return m_callbackText;
	}

	// Starts loading at once, so a later run may find the model ready. A name already present is
	// ignored, and a failed lookup leaves the list unchanged.
	void CAutoRigger::AddModelTemplate(const char* name)
	{
		const std::string key = name ? name : "";
		if (m_modelTemplates.count(key))
			return;
		KelmXEntity* asset = GetKelmXAsset(name);
		if (!asset)
			return;
		m_modelTemplates[key] = asset;
		StartLoading(asset);
	}

	void CAutoRigger::RemoveModelTemplate(const char* name) { m_modelTemplates.erase(name ? name : ""); }

	void CAutoRigger::SetTargetModel(const char* name)
	{
		KelmXEntity* asset = GetKelmXAsset(name);
		// A failed lookup clears the previous target too, so the next AutoRigModel reports an
		// error instead of rigging the old model.
		m_pTargetModel = asset;
		if (!asset)
			return;
		// Set before loading is started, so the setting is in place when the model is built.
		asset->SetMergeCoplanerBlockFace(false);
		StartLoading(asset);
	}

	// Runs the script callback with the msg table defined ahead of its code. Without a registered
	// callback or an activator the report is dropped.
	void CAutoRigger::On_AddRiggedFile(int count, const std::string& filenames, const std::string& msg)
	{
		ScriptCallback* callback = GetScriptCallback(CallbackEvent);
		IScriptActivator* activator = IScriptActivator::GetActivator();
		if (!callback || !activator)
			return;
		const std::string text = AutoRig::CallbackMessage(count, filenames, msg) + callback->GetCode();
		activator->ActivateAsync(callback->GetFileName(), text.c_str(), (int)text.size());
	}

	// Only raises the flag. The rigger stays busy until the worker notices it and the queued
	// result has run, so a new start before then gets "Thread busy!".
	void CAutoRigger::Cancel()
	{
		if (m_bIsRunning.load() && m_pCancel)
			m_pCancel->store(true);
	}

	void CAutoRigger::AutoRigModel()
	{
		// Tests and claims the rigger in one step. Each early return below must give the claim
		// back, or later runs would be refused.
		if (m_bIsRunning.exchange(true))
		{
			CLogger::GetSingleton().WriteFormated("error: Another task is running! \n");
			On_AddRiggedFile(0, "", "Thread busy!");
			return;
		}
		if (!m_pTargetModel || m_modelTemplates.empty())
		{
			// nothing to wait for: the report needs no worker
			m_bIsRunning = false;
			On_AddRiggedFile(0, "", "empty model templates");
			return;
		}
		if (!KelmScripting::KelmIO::IsScriptWritablePath(m_sOutputFilePath.c_str(), false))
		{
			CLogger::GetSingleton().WriteFormated("error: auto-rig output path is not writable: %s\n", m_sOutputFilePath.c_str());
			m_bIsRunning = false;
			On_AddRiggedFile(0, "", "invalid output path");
			return;
		}
		// The task is handed on as a plain pointer: the worker reads it, and the call queued by
		// Finish deletes it on the main thread.
		Task* task = new Task();
		for (const auto& entry : m_modelTemplates)
			task->templates.emplace_back(entry.first, entry.second);
		task->target = m_pTargetModel;
		task->outputPath = m_sOutputFilePath;
		task->self = this;
		// A new flag for each run, so a cancel meant for the last one cannot stop this one. The
		// thread's own shared copy keeps it valid for the raw pointer in the limits.
		m_pCancel = std::make_shared<std::atomic<bool>>(false);
		try
		{
			std::thread([this, task, cancel = m_pCancel]() {
				std::vector<RigModelInput> inputs;
				for (const auto& entry : task->templates)
					inputs.push_back({entry.first, WaitFor(entry.second.get(), cancel)});
				RigModelInput target{task->target ? task->target->GetKey() : std::string(), task->target ? WaitFor(task->target.get(), cancel) : nullptr};
				RigLimits limits;
				limits.cancel = cancel.get();
				RigOutcome outcome = AutoRig::Run(inputs, task->target ? &target : nullptr, task->outputPath, limits);
				Finish(task, std::move(outcome));
			}).detach();
		}
		catch (const std::exception& e)
		{
			CLogger::GetSingleton().WriteFormated("error: AutoRigModel worker thread error %s\n", e.what());
			On_AddRiggedFile(0, "", "unknown thread error");
			m_bIsRunning = false;
			delete task;
		}
	}

	void CAutoRigger::Finish(Task* task, RigOutcome outcome)
	{
		// Worker thread: everything counted is let go on the main thread, where the rigged copy
		// also replaces the target's model and the callback is queued.
		auto result = std::make_shared<RigOutcome>(std::move(outcome));
		std::function<void()> call = [this, task, result]() {
			if (result->rigged && task->target)
			{
				std::vector<MeshLOD>& levels = task->target->GetLodLevels();
				if (!levels.empty())
				{
					// Textures come from the model shown at this moment and are added before
					// Validate and the swap. Only level 0 is replaced; the other levels keep their
					// models.
					if (const CKelmXModel* shown = dynamic_cast<const CKelmXModel*>(levels[0].model.get()))
						for (int i = 0; i < shown->GetTextureCount(); ++i)
							result->rigged->AddTexture(shown->GetTexture(i));
					result->rigged->Validate(task->outputPath);
					levels[0].model = std::shared_ptr<IKelmXRuntimeModel>(result->rigged.release());
				}
			}
			// The script hears of the outcome even when no model was replaced, as after a cancel
			// or a failure.
			On_AddRiggedFile(result->count, result->filenames, result->msg);
			m_bIsRunning = false;
			// Comes last because the task may hold the final reference to this rigger; no member
			// may be touched after it.
			delete task;
		};
		if (!QueueMainThreadCall(std::move(call)))
			CLogger::GetSingleton().WriteFormated("warning: the auto-rig result could not be handed to the main thread\n");
	}
}
