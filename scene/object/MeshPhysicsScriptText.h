#pragma once

#include "math/DVector3.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace KelmEngine
{
	/** What a mesh physics object (or, with plainMesh, a mesh object) writes
	* when it saves itself as script text that recreates it through the script
	* API, and the writer of that text.
	* Every name, key, path and zone from the world goes in as a quoted,
	* escaped literal (plain ones keep their usual bytes), so no value can end
	* its string and become code; nothing is cut. */
	struct CMeshPhysicsScriptText
	{
		/** Option bits: inside a managed loader's script; leave the asset line out. */
		static constexpr uint32_t Option_InLoader = 0x2;
		static constexpr uint32_t Option_NoAssetLine = 0x10;

		/** A mesh object: made by KelmScene.CreateMeshObject, without physics. */
		bool plainMesh = false;
		std::string name;
		std::string assetKey;
		float width = 0.f, height = 0.f, depth = 0.f;
		bool physics = false;
		/** The first three columns of the local transform's four rows. */
		float transform[4][3] = {{1.f, 0.f, 0.f}, {0.f, 1.f, 0.f}, {0.f, 0.f, 1.f}, {0.f, 0.f, 0.f}};
		/** Replaceable texture slots that differ from their defaults: slot and (encoded) path. */
		std::vector<std::pair<int, std::string>> textures;
		bool smallestTile = false;
		std::string homeZone;
		/** Dynamic fields: name and the value already written as a script literal. */
		std::vector<std::pair<std::string, std::string>> dynamicFields;
		int physicsGroup = 0;
		bool noShadowCaster = false;
		bool shadowReceiver = false;
		float facing = 0.f;
		DVector3 position = DVector3(0.0, 0.0, 0.0);

		/** The script text for the option bits. */
		std::string Write(uint32_t options) const;

		/** "[[key]]" when the key reads back unchanged between long brackets, else a quoted literal. */
		static void AppendAssetKey(std::string& out, const std::string& key);
		/** A number as the engine's "%f" writes it (at most five fraction digits). */
		static void AppendNumber(std::string& out, float value);
	};
}
