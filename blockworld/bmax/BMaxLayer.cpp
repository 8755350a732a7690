#include "blockworld/bmax/BMaxLayer.h"

#include "assets/model/ModelRuntime.h"
#include "blockworld/bmax/AutoRigger.h"
#include "blockworld/bmax/BMaxObject.h"
#include "blockworld/bmax/BMaxParser.h"
#include "blockworld/bmax/BlocksParser.h"
#include "character/KelmXModel.h"
#include "character/model/KelmXModelExporter.h"
#include "model/gltf/GltfModel.h"

#include <algorithm>
#include <climits>

namespace KelmEngine
{
	namespace
	{
		/** One level's reader: a parser loaded once, asked for the full model, then for coarser ones. */
		class BMaxModelReader : public IBMaxModelReader
		{
		public:
			void SetMergeCoplanerBlockFace(bool merge) override { m_parser.SetMergeCoplanerBlockFace(merge); }
			bool Load(const char* bytes, size_t size) override
			{
				m_parser.Load(bytes, (int)std::min<size_t>(size, INT_MAX));
				return m_parser.IsBlockTemplate();
			}
			KelmXModelPtr ParseKelmXModel() override { return Checked(m_parser.ParseKelmXModel()); }
			KelmXModelPtr ParseKelmXModel(int faceBudget) override { return Checked(m_parser.ParseKelmXModel((uint32_t)std::max(faceBudget, 0))); }

		private:
			static KelmXModelPtr Checked(CKelmXModel* model)
			{
				std::shared_ptr<CKelmXModel> owned(model);
				if (owned && !owned->Validate("bmax"))
					return nullptr;
				return owned;
			}
			BMaxParser m_parser;
		};

		/** The registered readers with the "bmax" row filled; every other row goes to them. */
		class BMaxModelReaders : public IKelmXModelReaders
		{
		public:
			IKelmXModelReaders* next = nullptr;

			KelmXModelPtr ParseKelmXModel(const char* bytes, size_t size, const std::string& fileName) override
			{
				return next->ParseKelmXModel(bytes, size, fileName);
			}
			bool ExportKelmXModel(const std::string& fileName, IKelmXRuntimeModel* model) override { return next->ExportKelmXModel(fileName, model); }
			std::unique_ptr<IBMaxModelReader> CreateBMaxReader() override { return std::make_unique<BMaxModelReader>(); }
			KelmXModelPtr ParseImportedModel(const char* bytes, size_t size, const std::string& fileName, const std::string& extension) override
			{
				return next->ParseImportedModel(bytes, size, fileName, extension);
			}
		};

		BMaxModelReaders g_bmaxReaders;
		bool g_registered = false;

		CKelmXModel* ParseBMaxForStl(const char* data, size_t size)
		{
			BMaxParser parser;
			parser.Load(data, (int)std::min<size_t>(size, INT_MAX));
			return parser.ParseKelmXModel();
		}

		std::unique_ptr<CKelmXModel> BuildBlockListModel(const std::string& blocks)
		{
			BlocksParser parser;
			parser.Load(blocks.c_str());
			return std::unique_ptr<CKelmXModel>(parser.ParseKelmXModel());
		}
	}

	void RegisterBMaxLayer()
	{
		if (g_registered)
			return;
		g_registered = true;
		g_bmaxReaders.next = &IKelmXModelReaders::GetInstance();
		IKelmXModelReaders::SetInstance(&g_bmaxReaders);
		KelmXModelExporter::SetBmaxModelParser(&ParseBMaxForStl);
		GltfModel::SetBlockModelBuilder(&BuildBlockListModel);
		RegisterAutoRiggerFactory();
		RegisterBMaxObjectFactory();
	}

	void UnregisterBMaxLayer()
	{
		if (!g_registered)
			return;
		g_registered = false;
		IKelmXModelReaders::SetInstance(g_bmaxReaders.next);
		KelmXModelExporter::SetBmaxModelParser(nullptr);
		GltfModel::SetBlockModelBuilder(nullptr);
	}
}
