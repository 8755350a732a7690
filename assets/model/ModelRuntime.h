#pragma once
// The seams through which the model assets reach the skeletal model runtime
// and the model file readers, which live in higher layers. Each has a working
// default (no runtime, no readers: levels get no model); the layers that own
// the real ones register them once at start-up and remove them at shutdown.
#include "math/Vector3.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace KelmEngine
{
	class CKelmXStaticBase;
	class CParameterBlock;
	class IAttributeFields;
	class KelmXEntity;
	class Matrix4;
	class SceneState;
	class TextureEntity;

	/** An in-memory KelmX model as the model assets use it. Built by a reader on
	* the loader's I/O thread, then owned by the asset's levels and used on the
	* main thread only. */
	class IKelmXRuntimeModel
	{
	public:
		static constexpr int ReplaceableTextureSlots = 36;

		virtual ~IKelmXRuntimeModel() = default;

		virtual bool IsValid() const = 0;
		/** Built from block-max blocks. */
		virtual bool IsBmaxModel() const = 0;
		/** Triangle count. */
		virtual int GetPolyCount() const = 0;
		virtual int GetPhysicsCount() const = 0;
		/** "cnt:%d;" then each texture's size and name. */
		virtual std::string DumpTextureUsage() = 0;
		virtual void InitDeviceObjects() = 0;
		virtual void DeleteDeviceObjects() = 0;
		virtual void RendererRecreated() = 0;
		virtual bool HasAnimation() const = 0;
		/** Pushes the attachment point's transform on the world matrix stack;
		* false (nothing pushed) when the model has no such point. */
		virtual bool SetupTransformByID(int attachmentId) = 0;
		virtual void animate(SceneState* sceneState, void* pose, IAttributeFields* fields) = 0;
		virtual void draw(SceneState* sceneState, CParameterBlock* params, int pass) = 0;
		virtual Vector3 GetMinExtent() const = 0;
		virtual Vector3 GetMaxExtent() const = 0;
		/** Slots 0 to 35; the model does not own the textures. */
		virtual void SetReplaceableTexture(int slot, TextureEntity* texture) = 0;
		virtual TextureEntity* GetReplaceableTexture(int slot) = 0;
		/** Plays the animation of that id alone, or the one of id 0 when the model
		* lacks it: no second animation (index 0), no blending. Its frame is the
		* time wrapped into the animation's range when timed, else 0. */
		virtual void PlayLoopedAnimation(int animationId, int time, bool timed) = 0;
		/** The first and last frame of the animation of that id; false when the
		* model has none of that id. */
		virtual bool GetAnimationRange(int animationId, int& startFrame, int& endFrame) { return false; }
		/** Plays the animation of that id at that frame as both the current and the
		* blending animation, with no next animation and no blending; with none of
		* that id nothing plays. */
		virtual void PlayAnimationFrame(int animationId, int frame) {}
		/** The model as scripts and tools browse it, or null. */
		virtual IAttributeFields* GetAttributeObject() { return nullptr; }
		/** Main thread, when the loader hands the model over: looks up the
		* textures a reader on the loader's thread named but could not look up. */
		virtual void ResolvePendingTextures() {}

		/** The geometry that tools read (none by default): the render passes as
		* ranges of the 16-bit index list, and the rest-pose vertex positions. */
		virtual int GetRenderPassCount() const { return 0; }
		/** The pass's indices and the vertex its indices count from; false for a
		* pass outside the list. */
		virtual bool GetRenderPassRange(int pass, uint32_t& indexStart, uint32_t& indexCount, uint32_t& vertexBase) const { return false; }
		virtual const uint16_t* GetIndexList(int& count) const
		{
			count = 0;
			return nullptr;
		}
		/** One position per vertex, replacing what out held. */
		virtual void GetVertexPositions(std::vector<Vector3>& out) const { out.clear(); }
		/** The attachment point's matrix with the animation of that list index (-1:
		* none) as the full- and the upper-body animation, no blending and the
		* bones recalculated; false when the model has no such point. */
		virtual bool GetAttachmentMatrix(Matrix4& out, int attachmentId, int animIndex) { return false; }
	};

	typedef std::shared_ptr<IKelmXRuntimeModel> KelmXModelPtr;

	/** The animation instance that plays a KelmX model asset. The caller of
	* KelmXEntity::CreateAnimInstance owns it. Main thread only. */
	class IKelmXAnimInstance
	{
	public:
		virtual ~IKelmXAnimInstance() = default;
		virtual void LoadDefaultStandAnim(float* speed) = 0;
		virtual void LoadAnimation(int animationId, float* speed, bool append) = 0;
		virtual int GetCurrentAnimation() = 0;
		virtual void SetAnimFrame(int frame) = 0;
		virtual int GetAnimFrame() = 0;
		virtual void SetUseGlobalTime(bool use) = 0;
		virtual bool IsUseGlobalTime() = 0;
		virtual void Animate(double timeStep, int renderNumber) = 0;
		virtual void Draw(SceneState* sceneState, const float* worldMatrix, CParameterBlock* params) = 0;
		/** The matrix (16 floats, row-vector convention) in out, or null. */
		virtual float* GetAttachmentMatrix(float* out, int attachmentId, int renderNumber) = 0;
		/** The character model instance that the instance drives, or null. */
		virtual void* GetCharModelInstance() = 0;
		/** Gives the character model's replaceable texture slot the texture; false without a character model. */
		virtual bool SetReplaceableTexture(int index, TextureEntity* texture) { return false; }
	};

	/** The skeletal model runtime: makes animation instances and static
	* models, and clears the bone-animation providers at shutdown. */
	class IKelmXModelRuntime
	{
	public:
		virtual ~IKelmXModelRuntime() = default;
		/** A new instance playing the asset, initialised with it; null without a runtime. */
		virtual IKelmXAnimInstance* CreateAnimInstance(KelmXEntity* asset) { return nullptr; }
		/** A new static model of the file (the concrete CKelmXStaticBase), made by the
		* registered static model factory; null without one. */
		virtual CKelmXStaticBase* CreateStaticModel(const std::string& fileName);
		/** Deletes every bone-animation provider; true. */
		virtual bool CleanupAllProviders() { return true; }

		/** The registered runtime, or the default that makes nothing. */
		static IKelmXModelRuntime& GetInstance();
		/** Not owned; null restores the default. */
		static void SetInstance(IKelmXModelRuntime* runtime);

		/** Makes a new, unreferenced static model of the file. */
		typedef CKelmXStaticBase* (*StaticModelFactory)(const std::string& fileName);
		/** The layer that owns the static model registers its factory at start-up; null removes it. */
		static void SetStaticModelFactory(StaticModelFactory factory);
	};

	/** A reader of block-max files, made once per level. */
	class IBMaxModelReader
	{
	public:
		virtual ~IBMaxModelReader() = default;
		virtual void SetMergeCoplanerBlockFace(bool merge) = 0;
		/** Parses the file (zip or XML); false when it is not a block-max file. */
		virtual bool Load(const char* bytes, size_t size) = 0;
		/** The model with the reader's default options, or null. */
		virtual KelmXModelPtr ParseKelmXModel() = 0;
		/** The model with at most about that many faces, or null. */
		virtual KelmXModelPtr ParseKelmXModel(int faceBudget) = 0;
	};

	/** The model file readers by file kind. They run on the loader's I/O thread
	* and may throw a std::exception whose message says what is wrong. */
	class IKelmXModelReaders
	{
	public:
		virtual ~IKelmXModelReaders() = default;
		/** A KelmX or X file; null without a reader. */
		virtual KelmXModelPtr ParseKelmXModel(const char* bytes, size_t size, const std::string& fileName) { return nullptr; }
		/** Writes the model as a KelmX file; false when it cannot. */
		virtual bool ExportKelmXModel(const std::string& fileName, IKelmXRuntimeModel* model) { return false; }
		/** A new block-max reader, or null without one. */
		virtual std::unique_ptr<IBMaxModelReader> CreateBMaxReader() { return nullptr; }
		/** An FBX or glTF file of the given extension ("fbx", "gltf", "glb"); null when the import fails. */
		virtual KelmXModelPtr ParseImportedModel(const char* bytes, size_t size, const std::string& fileName, const std::string& extension)
		{
			return nullptr;
		}

		/** The registered readers, or the default that reads nothing. */
		static IKelmXModelReaders& GetInstance();
		/** Not owned; null restores the default. Set before loads start. */
		static void SetInstance(IKelmXModelReaders* readers);
	};
}

