/*
 * Draws and animates a character as a tree of attachments under one root node that holds the base
 * model. KelmXModelCanvas passes its calls to that root, and a CanvasAttachment handles its own
 * model or mesh and then its children. Placement travels through the shared world matrix stack: a
 * node pushes its parent's attachment point, then its own scaled and shifted matrix, and takes
 * both off after its children are drawn. Parents hold children by counted reference, while a
 * child's pointer back is plain and has to be cleared on removal.
 */
#include "assets/model/ModelCanvas.h"

#include "app/Globals.h"
#include "assets/TextureEntity.h"
#include "math/Matrix4.h"
#include "math/MatrixFunctions.h"

#include <algorithm>

namespace KelmEngine
{
	CanvasAttachment::CanvasAttachment(CanvasAttachment* parentNode, KelmXEntity* entity, int id, int slot, float scaling)
		: parent(parentNode), model(entity), attachmentId(id), slotId(slot), scale(scaling)
	{
	}

	CanvasAttachment::CanvasAttachment(CanvasAttachment* parentNode, AssetEntity* mesh, int id, int slot, float scaling)
		: parent(parentNode), attachmentId(id), slotId(slot), scale(scaling)
	{
		SetModel(mesh);
	}

	CanvasAttachment::~CanvasAttachment()
	{
		// children that scripts still hold must not reach a parent that is gone
		delChildren();
	}

	IAttributeFields* CanvasAttachment::GetChildAttributeObject(int nRowIndex, int nColumnIndex)
	{
		if (nColumnIndex != 0 || nRowIndex < 0 || nRowIndex >= (int)children.size())
			return nullptr;
		return children[nRowIndex].get();
	}

	CanvasAttachment* CanvasAttachment::addChild(KelmXEntity* entity, int id, int slot, float scaling)
	{
		if (entity == nullptr || id < 0)
			return nullptr;
		// Nothing looks for a child with the same id and slot: adding twice gives two nodes, of
		// which GetChild finds the first and delSlot removes both.
		children.emplace_back(new CanvasAttachment(this, entity, id, slot, scaling));
		return children.back().get();
	}

	CanvasAttachment* CanvasAttachment::addChild(AssetEntity* mesh, int id, int slot, float scaling)
	{
		if (mesh == nullptr || id < 0)
			return nullptr;
		children.emplace_back(new CanvasAttachment(this, mesh, id, slot, scaling));
		return children.back().get();
	}

	template <class Match>
	void CanvasAttachment::RemoveChildren(Match match, bool firstOnly)
	{
		// Holds the removed references until the method returns. Dropping a last reference inside
		// the loop would run a child's destructor while the list is half edited.
		std::vector<ref_ptr<CanvasAttachment>> removed;
		for (auto it = children.begin(); it != children.end();)
		{
			if (match(it->get()))
			{
				(*it)->parent = nullptr;
				removed.push_back(std::move(*it));
				it = children.erase(it);
				if (firstOnly)
					break;
			}
			else
				++it;
		}
		// released after the list is consistent: a child's destructor may run now
	}

	void CanvasAttachment::delChildren()
	{
		RemoveChildren([](CanvasAttachment*) { return true; }, false);
	}

	void CanvasAttachment::delSlot(int slot)
	{
		RemoveChildren([slot](CanvasAttachment* c) { return c->slotId == slot; }, false);
	}

	void CanvasAttachment::delChildByID(int id)
	{
		RemoveChildren([id](CanvasAttachment* c) { return c->attachmentId == id; }, false);
	}

	void CanvasAttachment::delChild(CanvasAttachment* child)
	{
		RemoveChildren([child](CanvasAttachment* c) { return c == child; }, true);
	}

	void CanvasAttachment::release()
	{
		// delChild drops the parent's reference, which may be the last one, so no member may be
		// touched after this call.
		if (parent)
			parent->delChild(this);
		else
			Release();
	}

