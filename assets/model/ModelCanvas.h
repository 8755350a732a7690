#pragma once

#include "assets/model/KelmXEntity.h"
#include "core/IAttributeFields.h"
#include "core/ParameterBlock.h"
#include "core/RefCounted.h"
#include "math/Vector3.h"

#include <map>
#include <memory>
#include <vector>

namespace KelmEngine
{
	class ICanvasMeshObject;
	class SceneState;
	class TextureEntity;

	/** One node of a model canvas: a KelmX model or a static mesh hung on an
	* attachment point of its parent's model, in a slot, with its own scale,
	* offset, replaceable textures and shader parameters. Owns its children;
	* a child's parent pointer is cleared when it is removed or the parent goes.
	* Main thread only. */
	class CanvasAttachment : public IAttributeFields
	{
	public:
		CanvasAttachment() = default;
		CanvasAttachment(CanvasAttachment* parent, KelmXEntity* model, int attachmentId, int slotId, float scale);
		/** A static mesh attachment (mesh: the static mesh asset). */
		CanvasAttachment(CanvasAttachment* parent, AssetEntity* mesh, int attachmentId, int slotId, float scale);
		~CanvasAttachment() override;

		const char* GetAttributeClassName() override { return "CanvasAttachment"; }
		int GetChildAttributeColumnCount() override { return 1; }
		int GetChildAttributeObjectCount(int nColumnIndex = 0) override { return nColumnIndex == 0 ? (int)children.size() : 0; }
		IAttributeFields* GetChildAttributeObject(int nRowIndex, int nColumnIndex = 0) override;
		IAttributeFields* GetChildAttributeObject(const char* sName) override { return nullptr; }

		/** Null with no model or mesh, or a negative attachment id. */
		CanvasAttachment* addChild(KelmXEntity* model, int attachmentId, int slotId, float scale);
		CanvasAttachment* addChild(AssetEntity* mesh, int attachmentId, int slotId, float scale);
		void delChildren();
		void delSlot(int slotId);
		void delChildByID(int attachmentId);
		void delChild(CanvasAttachment* child);
		/** Leaves the parent (whose reference goes), or drops one reference without a parent. */
		void release();
		CanvasAttachment* GetChild(int attachmentId, int slotId);
		void AttachChild(CanvasAttachment* child);
		void SetModel(KelmXEntity* newModel) { model = newModel; }
		void SetModel(AssetEntity* mesh);
		void SetReplaceableTexture(TextureEntity* texture, int index);
		/** Pushes the parent model's attachment point transform; false when nothing was pushed. */
		bool SetupParantTransform(SceneState* sceneState, float cameraDistance);
		CParameterBlock* GetParamBlock(bool create = false);
		void SetOffset(float x, float y, float z) { offset = Vector3(x, y, z); }
		void BuildShadowVolume(SceneState*, void*, void*, void*) {}
		CanvasAttachment* GetParent() const { return parent; }

		void animate(SceneState* sceneState, void* pose, bool isChild, int animationId, IAttributeFields* fields);
		void draw(SceneState* sceneState, CParameterBlock* params);

		std::vector<ref_ptr<CanvasAttachment>> children;
		CanvasAttachment* parent = nullptr;
		ref_ptr<KelmXEntity> model;
		std::unique_ptr<ICanvasMeshObject> meshObject;
		std::map<int, ref_ptr<TextureEntity>> textures;
		std::unique_ptr<CParameterBlock> paramBlock;
		int attachmentId = 0;
		int slotId = -1;
		float scale = 1.f;
		Vector3 offset{0.f, 0.f, 0.f};
		bool autoCharacterModel = false;

	private:
		/** Removes the children that match, clearing their parent pointers. */
		template <class Match>
		void RemoveChildren(Match match, bool firstOnly);
		/** The model of the level that the scene state's distance chooses, or null. */
		static IKelmXRuntimeModel* LevelModel(KelmXEntity* entity, SceneState* sceneState, float cameraDistance);
	};

	/** A drawable character composed of a base model and a tree of
	* attachments; the customisable character drives one. Main thread only. */
	class KelmXModelCanvas : public IAttributeFields
	{
	public:
		KelmXModelCanvas();
		~KelmXModelCanvas() override;

		const char* GetAttributeClassName() override { return "KelmXModelCanvas"; }
		int GetChildAttributeColumnCount() override { return 1; }
		int GetChildAttributeObjectCount(int nColumnIndex = 0) override { return nColumnIndex == 0 ? 1 : 0; }
		IAttributeFields* GetChildAttributeObject(int nRowIndex, int nColumnIndex = 0) override
		{
			return nColumnIndex == 0 ? root.get() : nullptr;
		}
		IAttributeFields* GetChildAttributeObject(const char* sName) override { return root.get(); }

		void clearAttachments() { root->delChildren(); }
		void MountOnModel(KelmXEntity* model, float scale) { mountModel = model; }
		void UnmountModel() { mountModel = nullptr; }
		bool IsMounted() const { return mountModel.get() != nullptr; }
		KelmXEntity* GetBaseModel() const { return baseModel.get(); }
		KelmXEntity* GetAnimModel() const { return mountModel ? mountModel.get() : baseModel.get(); }
		void SetAutoCharacterModel(bool enable);
		bool InitBaseModel(KelmXEntity* model);
		bool Animate(SceneState* sceneState, void* pose, int animationId, IAttributeFields* fields);
		void BuildShadowVolume(SceneState*, void*, void*, void*) {}
		void Draw(SceneState* sceneState, CParameterBlock* params);
		CanvasAttachment* addAttachment(KelmXEntity* model, int attachmentId, int slotId, float scale);
		CanvasAttachment* addAttachment(AssetEntity* mesh, int attachmentId, int slotId, float scale);
		void deleteSlot(int slotId) { root->delSlot(slotId); }
		void deleteAttachment(int attachmentId) { root->delChildByID(attachmentId); }
		CanvasAttachment* GetChild(int attachmentId, int slotId) { return root->GetChild(attachmentId, slotId); }

		ref_ptr<CanvasAttachment> root;
		bool autoCharacterModel = false;
		ref_ptr<KelmXEntity> baseModel;
		ref_ptr<KelmXEntity> mountModel;
	};
}
