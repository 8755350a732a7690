#pragma once

#include "core/IObject.h"
#include "util/WinTypes.h"

#include <list>
#include <map>
#include <string>

namespace KelmEngine
{
	class CGUIResource;
	class GUIState;

	/** An animated effect drawn around or over a control. The effect's images live in its
	 * resource (artwork layer, normal state), made by Init on the first drawing. */
	class CGUIHighlight : public IObject
	{
	public:
		enum Kind : int { KindNone = 0, Kind4OutsideArrow = 1, KindNStageAnimation = 2, KindCustom = 3 };

		~CGUIHighlight() override;
		int Release() override;
		bool Equals(const IObject* obj) const override { return obj == this; }

		virtual void Render(GUIState* state, const tagRECT& rect, float time) = 0;
		/** False for a null or unknown name or value, and for values the effect refuses. */
		virtual bool SetParameter(const char* name, const char* value) = 0;
		virtual const char* GetHighlightName() const = 0;
		virtual int GetHighlightKind() const { return kind; }
		/** Reads the effect's configuration items and loads its images. */
		virtual void Init() = 0;

		bool IsInitialized() const { return initialized; }
		CGUIResource* GetResource() const { return resource; }
		void SetKind(int k) { kind = k; }

	protected:
		/** A new artwork layer in the normal state, replacing any resource held. */
		void makeResource();
		/** Copies the resource into the target (in the normal state) and the initialised flag. */
		void cloneResourceInto(CGUIHighlight* target) const;

		bool initialized = false;
		CGUIResource* resource = nullptr;
		int kind = KindNone;
	};

	/** Four arrows that close in on the control from outside and start again at a distance. */
	class CGUI4OutsideArrow : public CGUIHighlight
	{
	public:
		CGUI4OutsideArrow() { kind = Kind4OutsideArrow; }
		IObject* Clone() const override;
		void Render(GUIState* state, const tagRECT& rect, float time) override;
		bool SetParameter(const char* name, const char* value) override;
		const char* GetHighlightName() const override { return "4outsideArrow"; }
		void Init() override;

		float speed = 0.9f;
		int range = 50;
		int offset = 20;
		int size = 32;
	};

	/** A looping sequence of images drawn over the control; phase 0 draws nothing. At most
	 * GUIStateElement::MaxElementIndex + 1 stages. */
	class CGUINStageAnimation : public CGUIHighlight
	{
	public:
		CGUINStageAnimation() { kind = KindNStageAnimation; }
		IObject* Clone() const override;
		/** A speed of 0 holds the current stage. */
		void Render(GUIState* state, const tagRECT& rect, float time) override;
		bool SetParameter(const char* name, const char* value) override;
		const char* GetHighlightName() const override { return "NstageAnimation"; }
		void Init() override;

		int stageCount = 1;
		int stage = 0;
		float speed = 0.3f;
		float elapsed = 0.f;
	};

	/** One highlight to draw this frame. */
	struct HighlightInstance
	{
		tagRECT rect;
		float time;
		int kind;
	};

	/** The process-wide set of highlight effects by style and custom name, and the instances
	 * controls registered this frame. Made on first use; finalised with the world asset
	 * manager's clean-up (or DestroyInstance). Main thread only. */
	class CGUIHighlightManager
	{
	public:
		static CGUIHighlightManager& GetInstance();
		/** Finalises and deletes the instance (the next use makes a new one). */
		static void DestroyInstance();

		CGUIHighlightManager();
		~CGUIHighlightManager();
		CGUIHighlightManager(const CGUIHighlightManager&) = delete;
		CGUIHighlightManager& operator=(const CGUIHighlightManager&) = delete;

		/** Registers the highlight under the style (owned), releasing one registered there. */
		void AddHighlight(int style, CGUIHighlight* highlight);
		CGUIHighlight* GetHighlight(int style) const;
		/** The first registered highlight of that name in style order, else the custom one. */
		CGUIHighlight* GetHighlight(const char* name) const;
		/** The style a highlight is registered under; 3 for a custom one; -1 when unknown. */
		int GetStyleOf(const CGUIHighlight* highlight) const;
		void AddNewInstance(GUIState* state, const tagRECT& rect, float time, int style);
		/** Draws every instance whose style is registered, in order; clear forgets them after. */
		void Render(GUIState* state, float time, bool clear);
		void Render(GUIState* state, const tagRECT& rect, float time, int style);
		void ClearAllInstance() { instances.clear(); }
		/** A copy of the named highlight (initialised first) stored as a custom highlight of style 3. */
		CGUIHighlight* CreateCustomHighlight(const char* name, const char* baseName);
		/** Forgets the instances and releases every highlight. */
		void Finalize();

		const std::list<HighlightInstance>& GetInstances() const { return instances; }

	private:
		std::map<int, CGUIHighlight*> highlights;
		std::map<std::string, CGUIHighlight*> customHighlights;
		std::list<HighlightInstance> instances;
	};
}
