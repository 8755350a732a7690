#pragma once
// The outside readers that check the glTF files the engine writes: tinygltf's loader,
// accessor decoding, the pinned Khronos validator (run on Node.js) and any command whose
// output a test reads. Shared by the CAD writers' tests and the model exporter's tests.

#include <gtest/gtest.h>
#include <tiny_gltf.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace KelmTest
{
	struct CommandResult
	{
		int status = -1;
		std::string output;
	};

	/** Runs a shell command (its arguments are test-made paths) and collects stdout. */
	inline CommandResult runCommand(const std::string& command)
	{
		CommandResult result;
		FILE* pipe = ::popen(command.c_str(), "r");
		if (!pipe)
			return result;
		char chunk[4096];
		size_t n;
		while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
			result.output.append(chunk, n);
		const int status = ::pclose(pipe);
		result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
		return result;
	}

	/** The validator's report of a glTF or GLB file, images and other files beside it
	* included: "errors=<n> warnings=<n>" and one line per error. */
	inline std::string validateGltf(const std::string& path)
	{
		const std::string source = KELM_SOURCE_DIR;
		return runCommand("node '" + source + "/tests/support/validate_gltf.js' '" + source + "/tests/node_modules' '" + path + "' 2>&1").output;
	}

	/** The validator finds no error in the file. */
	inline void expectValidGltf(const std::string& path)
	{
		const std::string report = validateGltf(path);
		EXPECT_EQ(report.substr(0, 9), "errors=0 ") << path << "\n" << report;
	}

	/** The document as tinygltf reads it (from text, or from a file when a path is given),
	* expecting no error and no warning. */
	inline tinygltf::Model loadGltf(const std::string& text, const std::string& path = "")
	{
		tinygltf::TinyGLTF loader;
		tinygltf::Model model;
		std::string error, warning;
		bool loaded;
		if (path.empty())
			loaded = loader.LoadASCIIFromString(&model, &error, &warning, text.c_str(), static_cast<unsigned>(text.size()), "");
		else if (path.size() > 4 && path.substr(path.size() - 4) == ".glb")
			loaded = loader.LoadBinaryFromFile(&model, &error, &warning, path);
		else
			loaded = loader.LoadASCIIFromFile(&model, &error, &warning, path);
		EXPECT_TRUE(loaded) << error;
		EXPECT_EQ(error, "");
		EXPECT_EQ(warning, "");
		return model;
	}

	/** The values of an accessor, as stored in its view (tightly packed). */
	template <class T>
	std::vector<T> gltfValues(const tinygltf::Model& model, int accessorIndex)
	{
		const tinygltf::Accessor& accessor = model.accessors.at((size_t)accessorIndex);
		const tinygltf::BufferView& view = model.bufferViews.at((size_t)accessor.bufferView);
		const unsigned char* data = model.buffers[(size_t)view.buffer].data.data() + view.byteOffset;
		std::vector<T> values(view.byteLength / sizeof(T));
		if (!values.empty())
			std::memcpy(values.data(), data, values.size() * sizeof(T));
		return values;
	}

	inline std::vector<float> gltfFloats(const tinygltf::Model& model, int accessorIndex) { return gltfValues<float>(model, accessorIndex); }
}
