// The FBX, glTF and GLB import from bytes: the link scanner, the importer reading
// from memory only, and both conversions (KelmX model and static scene). The first
// byte picks the format hint.
#include "model/fbx/FBXParser.h"

#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	using namespace KelmEngine;
	if (size < 1 || size > 262144)
		return 0;
	static const char* const kHints[] = {"fbx", "gltf", "glb"};
	const char* hint = kHints[data[0] % 3];
	const char* bytes = reinterpret_cast<const char*>(data + 1);
	const int length = static_cast<int>(size - 1);
	{
		FBXParser parser("fuzz/model.fbx");
		std::unique_ptr<CKelmXModel> model(parser.ParseKelmXModel(bytes, length, hint));
		if (model && model->IsValid() && !model->FindInvalidIndex().empty())
			__builtin_trap();
	}
	{
		FBXParser parser("fuzz/model.fbx");
		std::unique_ptr<XFile::Scene> scene(parser.ParseFBXFile(bytes, length));
		if (scene)
		{
			for (const auto& mesh : scene->globalMeshes)
			{
				for (const XFile::Face& face : mesh->faces)
				{
					for (uint16_t index : face.indices)
					{
						if (index >= mesh->positions.size())
							__builtin_trap();
					}
				}
			}
		}
	}
	return 0;
}
