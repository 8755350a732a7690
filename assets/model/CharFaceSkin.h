#pragma once
// Composed character textures: a customisable character's cartoon face (seven
// components) and body skin (a list of layers) are painted at run time from
// component textures. The work items below wait, through the asset manifest,
// until every component file is on disk, and then hand the composition to the
// scene's composer on the main thread.
#include "assets/loader/WorkItem.h"
#include "core/RefCounted.h"
#include "math/Color.h"
#include "math/NumberCast.h"
#include "math/Vector2.h"

#include <memory>
#include <string>
#include <vector>

namespace KelmEngine
{
	class AssetFileEntry;
	class TextureEntity;
	class CharFaceSkin;

	/** One of the seven layers of a cartoon face. */
	struct FaceTextureComponent
	{
		std::string name; // texture file; empty adds no layer
		Color color = Color(0xFFFFFFFFu);
		Vector2 position = Vector2(0.f, 0.f);
		float scaling = 0.f;
		float rotation = 0.f; // radians
	};

	/** One layer of a body skin, painted into a region of the character texture. */
	struct CharTextureComponent
	{
		std::string name; // texture file; empty adds no layer
		int region = 0;
		Color color = Color(0xFFFFFFFFu);
		/** Paint order: lower layers first. */
		int layer = 0;
	};

	/** One part of a cartoon face as scripts set it, eight bytes: style, 4-bit
	* ARGB colour and four bytes biased by 127 (scaling, rotation, x and y offset). */
	struct FaceComponent
	{
		uint16_t style = 0;
		uint16_t color = 0xFFFF;
		uint8_t scaling = 127;
		uint8_t rotation = 127;
		uint8_t x = 127;
		uint8_t y = 127;

		void reset() { *this = FaceComponent(); }
		int GetStyle() const { return style; }
		/** Keeps the low 16 bits. */
		void SetStyle(int value) { style = (uint16_t)value; }
		/** Each channel's 4-bit value x 16 + 15. */
		uint32_t GetColor() const;
		/** Keeps the high four bits of each channel. */
		void SetColor(uint32_t argb);
		float GetScaling() const { return (scaling - 127) / 127.f; }
		void SetScaling(float value) { scaling = (uint8_t)KelmEngine::SaturatingCast<int>(value * 127 + 127); }
		/** Radians, scaled by 3.14. */
		float GetRotation() const { return (rotation - 127) * 3.14f / 127; }
		void SetRotation(float radians) { rotation = (uint8_t)KelmEngine::SaturatingCast<int>(radians / 3.1415925f * 127 + 127); }
		/** Either out-value may be null. */
		void GetPosition(int* px, int* py) const;
		/** Either value may be null; keeps the low eight bits of value + 127. */
		void SetPosition(const int* px, const int* py);
	};

	/** The description of a cartoon face: its seven components and the file name
	* of the composed texture. Main thread. */
	class CartoonFace
	{
	public:
		static constexpr int ComponentCount = 7;

		void GetFaceComponents(std::vector<FaceTextureComponent>& out) const;
		/** The composed face's file name: "temp/composeface/" + the digest of its parts +
		* "Face_dxt1.png", recomputed from the parts when the name is stale or empty. */
		const std::string& GetCacheFileName() const;
		void SetCacheFileName(const std::string& name) { m_cacheFileName = name; }
		/** The part as scripts set it (0 face, 1 decoration, 2 eye, 3 eyebrow, 4 mouth, 5 nose, 6 mark). */
		FaceComponent& GetPart(int index) { return m_parts[index]; }
		const FaceComponent& GetPart(int index) const { return m_parts[index]; }
		/** Marks the face to be composed again, empties the name. */
		void Reset();
		bool IsModified() const { return m_modified; }
		void SetModified(bool modified) { m_modified = modified; }
		/** The name is computed again on the next GetCacheFileName. */
		void SetNameStale() { m_nameStale = true; }
		/** A face part's texture file: a name with '/' as it is, else the region's folder +
		* name; ".dds" appended when the name has no extension; "" for an empty name. */
		static std::string makeComponentTexture(int region, const std::string& name);
		/** False for an index outside 0 to 6. */
		bool SetComponent(int index, const FaceTextureComponent& component);
		const FaceTextureComponent& GetComponent(int index) const { return m_components[index]; }

	private:
		FaceTextureComponent m_components[ComponentCount];
		FaceComponent m_parts[ComponentCount];
		bool m_modified = true;
		mutable bool m_nameStale = false;
		mutable std::string m_cacheFileName;
	};

	/** The description of a body skin: layers in painting order and the file name
	* of the composed texture. Main thread. */
	class CharTexture
	{
	public:
		const std::vector<CharTextureComponent>& GetComponents() const { return m_components; }
		void SetComponents(std::vector<CharTextureComponent> components) { m_components = std::move(components); }
		/** "temp/composeskin/" + the digest of the layers (sorted by layer; equal layers keep
		* the order they were added in) + "Skin.png"; recomputed only when a layer was added. */
		const std::string& GetCacheFileName() const;
		void SetCacheFileName(const std::string& name) { m_cacheFileName = name; }
		/** Empties the layers and the name. */
		void Reset();
		/** Appends a layer; an empty name adds nothing. */
		void AddLayer(const std::string& name, int region, int layer, uint32_t color = 0xFFFFFFFFu);