namespace KelmEngine
{
	class AssetEntity;
	class DVector3;

	/** The scene object that shows a static mesh attached to a model canvas. */
	class ICanvasMeshObject
	{
	public:
		virtual ~ICanvasMeshObject() = default;
		/** Sets up the object around the mesh asset at the origin, with a 0.1
		* box, the identity local transform, type 23 and full construction. */
		virtual void InitObject(AssetEntity* mesh) = 0;
		virtual Vector3 GetPosition() = 0;
		/** The static model the object shows (its mesh asset's first level), or null while there is none. */
		virtual CKelmXStaticBase* GetModel() = 0;
		virtual void SetReplaceableTexture(int slot, TextureEntity* texture) = 0;
		/** Draws the mesh under the current world matrix stack. */
		virtual void DrawInner(SceneState* sceneState, float cameraDistance, CParameterBlock* params) = 0;
	};

	/** What the model canvas reads of the scene's per-frame state and makes in
	* the scene. The scene layer registers it; the default has no level of
	* detail, a camera distance and global time of 0, and makes no mesh objects. */
	class IModelSceneServices
	{
	public:
		virtual ~IModelSceneServices() = default;
		virtual float GetCameraToCurObjectDistance(SceneState* sceneState) { return 0.f; }
		virtual bool IsLODEnabled(SceneState* sceneState) { return false; }
		virtual int GetGlobalTime(SceneState* sceneState) { return 0; }
		/** The frame's time step in seconds and render number. */
		virtual double GetTimeStep(SceneState* sceneState) { return 0.0; }
		virtual int GetRenderNumber(SceneState* sceneState) { return 0; }
		/** The float of the scene state that mesh objects pass to their model's Render. */
		virtual float GetRenderValue(SceneState* sceneState) { return 0.f; }
		/** The object being drawn now (the scene object a mesh reference's owner gives). */
		virtual void SetCurrentSceneObject(SceneState* sceneState, void* object) {}
		/** Whether the effect manager's last BeginEffect succeeded. */
		virtual bool LastBeginEffectSucceeded() { return false; }
		virtual void ApplyObjectLocalLighting(void* object) {}
		/** The current effect file, or null. */
		virtual void* GetCurrentEffectFile() { return nullptr; }
		virtual void ApplyParamsToEffect(CParameterBlock* params, void* effectFile) {}
		/** A new mesh object for a static mesh attachment, or null. */
		virtual std::unique_ptr<ICanvasMeshObject> CreateMeshObject() { return nullptr; }

		static IModelSceneServices& GetInstance();
		/** Not owned; null restores the default. Main thread. */
		static void SetInstance(IModelSceneServices* services);
	};
}
