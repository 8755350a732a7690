#pragma once
// The composer render targets of characters' faces and skins: a render target
// in the root scene that paints queued composition tasks, once all their layer
// textures are loaded, and saves its pixels into each task's texture.
#include "core/RefCounted.h"
#include "scene/graph/RenderTarget.h"

#include <map>
#include <string>
#include <vector>

namespace KelmEngine
{
	class CartoonFace;
	class CharTexture;
	class CPainter;
	class CPaintDevice;
	struct FaceTextureComponent;
	struct CharTextureComponent;

	/** One texture to compose, named after the file name of the composed texture.
	* Main thread. */
	class TextureComposeTask : public CRefCounted
	{
	public:
		explicit TextureComposeTask(const std::string& name);
		~TextureComposeTask() override;

		const std::string& GetName() const { return m_name; }
		/** The texture asset keyed by the name, made on first call through the world
		* asset manager and held by the task; one not loaded gets an empty local file
		* name, so the composed pixels are its only content. Null without the world asset manager. */
		TextureEntity* GetTexture();
		/** True when every layer texture is loaded (starting the loads of the others). */
		virtual bool IsAssetAllLoaded();
		/** Called once the whole batch the task was painted in is done: frees the
		* layer textures' device objects. */
		virtual void OnTaskCompleted();
		/** Paints the task onto the device; by default with a painter through Paint. */
		virtual void DoPaint(CPaintDevice* pDevice);
		/** Paints the layers on a target of the size (square); nothing by default. */
		virtual void Paint(CPainter& painter, int size) {}
		/** Reads the render target back into the task's texture; false (with a
		* "warning:" line when the texture refuses the pixels) when nothing was saved. */
		bool UpdateToStaticTexture(CRenderTarget* pRenderTarget, uint32_t colorKey);

	protected:
		/** Loads the layer texture of a file name (empty: none) through the world asset manager. */
		void AddLayerTexture(const std::string& fileName);
		/** The layer textures, in the order they were added (null for empty names). */
		std::vector<ref_ptr<TextureEntity>> m_layers;

	private:
		std::string m_name;
		ref_ptr<TextureEntity> m_texture;
	};

	/** The seven parts of a cartoon face, in order 0 to 6, each tinted by its colour
	* and drawn at its region's size about the region's centre moved by its position,
	* under its scaling and rotation (applied after the move, about the texture's
	* origin); parts 2 and 3 (eye and eyebrow) are painted again mirrored about the
	* face's vertical centre line. */
	class CFaceLayers : public TextureComposeTask
	{
	public:
		CFaceLayers(const std::string& cacheFileName, const CartoonFace& face);
		void Paint(CPainter& painter, int size) override;

	private:
		std::vector<FaceTextureComponent> m_components;
	};

	/** The layers of a body skin in list order, each tinted by its colour and
	* stretched over its character-texture region. */
	class CSkinLayers : public TextureComposeTask
	{
	public:
		CSkinLayers(const std::string& cacheFileName, const std::vector<CharTextureComponent>& components);
		void Paint(CPainter& painter, int size) override;

	private:
		std::vector<CharTextureComponent> m_components;
	};

	/** A render target holding queued composition tasks by name. When drawn and
	* every queued task's layers are loaded, it paints each task into itself and
	* saves its pixels into the task's texture; with a non-zero colour key every
	* saved pixel whose 32-bit value (bytes red, green, blue, alpha, little-endian)
	* equals the key becomes fully transparent. Main thread. */
	class TextureComposeRenderTarget : public CRenderTarget
	{
	public:
		TextureComposeRenderTarget();
		~TextureComposeRenderTarget() override;

		const char* GetAttributeClassName() override { return "TextureComposeRenderTarget"; }

		/** Adds the task unless one of the same name was ever added, and marks the target dirty. */
		void AddTask(TextureComposeTask* task);
		/** The tasks not yet painted. */
		int GetTaskCount() const { return (int)m_pendingTasks.size(); }
		/** Gathers the pending tasks whose sources are loaded, in name order; whether there is one. */
		bool IsAssetAllLoaded();
		uint32_t GetColorKey() const { return m_colorKey; }
		void SetColorKey(uint32_t key) { m_colorKey = key; }

		int Draw(SceneState* sceneState) override;

		/** The composer of the name ("FaceComposer" or "SkinComposer") in the root
		* scene, made, sized and attached on first use; null without a root scene. */
		static TextureComposeRenderTarget* GetComposer(const std::string& name, int size, uint32_t colorKey);

	private:
		uint32_t m_colorKey = 0;
		/** Every task ever added: a name is composed at most once. */
		std::map<std::string, ref_ptr<TextureComposeTask>> m_allTasks;
		std::map<std::string, ref_ptr<TextureComposeTask>> m_pendingTasks;
		std::vector<ref_ptr<TextureComposeTask>> m_readyTasks;
		/** Painted tasks waiting for the end of their batch. */
		std::vector<ref_ptr<TextureComposeTask>> m_finishedTasks;
	};

	/** Registers the composers as the character texture composer (from RegisterSceneLayer). */
	void RegisterCharTextureComposer();
}