	private:
		mutable std::vector<CharTextureComponent> m_components;
		mutable std::string m_cacheFileName;
		mutable bool m_nameStale = false;
	};

	/** The tables of character customisation: the sizes of the composed body and
	* face textures, the rectangle of every texture region (0 to 29; for the face
	* parts 12 to 18, x and y are the part's centre), the folder in which bare
	* texture and model names of each region (0 to 41) are looked up, the order in
	* which the 31 character slots are applied with and without a robe, and the
	* default texture of each cartoon face part. Main thread; callers copy folders at once. */
	class CCharCustomizeSysSetting
	{
	public:
		static constexpr int RegionCount = 30;
		static constexpr int RegionPathCount = 42;
		static constexpr int SlotCount = 31;

		static int CharTexSize;
		static int FaceTexSize;
		static int regions[RegionCount][4];
		static const char* regionPaths[RegionPathCount];
		static const int slotOrder[SlotCount];
		static const int slotOrderWithRobe[SlotCount];
		static const char* const DefaultCartoonFaceTexture[7];

		static CCharCustomizeSysSetting& GetSingleton();
		/** The folder of a region; "" for one without a folder or outside 0 to 41. */
		static const char* GetRegionPath(int region);
		/** The slot at the position of the robe or plain order; -1 outside 0 to 30. */
		static int GetSlotOrder(int position, bool robe);
		/** Keeps a copy of the folder for the region (replacing an earlier one); a region
		* outside 0 to 41 is refused with a warning. */
		static void SetCharacterRegionPath(int region, const std::string& folder);
		/** Sets both sizes (unchecked); composer targets already made keep their size. */
		static void SetCharTextureSize(int charSize, int faceSize);
		/** Sets one rectangle; a region outside 0 to 29 is refused with a warning. */
		static void SetCharRegionCoordinates(int region, int x, int y, int width, int height);
		/** The region's rectangle (x, y, width, height) in texture pixels; zeros outside 0 to 29. */
		static void GetCharTextureRegion(int region, float out[4]);
	};

	/** Paints composed textures; filled at start-up by the scene layer, whose
	* composer render targets live in the root scene. Main thread. */
	class ICharTextureComposer
	{
	public:
		virtual ~ICharTextureComposer() = default;
		/** Queues the face's composition under the cache file name; the texture the
		* composer fills, or null. */
		virtual TextureEntity* ComposeFace(const std::string& cacheFileName, const CartoonFace& face) = 0;
		virtual TextureEntity* ComposeSkin(const std::string& cacheFileName, const CharTexture& skin) = 0;
	};
	/** Null unregisters; without a composer nothing is composed and characters keep their textures. */
	void SetCharTextureComposer(ICharTextureComposer* composer);
	ICharTextureComposer* GetCharTextureComposer();

	/** Which of the two compositions a work item serves. */
	enum class CharComposeKind : int
	{
		Face = 0,
		Skin = 1,
	};

	/** What work items and download callbacks hold of a character: never the
	* character itself. The owner pointer is cleared under the pending lists'
	* lock when the character goes, and is only followed for a character that is
	* still listed. */
	struct CharFaceSkinCell
	{
		CharFaceSkin* owner = nullptr;
	};
	typedef std::shared_ptr<CharFaceSkinCell> CharFaceSkinCellPtr;

	/** The part of a character that composition reads and fills: the face and
	* skin descriptions, the composed textures (one reference each) and the
	* membership in the two process-wide pending lists. A character owns one and
	* destroys it on the main thread; destruction leaves both lists. */
	class CharFaceSkin
	{
	public:
		CharFaceSkin();
		~CharFaceSkin();
		CharFaceSkin(const CharFaceSkin&) = delete;
		CharFaceSkin& operator=(const CharFaceSkin&) = delete;

		CartoonFace* GetCartoonFace() const { return m_face.get(); }
		/** Null removes it. */
		void SetCartoonFace(std::unique_ptr<CartoonFace> face) { m_face = std::move(face); }
		CharTexture* GetBodyTexture() const { return m_body.get(); }
		void SetBodyTexture(std::unique_ptr<CharTexture> body) { m_body = std::move(body); }

		TextureEntity* GetComposedFaceTexture() const { return m_composedFace.get(); }
		TextureEntity* GetComposedBodyTexture() const { return m_composedBody.get(); }
		/** Keeps one reference to the new texture and releases the old one when they differ. */
		void SetComposedFaceTexture(TextureEntity* texture);
		void SetComposedBodyTexture(TextureEntity* texture);

