#pragma once
// The auto-rigger: scripts name template models, a target and an output file, then start a
// task; a worker thread picks the template that fits the target best, embeds its skeleton,
// binds every block to a bone, copies the animations, writes the file and reports to the
// script callback. Any failure after loading binds the target to the default template. The
// skeleton search is bounded in size and time, and a running task can be cancelled.
#include "blockworld/bmax/PooledAttributeClass.h"
#include "scene/object/BaseObject.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace KelmEngine
{
	class CKelmXModel;
	class KelmXEntity;

	/** A model the worker waits for: returns it once loaded, or null when its load failed. */
	struct RigModelInput
	{
		std::string key;
		std::function<const CKelmXModel*()> wait;
	};

	/** What a task reports, and the rigged copy of the target when one was made. */
	struct RigOutcome
	{
		int count = 0;
		std::string filenames;
		std::string msg;
		std::unique_ptr<CKelmXModel> rigged;
	};

	/** How far a task's skeleton search may go, and the flag that cancels the task. */
	struct RigLimits
	{
		/** partial matches the search may hold at once */
		size_t maxQueuedMatches = 100000;
		double maxSearchSeconds = 60.0;
		/** set by another thread to end the task; null: never */
		const std::atomic<bool>* cancel = nullptr;
	};

	namespace AutoRig
	{
		/** The name of the default template in the template list. */
		extern const char* const DefaultTemplate;
		/** the message a cancelled task reports (count 0, no file) */
		extern const char* const CancelledMessage;
		/** A copy of the model's geometry, skin, bones and animations. */
		std::unique_ptr<CKelmXModel> CopyModel(const CKelmXModel& model);
		/** The whole task on the calling thread: templates in file-name order. A search that
		* outgrows its bounds fails with an "error:" line naming the bound and the default binding;
		* a cancelled task reports CancelledMessage and rigs nothing. */
		RigOutcome Run(const std::vector<RigModelInput>& templates, const RigModelInput* target, const std::string& outputPath,
			const RigLimits& limits = RigLimits());
		/** The callback message: "msg={count=%d,filenames='%s',msg='%s'};" with quoted texts. */
		std::string CallbackMessage(int count, const std::string& filenames, const std::string& msg);
	}

	/** Lets scripts create "CAutoRigger" objects by class name. */
	void RegisterAutoRiggerFactory();

	class CAutoRigger : public CBaseObject
	{
	public:
		static constexpr int CallbackEvent = 11;

		CAutoRigger();
		~CAutoRigger() override;
		static IAttributeFields* CreateInstance();

		ATTRIBUTE_DEFINE_CLASS(CAutoRigger);
		BMAX_POOLED_ATTRIBUTE_CLASS(CAutoRigger);
		// an id by class name: no fixed id belongs to it
		int GetAttributeClassID() override { return IAttributeFields::GetAttributeClassID(); }
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;

		void AddModelTemplate(const char* name);
		void RemoveModelTemplate(const char* name);
		void SetTargetModel(const char* name);
		void SetOutputFilePath(const char* path) { m_sOutputFilePath = path ? path : ""; }
		void AutoRigModel();
		/** Ends the running task as soon as the worker sees it: it reports count 0 and
		* "cancelled" and writes nothing. Nothing without a task. */
		void Cancel();
		/** Queues the callback with the message; nothing without a callback. */
		void On_AddRiggedFile(int count, const std::string& filenames, const std::string& msg);
		const std::string& GetCallbackText();
		bool IsRunning() const { return m_bIsRunning.load(); }
		size_t GetTemplateCount() const { return m_modelTemplates.size(); }

	private:
		struct Task;
		void Finish(Task* task, RigOutcome outcome);

		std::map<std::string, ref_ptr<KelmXEntity>> m_modelTemplates;
		ref_ptr<KelmXEntity> m_pTargetModel;
		std::string m_sOutputFilePath;
		std::atomic<bool> m_bIsRunning{false};
		/** the running task's cancel flag, shared with its worker */
		std::shared_ptr<std::atomic<bool>> m_pCancel;
		std::string m_callbackText;
	};
}
