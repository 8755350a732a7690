// The canvas side of the exporter: character attachments and block lists.
#include "model/gltf/GltfModel.h"

#include "assets/model/ModelCanvas.h"
#include "character/CharModelInstance.h"
#include "character/KelmXModel.h"
#include "math/MatrixFunctions.h"
#include "model/static/KelmXStaticModel.h"
#include "util/Logger.h"

namespace KelmEngine
{
	namespace
	{
		GltfModel::BlockModelBuilder g_blockModelBuilder = nullptr;

		CKelmXModel* LevelZeroModel(KelmXEntity* entity)
		{
			return entity ? dynamic_cast<CKelmXModel*>(entity->GetModel(0)) : nullptr;
		}

		Matrix4 Translation(const Vector3& v)
		{
			Matrix4 m = Matrix4::IDENTITY;
			m.setTrans(v);
			return m;
		}

		/** Exports an attachment and everything below it into the scene (each model a root node of
		* its own, placed in the frame of its direct parent's model). */
		std::shared_ptr<GLTFNode> ExportCanvasAttachment(const ref_ptr<CanvasAttachment>& attachment, const std::shared_ptr<GLTFScene>& scene, GltfModel& exporter)
		{
			if (!attachment || attachment->attachmentId == 1)
				return nullptr;
			std::shared_ptr<GLTFNode> node;
			// A model that is not loaded yet gives no node.
			if (CKelmXModel* model = LevelZeroModel(attachment->model.get()))
				node = exporter.ExportSceneNode(model, scene);
			// A static mesh attachment's mesh object shows the mesh asset's static model.
			else if (attachment->meshObject)
			{
				if (auto* staticModel = dynamic_cast<CKelmXStaticModel*>(attachment->meshObject->GetModel()))
					node = exporter.ExportSceneNode(staticModel, scene);
			}

			if (node)
			{
				Matrix4 w = Matrix4::IDENTITY;
				CanvasAttachment* parent = attachment->GetParent();
				CKelmXModel* parentModel = parent ? LevelZeroModel(parent->model.get()) : nullptr;
				const int id = attachment->attachmentId;
				if (parentModel && id >= 0 && id < CKelmXModel::MAX_ATTACHMENT_ID && (size_t)id < parentModel->attLookup.size())
				{
					const int32_t entry = parentModel->attLookup[(size_t)id];
					if (entry >= 0 && (size_t)entry < parentModel->attachments.size())
					{
						const ModelAttachment& point = parentModel->attachments[(size_t)entry];
						if (point.bone >= 0 && (size_t)point.bone < parentModel->bones.size())
						{
							const Matrix4 t = Translation(point.pos);
							KelmMatrixMultiply(&w, &t, &parentModel->bones[(size_t)point.bone].GetFinalMatrix());
							node->boneIndex = point.bone;
						}
					}
				}
				if (attachment->scale != 1.f)
				{
					Matrix4 s;
					KelmMatrixScaling(&s, attachment->scale, attachment->scale, attachment->scale);
					KelmMatrixMultiply(&w, &s, &w);
				}
				Vector3 offset = attachment->offset;
				if (attachment->meshObject)
				{
					const Vector3 position = attachment->meshObject->GetPosition();
					offset += position;
				}
				if (offset != Vector3(0.f, 0.f, 0.f))
				{
					const Matrix4 t = Translation(offset);
					KelmMatrixMultiply(&w, &t, &w);
				}
				node->matrix = std::make_shared<Matrix4>(w);
			}
			for (size_t i = 0; i < attachment->children.size(); ++i)
			{
				ref_ptr<CanvasAttachment> child = attachment->children[i];
				ExportCanvasAttachment(child, scene, exporter);
			}
			return node;
		}
	}

	bool GltfModel::Export(CanvasAttachment* rootAttachment, const std::string& path)
	{
		// A missing root attachment writes nothing.
		if (!rootAttachment)
			return false;
		ref_ptr<CanvasAttachment> held(rootAttachment);
		StartExport(path);
		exportAnimation = false;
		ExportCanvasAttachment(held, ExportScene(), *this);
		return FinishExport(path);
	}

	bool GltfModel::Export(CharModelInstance* instance, const std::string& path)
	{
		// The canvas's root attachment carries the base model; its attachments hang below it.
		// Without a base model nothing is written.
		KelmXModelCanvas* canvas = instance ? instance->GetCanvas() : nullptr;
		if (!canvas || !canvas->root || !canvas->GetBaseModel())
			return false;
		return Export(canvas->root.get(), path);
	}

	bool GltfModel::ExportBlockList(const std::string& blocks, const std::string& path)
	{
		BlockModelBuilder builder = g_blockModelBuilder;
		if (!builder)
		{
			CLogger::GetSingleton().WriteFormated("warning: no block-list model builder: %s is not exported\n", path.c_str());
			return false;
		}
		// The model is nobody's after the export: it goes with this call.
		std::unique_ptr<CKelmXModel> model = builder(blocks);
		if (!model)
			return false;
		return Export(model.get(), path);
	}

	GltfModel& GltfModel::GetInstance()
	{
		static GltfModel exporter;
		return exporter;
	}

	void GltfModel::SetBlockModelBuilder(BlockModelBuilder builder) { g_blockModelBuilder = builder; }

	GltfModel::BlockModelBuilder GltfModel::GetBlockModelBuilder() { return g_blockModelBuilder; }

	bool GltfModel::ExportKelmXModel(CKelmXModel* model, const char* path) { return GetInstance().Export(model, std::string(path ? path : "")); }

	bool GltfModel::ExportCharModel(CharModelInstance* instance, const char* path)
	{
		return GetInstance().Export(instance, std::string(path ? path : ""));
	}

	bool GltfModel::ExportBlocks(const std::string& blocks, const char* path)
	{
		return GetInstance().ExportBlockList(blocks, std::string(path ? path : ""));
	}
}