		/** Nothing without a cartoon face (body texture); otherwise enters the list
		* (once) and queues a loader and processor pair with the current cache
		* file name on queue 0 of the asynchronous loader. Main thread. */
		void AddPendingCartoonFace();
		void AddPendingBodyTexture();
		bool HasPendingCartoonFace() const;
		bool HasPendingBodyTexture() const;
		/** False when it was not listed. */
		bool RemovePendingCartoonFace();
		bool RemovePendingBodyTexture();

		const CharFaceSkinCellPtr& GetCell() const { return m_cell; }

		/** Any thread: whether the cell's character is in the list. */
		static bool IsPending(CharComposeKind kind, const CharFaceSkinCell* cell);
		/** Any thread: takes the cell off the list; its character when it was listed, else null. */
		static CharFaceSkin* TakePending(CharComposeKind kind, const CharFaceSkinCell* cell);
		/** Number of characters in a list. */
		static int GetPendingCount(CharComposeKind kind);

	private:
		void AddPending(CharComposeKind kind);

		std::unique_ptr<CartoonFace> m_face;
		std::unique_ptr<CharTexture> m_body;
		ref_ptr<TextureEntity> m_composedFace;
		ref_ptr<TextureEntity> m_composedBody;
		CharFaceSkinCellPtr m_cell;
	};

	/** The loader half shared by face and skin: on the I/O thread it finds the
	* first component file that the manifest lists and that is not downloaded
	* yet; at the end of the request it starts that download, whose completion
	* (on the worker that finished it) queues a fresh request for a character
	* still waiting. */
	class CCCSComposeLoader : public IDataLoader
	{
	public:
		~CCCSComposeLoader() override;

		const char* GetFileName() override { return cacheFileName.c_str(); }
		int32_t Decompress(void** data, int* size) override;
		/** Starts the pending file's download; 0 without one. */
		int32_t Destroy() override;
		/** 0 when the composed file exists or nothing is missing; ASYNC_E_PENDING with the first missing file. */
		int32_t Load() override;

		/** The file name of the composed texture when the item was made. */
		std::string cacheFileName;
		/** The first component file that still has to be downloaded, or null. */
		std::shared_ptr<AssetFileEntry> pendingFile;

	protected:
		CCCSComposeLoader(CharComposeKind kind, CharFaceSkinCellPtr character, const char* cacheName);
		/** The component texture files in painting order (empty names included). */
		virtual std::vector<std::string> GetComponentFiles() const = 0;
		/** A new pair for the same character over the same copied components. */
		virtual IDataLoader* CloneLoader() const = 0;

		CharComposeKind m_kind;
		CharFaceSkinCellPtr m_character;
	};

	class CCCSFaceLoader : public CCCSComposeLoader
	{
	public:
		/** Copies the face's seven components; a null name leaves the cache file name empty. */
		CCCSFaceLoader(CharFaceSkinCellPtr character, const CartoonFace& face, const char* cacheName);

		std::vector<FaceTextureComponent> components;

	protected:
		std::vector<std::string> GetComponentFiles() const override;
		IDataLoader* CloneLoader() const override;
	};

	class CCCSSkinLoader : public CCCSComposeLoader
	{
	public:
		/** Copies the body texture's component list. */
		CCCSSkinLoader(CharFaceSkinCellPtr character, const CharTexture& skin, const char* cacheName);

		std::vector<CharTextureComponent> components;

	protected:
		std::vector<std::string> GetComponentFiles() const override;
		IDataLoader* CloneLoader() const override;
	};

	/** The processor half: on the main thread it takes the character off its
	* pending list and composes, or queues again when the description changed. */
	class CCCSComposeProcessor : public IDataProcessor
	{
	public:
		int32_t LockDeviceObject() override { return 0; }
		int32_t UnLockDeviceObject() override;
		int32_t Destroy() override { return 0; }
		int32_t Process(void*, int) override { return 0; }
		int32_t CopyToResource() override { return 0; }
		void SetResourceError() override {}

		/** Hands the composition to the composer; the texture it fills, or null. */
		TextureEntity* ComposeRenderTarget(CharFaceSkin* character) const;

		std::string cacheFileName;

	protected:
		CCCSComposeProcessor(CharComposeKind kind, CharFaceSkinCellPtr character, const char* cacheName);

		CharComposeKind m_kind;
		CharFaceSkinCellPtr m_character;
	};

	class CCCSFaceProcessor : public CCCSComposeProcessor
	{
	public:
		CCCSFaceProcessor(CharFaceSkinCellPtr character, const char* cacheName)
			: CCCSComposeProcessor(CharComposeKind::Face, std::move(character), cacheName) {}
	};

	class CCCSSkinProcessor : public CCCSComposeProcessor
	{
	public:
		CCCSSkinProcessor(CharFaceSkinCellPtr character, const char* cacheName)
			: CCCSComposeProcessor(CharComposeKind::Skin, std::move(character), cacheName) {}
	};
}
