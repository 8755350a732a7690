#pragma once

#include "core/RefCounted.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace KelmEngine
{
	struct UniformCacheEntry;

	/** One active uniform of a linked program. */
	struct Uniform
	{
		int32_t location = -1;
		int32_t size = 0;
		uint32_t type = 0;
		std::string name;
	};

	/** One active vertex attribute of a linked program. */
	struct VertexAttribInfo
	{
		int32_t location = -1;
		int32_t size = 0;
		uint32_t type = 0;
		std::string name;
	};

	/** One OpenGL shader program: compiles and links its shaders, binds the
	* engine's attribute names to fixed locations, lists its attributes and
	* uniforms, points "tex0Sampler".."tex3Sampler" at units 0-3, and caches
	* uniform values so an unchanged value never reaches the driver twice.
	* Values are sent at once or recorded and sent by commit. Main thread only. */
	class GLProgram : public CRefCountedOne
	{
	public:
		static const char* const ATTRIBUTE_NAME_POSITION;
		static const char* const ATTRIBUTE_NAME_COLOR;
		static const char* const ATTRIBUTE_NAME_COLOR1;
		static const char* const ATTRIBUTE_NAME_TEX_COORD;
		static const char* const ATTRIBUTE_NAME_TEX_COORD1;
		static const char* const ATTRIBUTE_NAME_TEX_COORD2;
		static const char* const ATTRIBUTE_NAME_TEX_COORD3;
		static const char* const ATTRIBUTE_NAME_NORMAL;
		static const char* const ATTRIBUTE_NAME_BLEND_WEIGHT;
		static const char* const ATTRIBUTE_NAME_BLEND_INDEX;

		static const char* const SHADER_NAME_POSITION_TEXTURE_COLOR;
		static const char* const SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP;
		static const char* const SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST;
		static const char* const SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST_NO_MV;
		static const char* const SHADER_NAME_POSITION_COLOR;
		static const char* const SHADER_NAME_POSITION_COLOR_NO_MVP;
		static const char* const SHADER_NAME_POSITION_TEXTURE;
		static const char* const SHADER_NAME_POSITION_TEXTURE_U_COLOR;
		static const char* const SHADER_NAME_POSITION_TEXTURE_A8_COLOR;
		static const char* const SHADER_NAME_POSITION_U_COLOR;
		static const char* const SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR;
		static const char* const SHADER_NAME_LABEL_DISTANCEFIELD_NORMAL;
		static const char* const SHADER_NAME_LABEL_DISTANCEFIELD_GLOW;
		static const char* const SHADER_NAME_LABEL_NORMAL;
		static const char* const SHADER_NAME_LABEL_OUTLINE;
		static const char* const SHADER_3D_POSITION;
		static const char* const SHADER_3D_POSITION_TEXTURE;
		static const char* const SHADER_3D_SKINPOSITION_TEXTURE;

		GLProgram();
		~GLProgram() override;
		GLProgram(const GLProgram&) = delete;
		GLProgram& operator=(const GLProgram&) = delete;

		/** Compiled, linked and sampler-bound programs in the auto-release pool; null on failure. */
		static GLProgram* createWithByteArrays(const char* vShaderByteArray, const char* fShaderByteArray);
		static GLProgram* createWithFilenames(const std::string& vShaderFilename, const std::string& fShaderFilename);

		/** Creates the program and compiles and attaches the given shaders (either may be null). */
		bool initWithByteArrays(const char* vShaderByteArray, const char* fShaderByteArray);
		bool initWithFilenames(const std::string& vShaderFilename, const std::string& fShaderFilename);
		/** Links, lists attributes and uniforms and drops the shader objects; false
		* with an "error:" line when the link fails. */
		bool link();
		/** Points the sampler uniforms at units 0-3 (sent at the next commit); returns glGetError. */
		int updateUniforms();

		void use();
		const Uniform* getUniform(const std::string& name) const;
		const VertexAttribInfo* getVertexAttrib(const std::string& name) const;
		int getUniformLocation(const std::string& name) const;
		int getUniformLocationForName(const char* name) const;
		int getAttribLocation(const std::string& name) const;
		void bindAttribLocation(const std::string& name, uint32_t location);

		std::string getVertexShaderLog() const;
		std::string getFragmentShaderLog() const;
		std::string getProgramLog() const;

		void setUniformLocationWith1i(int location, int i1, bool immediate = true);
		void setUniformLocationWith2i(int location, int i1, int i2, bool immediate = true);
		void setUniformLocationWith3i(int location, int i1, int i2, int i3, bool immediate = true);
		void setUniformLocationWith4i(int location, int i1, int i2, int i3, int i4, bool immediate = true);
		void setUniformLocationWith2iv(int location, const int* ints, unsigned int count, bool immediate = true);
		void setUniformLocationWith3iv(int location, const int* ints, unsigned int count, bool immediate = true);
		void setUniformLocationWith4iv(int location, const int* ints, unsigned int count, bool immediate = true);
		void setUniformLocationWith1f(int location, float f1, bool immediate = true);
		void setUniformLocationWith2f(int location, float f1, float f2, bool immediate = true);
		void setUniformLocationWith3f(int location, float f1, float f2, float f3, bool immediate = true);
		void setUniformLocationWith4f(int location, float f1, float f2, float f3, float f4, bool immediate = true);
		void setUniformLocationWith2fv(int location, const float* floats, unsigned int count, bool immediate = true);
		void setUniformLocationWith3fv(int location, const float* floats, unsigned int count, bool immediate = true);
		void setUniformLocationWith4fv(int location, const float* floats, unsigned int count, bool immediate = true);
		void setUniformLocationWithMatrix2fv(int location, const float* matrices, unsigned int count, bool immediate = true);
		void setUniformLocationWithMatrix3fv(int location, const float* matrices, unsigned int count, bool immediate = true);
		void setUniformLocationWithMatrix4fv(int location, const float* matrices, unsigned int count, bool immediate = true);

		/** Sends every recorded value still waiting, in the order locations were first set. */
		void commit();
		/** Forgets the GL names (the context that owned them is gone) and the value cache. */
		void reset();

		uint32_t getProgram() const { return program; }

		uint32_t program = 0;
		uint32_t vertexShader = 0;
		uint32_t fragmentShader = 0;
		int32_t samplerLocations[4] = {0, 0, 0, 0};

	private:
		bool compileShader(uint32_t* shader, uint32_t type, const char* source);
		void bindPredefinedVertexAttribs();
		void parseVertexAttribs();
		void parseUniforms();
		/** Records a value; true when it differs from the one recorded before. */
		bool updateUniformLocation(int location, const void* data, unsigned int bytes, uint32_t type, bool immediate);
		void clearUniformCache();
		bool finishCreation();

		UniformCacheEntry* uniformCache = nullptr;
		bool hasPendingUniforms = false;
		std::unordered_map<std::string, Uniform> uniforms;
		std::unordered_map<std::string, VertexAttribInfo> vertexAttribs;
	};
}