	CanvasAttachment* CanvasAttachment::GetChild(int id, int slot)
	{
		for (auto& child : children)
			if (child->attachmentId == id && child->slotId == slot)
				return child.get();
		return nullptr;
	}

	void CanvasAttachment::AttachChild(CanvasAttachment* child)
	{
		if (child == nullptr)
			return;
		child->parent = this;
		children.emplace_back(child);
	}

	void CanvasAttachment::SetModel(AssetEntity* mesh)
	{
		// The mesh object is made once and set up again for a later mesh. The default scene
		// services make none, and the node then stays in the tree without showing a mesh.
		if (!meshObject)
			meshObject = IModelSceneServices::GetInstance().CreateMeshObject();
		if (meshObject)
			meshObject->InitObject(mesh);
	}

	void CanvasAttachment::SetReplaceableTexture(TextureEntity* texture, int index)
	{
		// Null is ignored, so it does not clear an index: the earlier texture stays.
		if (texture)
			textures[index] = ref_ptr<TextureEntity>(texture);
	}

	IKelmXRuntimeModel* CanvasAttachment::LevelModel(KelmXEntity* entity, SceneState* sceneState, float cameraDistance)
	{
		if (entity == nullptr)
			return nullptr;
		// Without a scene state, or with level of detail off, level 0 is used at any distance.
		const bool lod = sceneState && IModelSceneServices::GetInstance().IsLODEnabled(sceneState);
		return entity->GetModel(lod ? entity->GetLodIndex(cameraDistance, 1.f) : 0);
	}

	bool CanvasAttachment::SetupParantTransform(SceneState* sceneState, float cameraDistance)
	{
		// Picks the parent's level by the same rule that draw uses, so the attachment point comes
		// from that level's model. The root has no parent and gets false, which tells draw that
		// there is nothing extra to pop.
		IKelmXRuntimeModel* parentModel = parent ? LevelModel(parent->model.get(), sceneState, cameraDistance) : nullptr;
		return parentModel && parentModel->SetupTransformByID(attachmentId);
	}

	CParameterBlock* CanvasAttachment::GetParamBlock(bool create)
	{
		if (!paramBlock && create)
			paramBlock = std::make_unique<CParameterBlock>();
		return paramBlock.get();
	}

	void CanvasAttachment::animate(SceneState* sceneState, void* pose, bool isChild, int animationId, IAttributeFields* fields)
	{
		IModelSceneServices& scene = IModelSceneServices::GetInstance();
		const float distance = sceneState ? scene.GetCameraToCurObjectDistance(sceneState) : 0.f;
		if (IKelmXRuntimeModel* m = LevelModel(model.get(), sceneState, distance))
		{
			// The canvas passes false for its root, so the base model is not switched to the
			// looped animation; attachments are. Without a scene state there is no time to follow,
			// and the animation stays at frame 0.
			if (isChild && m->HasAnimation())
			{
				const bool timed = sceneState != nullptr;
				m->PlayLoopedAnimation(animationId, timed ? scene.GetGlobalTime(sceneState) : 0, timed);
			}
			m->animate(sceneState, pose, fields);
		}
		for (auto& child : children)
			child->animate(sceneState, pose, true, animationId, fields);
	}

