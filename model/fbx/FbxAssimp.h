#pragma once
// Small readers of Assimp records shared by the importer's source files. The
// Assimp types are only declared here; their headers stay in the .cpp files.
#include <string>

struct aiScene;
struct aiMaterial;
struct aiTexel;

namespace KelmEngine
{
	/** "?mat.name", empty when missing. */
	std::string FbxMaterialName(const aiMaterial& material);
	/** The diffuse texture path (index 0), empty when missing. */
	std::string FbxMaterialTexturePath(const aiMaterial& material);
	/** Looks the path up among the scene's embedded textures: with `exactFileName`, the
	* first whose file name equals the path byte for byte; otherwise "*N" by index or the
	* first whose short file name matches. `bytes` gets the image file bytes of a compressed
	* texture, or raw pixels with the hint "rgba8888" or "rgba8880" as a PNG file (empty for
	* other raw formats). */
	bool FbxFindEmbeddedTexture(const aiScene& scene, const std::string& path, std::string* bytes, bool exactFileName);
	/** The file path of a relative URI reference as glTF names its buffers and images: every
	* "%XX" escape becomes its byte ('+' stays itself; a '%' without two hexadecimal digits
	* stays as it is). False when a byte decodes to zero, which no path can hold. */
	bool FbxDecodeUriPath(const std::string& uri, std::string& path);
	/** A PNG file of the texels (Assimp's b, g, r, a order), opaque unless `withAlpha`; empty
	* for no pixels or a side above 8192 (the largest texture the engine makes). */
	std::string FbxTexelsToPng(const aiTexel* texels, unsigned int width, unsigned int height, bool withAlpha);
}
