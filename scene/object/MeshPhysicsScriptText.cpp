/*
 * Writes the script that recreates a mesh object: an optional asset line, a creation call stored
 * in "player", then calls on "player" for settings that differ from the defaults, and finally
 * position and attachment. The order matters, since each later line uses the variables set by
 * earlier ones.
 */
#include "scene/object/MeshPhysicsScriptText.h"

#include "core/LuaStringLiteral.h"
#include "util/StringHelper.h"

namespace KelmEngine
{
	void CMeshPhysicsScriptText::AppendAssetKey(std::string& out, const std::string& key)
	{
		// Long brackets keep their bytes only without brackets (which could
		// close or nest them) and without control bytes (line ends are
		// rewritten inside long strings).
		bool bPlain = true;
		for (unsigned char c : key)
		{
			if (c < 0x20 || c == 0x7F || c == '[' || c == ']')
			{
				bPlain = false;
				break;
			}
		}
		if (bPlain)
		{
			out += "[[";
			out += key;
			out += "]]";
		}
		else
			AppendLuaStringLiteral(out, key);
	}

	void CMeshPhysicsScriptText::AppendNumber(std::string& out, float value)
	{
		char buf[64];
		StringHelper::fast_dtoa((double)value, buf, (int)sizeof(buf), 5, 10);
		out += buf;
	}

	std::string CMeshPhysicsScriptText::Write(uint32_t options) const
	{
		std::string s;
		// The creation call reads the variable "asset", so text written without this line must run
		// where "asset" is already set.
		if ((options & Option_NoAssetLine) == 0)
		{
			s += "asset=KelmAsset.LoadStaticMesh(\"\",";
			AppendAssetKey(s, assetKey);
			s += ");\n";
		}
		// Only global names ("g_" first, three characters or more) are written.
		const bool bGlobalName = name.size() >= 3 && name[0] == 'g' && name[1] == '_';
		if (plainMesh)
		{
			s += "player=KelmScene.CreateMeshObject(";
			AppendLuaStringLiteral(s, bGlobalName ? name : std::string());
			s += ",asset,";
		}
		else if (bGlobalName)
		{
			s += "player=cpmesh(";
			AppendLuaStringLiteral(s, name);
			s += ",asset,";
		}
		else
			s += "player=cpmesh(\"\", asset, ";
		for (float v : {width, height, depth})
		{
			AppendNumber(s, v);
			s += ',';
		}
		// a mesh object takes its facing from the facing piece below, and is always solid
		if (plainMesh)
			s += "0, true, \"";
		else
			s += physics ? " true, \"" : " false, \"";
		// Twelve numbers go into one quoted argument, row by row, with a comma before each but the
		// first. An identity transform gives 1,0,0,0,1,0,0,0,1,0,0,0.
		for (int row = 0; row < 4; ++row)
		{
			for (int col = 0; col < 3; ++col)
			{
				if (row + col > 0)
					s += ',';
				AppendNumber(s, transform[row][col]);
			}
		}
		s += "\");\n";
		for (const auto& texture : textures)
		{
			s += "player:SetReplaceableTexture(";
			s += std::to_string(texture.first);
			s += ",KelmAsset.LoadTexture(\"\",";
			AppendLuaStringLiteral(s, texture.second);
			s += ",1));\n";
		}
		if (smallestTile)
			s += "player:SetAttribute(8192, true);\n";
		if (!homeZone.empty())
		{
			s += "player:SetHomeZone(";
			AppendLuaStringLiteral(s, homeZone);
			s += ");\n";
		}
		if (!dynamicFields.empty())
		{
			s += "att = player:GetAttributeObject();\n";
			for (const auto& field : dynamicFields)
			{
				s += "att:SetDynamicField(";
				AppendLuaStringLiteral(s, field.first);
				s += ", ";
				// Written as it stands because it already is a script literal; quoting it again
				// would turn a number into a string.
				s += field.second;
				s += ");\n";
			}
		}
		if (physicsGroup != 0 && !plainMesh)
		{
			s += "player:SetPhysicsGroup(";
			s += std::to_string(physicsGroup);
			s += ");\n";
		}
		if (noShadowCaster)
			s += "player:SetField(\"ShadowCaster\",false);\n";
		if (shadowReceiver)
			s += "player:SetField(\"ShadowReceiver\",true);\n";
		if (facing != 0.f)
		{
			s += "player:SetFacing(";
			AppendNumber(s, facing);
			s += ");";
		}
		// The position is narrowed to float first: near 20000 neighbouring floats lie about 0.002
		// apart, so finer detail is not saved.
		s += "player:SetPosition(";
		AppendNumber(s, (float)position.x);
		s += ',';
		AppendNumber(s, (float)position.y);
		s += ',';
		AppendNumber(s, (float)position.z);
		s += ");";
		// For a loader, the surrounding script must have defined "sceneLoader" before this text
		// runs.
		s += (options & Option_InLoader) ? "sceneLoader:AddChild" : "KelmScene.Attach";
		s += "(player);\n";
		return s;
	}
}