	void CanvasAttachment::draw(SceneState* sceneState, CParameterBlock* params)
	{
		if (!model && !meshObject)
			return;
		const float distance = IModelSceneServices::GetInstance().GetCameraToCurObjectDistance(sceneState);
		const bool pushedParent = SetupParantTransform(sceneState, distance);

		std::vector<Matrix4>& stack = CGlobals::GetWorldMatrixStack();
		Matrix4 world = stack.empty() ? Matrix4::IDENTITY : stack.back();
		if (scale != 1.f)
		{
			Matrix4 scaling;
			KelmMatrixScaling(&scaling, scale, scale, scale);
			world = scaling * world;
		}
		Vector3 shift = offset;
		if (meshObject)
			shift += meshObject->GetPosition();
		if (shift.x != 0.f || shift.y != 0.f || shift.z != 0.f)
		{
			Matrix4 translation = Matrix4::IDENTITY;
			translation.setTrans(shift);
			// Row vectors meet the leftmost matrix first, so the shift comes before the scale and
			// is scaled too: an offset of 1 at scale 2 moves the node 2 units in the space below
			// it on the stack.
			world = translation * world;
		}
		stack.push_back(world);

		if (IKelmXRuntimeModel* m = LevelModel(model.get(), sceneState, distance))
		{
			// The runtime model belongs to the entity, which other nodes may share, so the
			// textures are lent for this draw and the slots set to null afterwards. The map takes
			// any index, hence the range test.
			for (auto& texture : textures)
				if (texture.first >= 0 && texture.first < IKelmXRuntimeModel::ReplaceableTextureSlots)
					m->SetReplaceableTexture(texture.first, texture.second.get());
			std::unique_ptr<CParameterBlock> merged;
			CParameterBlock* drawParams = params;
			if (paramBlock && params)
			{
				// The node's own parameters are added to a copy, because params goes on unchanged
				// to the children.
				merged = std::make_unique<CParameterBlock>(*params);
				for (const auto& p : paramBlock->GetParameters())
					merged->AddParameter(p.second);
				drawParams = merged.get();
			}
			else if (paramBlock)
				drawParams = paramBlock.get();
			m->draw(sceneState, drawParams, -1);
			for (auto& texture : textures)
				if (texture.first >= 0 && texture.first < IKelmXRuntimeModel::ReplaceableTextureSlots)
					m->SetReplaceableTexture(texture.first, nullptr);
		}
		if (meshObject)
		{
			for (auto& texture : textures)
				meshObject->SetReplaceableTexture(texture.first, texture.second.get());
			meshObject->DrawInner(sceneState, distance, params);
		}
		// Has to come before the pops: the children build on the matrix that this node left on the
		// stack.
		for (auto& child : children)
			child->draw(sceneState, params);

		stack.pop_back();
		// The parent's matrix goes only if it was pushed; otherwise this would remove one that
		// belongs to the caller.
		if (pushedParent && !stack.empty())
			stack.pop_back();
	}

	KelmXModelCanvas::KelmXModelCanvas() : root(new CanvasAttachment()) {}

	KelmXModelCanvas::~KelmXModelCanvas()
	{
		// Done explicitly, since a script that still holds the root would keep the root's
		// destructor from running and the attachments from being let go.
		root->delChildren();
		mountModel = nullptr;
		baseModel = nullptr;
		root = nullptr;
	}

	void KelmXModelCanvas::SetAutoCharacterModel(bool enable)
	{
		autoCharacterModel = enable;
		root->autoCharacterModel = enable;
	}

	bool KelmXModelCanvas::InitBaseModel(KelmXEntity* model)
	{
		// The attachments go even when the new model is null. Null also clears baseModel, and Draw
		// then does nothing.
		root->delChildren();
		baseModel = model;
		if (model == nullptr)
			return false;
		root->model = model;
		return true;
	}

	bool KelmXModelCanvas::Animate(SceneState* sceneState, void* pose, int animationId, IAttributeFields* fields)
	{
		root->animate(sceneState, pose, false, animationId, fields);
		return true;
	}

	void KelmXModelCanvas::Draw(SceneState* sceneState, CParameterBlock* params)
	{
		if (baseModel)
			root->draw(sceneState, params);
	}

	CanvasAttachment* KelmXModelCanvas::addAttachment(KelmXEntity* model, int attachmentId, int slotId, float scale)
	{
		return root->addChild(model, attachmentId, slotId, scale);
	}

	CanvasAttachment* KelmXModelCanvas::addAttachment(AssetEntity* mesh, int attachmentId, int slotId, float scale)
	{
		return root->addChild(mesh, attachmentId, slotId, scale);
	}
}
