#pragma once
// What effect tests with and without GL share: the built-in effects with their
// pass counts per technique, and the application log read from a position.
#include "util/Logger.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace KelmTest
{
	struct BuiltinEffectCase
	{
		const char* resource;
		std::vector<int> passesPerTechnique;
	};

	inline const std::vector<BuiltinEffectCase>& BuiltinEffectCases()
	{
		static const std::vector<BuiltinEffectCase> s_cases = {
			{":IDR_FX_BLOCK", {5}},
			{":IDR_FX_SINGLECOLOR", {1}},
			{":IDR_FX_SIMPLE_MESH_NORMAL", {1, 1}},
			{":IDR_FX_SIMPLE_PARTICLE", {1}},
			{":IDR_FX_GUI", {1}},
			{":IDR_FX_GUI_TEXT", {1}},
			{":IDR_FX_SKY", {1}},
			{":IDR_FX_SKYDOME", {2}},
			{":IDR_FX_TERRAIN_NORMAL", {1}},
			{":IDR_FX_BMAXMODEL", {2, 2}},
		};
		return s_cases;
	}

	/** The log's text from a byte offset on (after flushing it). */
	inline std::string EffectLogFrom(long offset)
	{
		KelmEngine::CLogger& log = KelmEngine::CLogger::GetSingleton();
		if (FILE* f = log.GetLogFileHandle())
			fflush(f);
		std::ifstream in(log.GetLogFile(), std::ios::binary);
		in.seekg(offset);
		std::stringstream ss;
		ss << in.rdbuf();
		return ss.str();
	}

	inline long EffectLogSize()
	{
		KelmEngine::CLogger& log = KelmEngine::CLogger::GetSingleton();
		if (FILE* f = log.GetLogFileHandle())
			fflush(f);
		std::ifstream in(log.GetLogFile(), std::ios::binary | std::ios::ate);
		return in ? (long)in.tellg() : 0;
	}
}
