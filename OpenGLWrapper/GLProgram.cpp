/*
 * Builds GL programs from a vertex and a fragment shader and remembers the uniform values given to
 * them. The create functions compile, link and then look up the samplers; linking also fills the
 * maps of active attributes and uniforms. Each setter passes through updateUniformLocation, which
 * drops values equal to the recorded ones and either lets the setter send at once or marks the
 * value for commit(). Neither the setters nor commit() bind the program, so use() has to come
 * before an immediate setter or a commit.
 */
#include "OpenGLWrapper/GLProgram.h"

#include "OpenGLWrapper/GLStateCache.h"
#include "io/FileUtils.h"
#include "util/Logger.h"

#include <epoxy/gl.h>
#include <uthash.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace KelmEngine
{
	/** One recorded uniform value, keyed by location; uthash keeps creation order. */
	struct UniformCacheEntry
	{
		// Owned by the entry: a malloc block of byteCount bytes, at least 1 byte long. Entries
		// come from calloc and go through free, so no member may need a constructor.
		void* value;
		int location;
		unsigned int byteCount;
		// Set when the entry is created and not changed by later values; commit() picks the GL
		// call by it.
		GLenum type;
		bool dirty;
		// The links uthash needs inside each element.
		UT_hash_handle hh;
	};

	// These names must match the attribute names in the shader sources, since
	// bindPredefinedVertexAttribs binds by name.
	const char* const GLProgram::ATTRIBUTE_NAME_POSITION = "a_position";
	const char* const GLProgram::ATTRIBUTE_NAME_COLOR = "a_color";
	const char* const GLProgram::ATTRIBUTE_NAME_COLOR1 = "a_color2";
	const char* const GLProgram::ATTRIBUTE_NAME_TEX_COORD = "a_texCoord";
	const char* const GLProgram::ATTRIBUTE_NAME_TEX_COORD1 = "a_texCoord1";
	const char* const GLProgram::ATTRIBUTE_NAME_TEX_COORD2 = "a_texCoord2";
	const char* const GLProgram::ATTRIBUTE_NAME_TEX_COORD3 = "a_texCoord3";
	const char* const GLProgram::ATTRIBUTE_NAME_NORMAL = "a_normal";
	// The two blend names have no entry in the table of fixed locations, so unless
	// bindAttribLocation sets them, the linker chooses and the location must be queried.
	const char* const GLProgram::ATTRIBUTE_NAME_BLEND_WEIGHT = "a_blendWeight";
	const char* const GLProgram::ATTRIBUTE_NAME_BLEND_INDEX = "a_blendIndex";

	const char* const GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR = "ShaderPositionTextureColor";
	const char* const GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP = "ShaderPositionTextureColor_noMVP";
	const char* const GLProgram::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST = "ShaderPositionTextureColorAlphaTest";
	const char* const GLProgram::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST_NO_MV = "ShaderPositionTextureColorAlphaTest_NoMV";
	const char* const GLProgram::SHADER_NAME_POSITION_COLOR = "ShaderPositionColor";
	const char* const GLProgram::SHADER_NAME_POSITION_COLOR_NO_MVP = "ShaderPositionColor_noMVP";
	const char* const GLProgram::SHADER_NAME_POSITION_TEXTURE = "ShaderPositionTexture";
	const char* const GLProgram::SHADER_NAME_POSITION_TEXTURE_U_COLOR = "ShaderPositionTexture_uColor";
	const char* const GLProgram::SHADER_NAME_POSITION_TEXTURE_A8_COLOR = "ShaderPositionTextureA8Color";
	const char* const GLProgram::SHADER_NAME_POSITION_U_COLOR = "ShaderPosition_uColor";
	const char* const GLProgram::SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR = "ShaderPositionLengthTextureColor";
	const char* const GLProgram::SHADER_NAME_LABEL_DISTANCEFIELD_NORMAL = "ShaderLabelDFNormal";
	const char* const GLProgram::SHADER_NAME_LABEL_DISTANCEFIELD_GLOW = "ShaderLabelDFGlow";
	const char* const GLProgram::SHADER_NAME_LABEL_NORMAL = "ShaderLabelNormal";
	const char* const GLProgram::SHADER_NAME_LABEL_OUTLINE = "ShaderLabelOutline";
	const char* const GLProgram::SHADER_3D_POSITION = "Shader3DPosition";
	const char* const GLProgram::SHADER_3D_POSITION_TEXTURE = "Shader3DPositionTexture";
	const char* const GLProgram::SHADER_3D_SKINPOSITION_TEXTURE = "Shader3DSkinPositionTexture";

	namespace
	{
		typedef void (*LengthQuery)(GLuint, GLenum, GLint*);
		typedef void (*LogQuery)(GLuint, GLsizei, GLsizei*, GLchar*);

		// Reads the info log of a shader or a program, depending on the two queries passed in.
		// Object 0 or an empty log gives an empty string.
		std::string logForOpenGLObject(GLuint object, LengthQuery lengthQuery, LogQuery logQuery)
		{
			if (object == 0)
				return std::string();
			GLint length = 0;
			lengthQuery(object, GL_INFO_LOG_LENGTH, &length);
			if (length <= 0)
				return std::string();
			// The reported length includes the terminator and the written count does not: for the
			// log "ab" they are 3 and 2. The zeroed extra byte guarantees that strlen stops if the
			// written count is unusable.
			std::vector<char> text((size_t)length + 1, '\0');
			GLsizei written = 0;
			logQuery(object, length, &written, text.data());
			return std::string(text.data(), written > 0 && written <= length ? (size_t)written : strlen(text.data()));
		}

		// Ordinary functions around the GL entry points, which epoxy exposes as function pointers
		// of its own and which can have another calling convention on some platforms. This way
		// they fit LengthQuery and LogQuery.
		void GetShaderiv(GLuint o, GLenum p, GLint* v) { glGetShaderiv(o, p, v); }
		void GetProgramiv(GLuint o, GLenum p, GLint* v) { glGetProgramiv(o, p, v); }
		void GetShaderInfoLog(GLuint o, GLsizei n, GLsizei* w, GLchar* t) { glGetShaderInfoLog(o, n, w, t); }
		void GetProgramInfoLog(GLuint o, GLsizei n, GLsizei* w, GLchar* t) { glGetProgramInfoLog(o, n, w, t); }
	}

	GLProgram::GLProgram() = default;

	GLProgram::~GLProgram()
	{
		// debug output: into the log, not onto a user's terminal at exit
		CLogger::GetSingleton().WriteDebug("%s %d deallocing GLProgram: %p", "~GLProgram", 101, (void*)this);
		// The shader ids are non-zero here only when link() was not reached, because link()
		// deletes the shaders and clears both.
		if (vertexShader)
			glDeleteShader(vertexShader);
		if (fragmentShader)
			glDeleteShader(fragmentShader);
		if (program)
			GL::deleteProgram(program);
		clearUniformCache();
	}

	// The pool comes last on purpose: on failure the create functions release the object
	// themselves, so it must not be in the pool by then. The uniforms have to wait for the link,
	// as locations do not exist before it.
	bool GLProgram::finishCreation()
	{
		if (!link())
			return false;
		updateUniforms();
		AddToAutoReleasePool();
		return true;
	}

	// The returned program is already in the auto-release pool, so a caller that keeps it needs a
	// reference of its own. Failure to compile or link gives null, and the destructor removes
	// whatever GL objects had been made.
	GLProgram* GLProgram::createWithByteArrays(const char* vShaderByteArray, const char* fShaderByteArray)
	{
		auto* p = new GLProgram();
		if (p->initWithByteArrays(vShaderByteArray, fShaderByteArray) && p->finishCreation())
			return p;
		p->Release();
		return nullptr;
	}

	GLProgram* GLProgram::createWithFilenames(const std::string& vShaderFilename, const std::string& fShaderFilename)
	{
		auto* p = new GLProgram();
		if (p->initWithFilenames(vShaderFilename, fShaderFilename) && p->finishCreation())
			return p;
		p->Release();
		return nullptr;
	}

	// Needs a current GL context. A null source leaves that stage out, while a source that does
	// not compile ends the call with the program and shader ids still set, for the destructor to
	// delete. The shaders are attached but not linked.
	bool GLProgram::initWithByteArrays(const char* vShaderByteArray, const char* fShaderByteArray)
	{
		program = glCreateProgram();
		vertexShader = fragmentShader = 0;
		if (vShaderByteArray && !compileShader(&vertexShader, GL_VERTEX_SHADER, vShaderByteArray))
		{
			CLogger::GetSingleton().AddLogStr("ERROR: Failed to compile vertex shader");
			return false;
		}
		if (fShaderByteArray && !compileShader(&fragmentShader, GL_FRAGMENT_SHADER, fShaderByteArray))
		{
			CLogger::GetSingleton().AddLogStr("ERROR: Failed to compile fragment shader");
			return false;
		}
		if (vertexShader)
			glAttachShader(program, vertexShader);
		if (fragmentShader)
			glAttachShader(program, fragmentShader);
		return true;
	}

	bool GLProgram::initWithFilenames(const std::string& vShaderFilename, const std::string& fShaderFilename)
	{
		const std::string vertexSource = CFileUtils::GetStringFromFile(CFileUtils::GetFullPathForFilename(vShaderFilename));
		const std::string fragmentSource = CFileUtils::GetStringFromFile(CFileUtils::GetFullPathForFilename(fShaderFilename));
		// c_str() is never null, so neither stage can be left out on this path; empty text is
		// compiled like any other source.
		return initWithByteArrays(vertexSource.c_str(), fragmentSource.c_str());
	}

	bool GLProgram::compileShader(uint32_t* shader, uint32_t type, const char* source)
	{
		if (!source)
			return false;
		const GLchar* sources[] = {"//\n", source};
		*shader = glCreateShader(type);
		glShaderSource(*shader, 2, sources, nullptr);
		glCompileShader(*shader);
		GLint status = 0;
		glGetShaderiv(*shader, GL_COMPILE_STATUS, &status);
		if (status == 1)
			return true;
		// The source is read back from GL and therefore includes the added first line, which makes
		// its lines agree with the numbers in the error log.
		GLint length = 0;
		glGetShaderiv(*shader, GL_SHADER_SOURCE_LENGTH, &length);
		std::vector<char> text((size_t)(length > 0 ? length : 0) + 1, '\0');
		if (length > 0)
			glGetShaderSource(*shader, length, nullptr, text.data());
		CLogger& log = CLogger::GetSingleton();
		log.WriteFormated("ERROR: Failed to compile shader:\n%s", text.data());
		// The log getters read the members vertexShader and fragmentShader. That works because the
		// callers pass the address of the matching member, which already holds the new id.
		log.WriteFormated(type == GL_VERTEX_SHADER ? "VertexShaderError:\n %s" : "FragmentShaderError:\n %s",
			(type == GL_VERTEX_SHADER ? getVertexShaderLog() : getFragmentShaderLog()).c_str());
		return false;
	}

	// Gives the common attributes the same location in every program, so one vertex layout can
	// serve them all. Names a shader does not use are ignored by GL.
	void GLProgram::bindPredefinedVertexAttribs()
	{
		static const struct { const char* name; GLuint location; } s_attributes[] = {
			{ATTRIBUTE_NAME_POSITION, 0}, {ATTRIBUTE_NAME_COLOR, 1}, {ATTRIBUTE_NAME_COLOR1, 2},
			{ATTRIBUTE_NAME_TEX_COORD, 3}, {ATTRIBUTE_NAME_TEX_COORD1, 4}, {ATTRIBUTE_NAME_TEX_COORD2, 5},
			{ATTRIBUTE_NAME_TEX_COORD3, 6}, {ATTRIBUTE_NAME_NORMAL, 7}};
		for (const auto& a : s_attributes)
			glBindAttribLocation(program, a.location, a.name);
	}

	bool GLProgram::link()
	{
		// Attribute bindings take effect only when a program is linked, so this has to precede
		// glLinkProgram.
		bindPredefinedVertexAttribs();
		glLinkProgram(program);
		GLint status = GL_FALSE;
		glGetProgramiv(program, GL_LINK_STATUS, &status);
		const bool linked = status == GL_TRUE;
		if (linked)
		{
			parseVertexAttribs();
			parseUniforms();
		}
		else
			CLogger::GetSingleton().WriteFormated("error: failed to link GLProgram %u: %s\n", program, getProgramLog().c_str());
		// Done after success and failure alike. GL keeps an attached shader alive until its
		// program lets go of it, so deleting here only gives up our hold; clearing the ids keeps
		// the destructor from deleting them again.
		if (vertexShader)
			glDeleteShader(vertexShader);
		if (fragmentShader)
			glDeleteShader(fragmentShader);
		vertexShader = fragmentShader = 0;
		return linked;
	}

	// Rebuilds the map by name from what the linker kept: an attribute the shader declares but
	// does not use is missing. Without active attributes the map stays empty.
	void GLProgram::parseVertexAttribs()
	{
		vertexAttribs.clear();
		GLint count = 0, longest = 0;
		glGetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &count);
		glGetProgramiv(program, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &longest);
		if (count <= 0 || longest <= 0)
			return;
		std::vector<GLchar> name((size_t)longest + 1, '\0');
		for (GLint i = 0; i < count; ++i)
		{
			VertexAttribInfo attrib;
			GLint size = 0;
			GLenum type = 0;
			glGetActiveAttrib(program, (GLuint)i, longest, nullptr, &size, &type, name.data());
			name[longest] = '\0';
			attrib.name = name.data();
			attrib.size = size;
			attrib.type = type;
			// The index i is not the location, so that is asked for by name; built-in inputs such
			// as gl_VertexID give -1.
			attrib.location = glGetAttribLocation(program, attrib.name.c_str());
			vertexAttribs[attrib.name] = attrib;
		}
	}

	void GLProgram::parseUniforms()
	{
		uniforms.clear();
		GLint count = 0, longest = 0;
		glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
		glGetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &longest);
		if (count <= 0 || longest <= 0)
			return;
		std::vector<GLchar> name((size_t)longest + 1, '\0');
		for (GLint i = 0; i < count; ++i)
		{
			Uniform uniform;
			GLint size = 0;
			GLenum type = 0;
			glGetActiveUniform(program, (GLuint)i, longest, nullptr, &size, &type, name.data());
			name[longest] = '\0';
			uniform.name = name.data();
			// GL reports an array as "lights[0]"; it is stored as "lights". Cutting at the last
			// bracket turns "s[1].lights[0]" into "s[1].lights", and the size check leaves a plain
			// member such as "s[1].x" whole. An array of one element keeps its "[0]". Four
			// characters is the shortest such name, "a[0]", without its terminator.
			if (size >= 2 && longest >= 4)
			{
				size_t bracket = uniform.name.rfind('[');
				if (bracket != std::string::npos)
					uniform.name.resize(bracket);
			}
			uniform.size = size;
			uniform.type = type;
			uniform.location = glGetUniformLocation(program, uniform.name.c_str());
			// An error is only logged; the uniform is stored all the same. Members of uniform
			// blocks have location -1, which the setters ignore.
			GLenum error = glGetError();
			if (error != GL_NO_ERROR)
				CLogger::GetSingleton().WriteFormated("error: 0x%x %s", (unsigned)error, uniform.name.c_str());
			uniforms[uniform.name] = uniform;
		}
	}

	// Ties sampler i to texture unit i: tex0Sampler reads unit 0, tex3Sampler unit 3. Samplers
	// missing from the shader have location -1 and are passed over.
	int GLProgram::updateUniforms()
	{
		static const char* const s_samplers[4] = {"tex0Sampler", "tex1Sampler", "tex2Sampler", "tex3Sampler"};
		for (int i = 0; i < 4; ++i)
			samplerLocations[i] = glGetUniformLocation(program, s_samplers[i]);
		// Leaves this program current, also after the create functions return.
		GL::useProgram(program);
		for (int i = 0; i < 4; ++i)
		{
			// Not immediate, so the unit numbers are only recorded here and reach GL with the next
			// commit().
			if (samplerLocations[i] != -1)
				setUniformLocationWith1i(samplerLocations[i], i, false);
		}
		return (int)glGetError();
	}

	void GLProgram::use()
	{
		GL::useProgram(program);
	}

	// The pointer leads into the map that link() fills and is invalid once another link clears it.
	// Arrays of two or more elements are found without "[0]".
	const Uniform* GLProgram::getUniform(const std::string& name) const
	{
		auto it = uniforms.find(name);
		return it != uniforms.end() ? &it->second : nullptr;
	}

	const VertexAttribInfo* GLProgram::getVertexAttrib(const std::string& name) const
	{
		auto it = vertexAttribs.find(name);
		return it != vertexAttribs.end() ? &it->second : nullptr;
	}

	// Asks GL on each call instead of using the map; an unknown name gives -1, which
	// updateUniformLocation turns away.
	int GLProgram::getUniformLocation(const std::string& name) const { return glGetUniformLocation(program, name.c_str()); }
	int GLProgram::getUniformLocationForName(const char* name) const { return name ? glGetUniformLocation(program, name) : -1; }
	int GLProgram::getAttribLocation(const std::string& name) const { return glGetAttribLocation(program, name.c_str()); }
	// Has no effect on a program already linked until it is linked again.
	void GLProgram::bindAttribLocation(const std::string& name, uint32_t location) { glBindAttribLocation(program, location, name.c_str()); }

	// Both shader logs are empty after link(), which sets the shader ids to 0.
	std::string GLProgram::getVertexShaderLog() const { return logForOpenGLObject(vertexShader, GetShaderiv, GetShaderInfoLog); }
	std::string GLProgram::getFragmentShaderLog() const { return logForOpenGLObject(fragmentShader, GetShaderiv, GetShaderInfoLog); }
	std::string GLProgram::getProgramLog() const { return logForOpenGLObject(program, GetProgramiv, GetProgramInfoLog); }

	// Records a value and returns true if it was new. False means the setter must not send: the
	// location is negative, the same bytes are already recorded, or memory ran out.
	bool GLProgram::updateUniformLocation(int location, const void* data, unsigned int bytes, uint32_t type, bool immediate)
	{
		if (location < 0)
			return false;
		UniformCacheEntry* entry = nullptr;
		HASH_FIND_INT(uniformCache, &location, entry);
		if (entry)
		{
			// Compares bytes, not numbers, so 0.0 and -0.0 count as different values.
			if (entry->byteCount == bytes && memcmp(entry->value, data, bytes) == 0)
				return false;
			// At least 1 byte is requested because realloc with size 0 may free the block and
			// return null. If it fails, the old value and its entry remain intact.
			void* grown = realloc(entry->value, bytes ? bytes : 1);
			if (!grown)
				return false;
			entry->value = grown;
		}
		else
		{
			entry = static_cast<UniformCacheEntry*>(calloc(1, sizeof(UniformCacheEntry)));
			if (!entry)
				return false;
			entry->value = malloc(bytes ? bytes : 1);
			if (!entry->value)
			{
				free(entry);
				return false;
			}
			entry->location = location;
			entry->type = type;
			// The macro hashes the field location, which therefore has to be set before this line.
			HASH_ADD_INT(uniformCache, location, entry);
		}
		memcpy(entry->value, data, bytes);
		entry->byteCount = bytes;
		// An immediate value is sent by the setter itself, so commit() must skip it; it also
		// replaces an older value still waiting. hasPendingUniforms may then stay true, and the
		// next commit() simply finds nothing to send.
		entry->dirty = !immediate;
		if (!immediate)
			hasPendingUniforms = true;
		return true;
	}

	// Forgets all recorded values, so the next setter call for any valid location counts as new.
	void GLProgram::clearUniformCache()
	{
		UniformCacheEntry *entry, *tmp;
		HASH_ITER(hh, uniformCache, entry, tmp)
		{
			// The entry must leave the table before it is freed, as the table's links lie inside
			// it; tmp already holds the next one.
			HASH_DEL(uniformCache, entry);
			free(entry->value);
			free(entry);
		}
		uniformCache = nullptr;
		hasPendingUniforms = false;
	}

	// Sends the values still marked dirty, in the order their locations were first set. glUniform
	// calls act on the current program, so this one has to be in use.
	void GLProgram::commit()
	{
		if (!hasPendingUniforms)
			return;
		UniformCacheEntry *entry, *tmp;
		HASH_ITER(hh, uniformCache, entry, tmp)
		{
			if (!entry->dirty)
				continue;
			const GLint loc = entry->location;
			const unsigned n = entry->byteCount;
			const GLint* iv = static_cast<const GLint*>(entry->value);
			const GLfloat* fv = static_cast<const GLfloat*>(entry->value);
			switch (entry->type)
			{
			// The scalar setters share one type for one to four numbers, so the byte count selects
			// the call: 12 bytes are three ints and go to glUniform3i.
			case GL_INT:
				if (n >= 16 && n < 20) glUniform4i(loc, iv[0], iv[1], iv[2], iv[3]);
				else if (n >= 12 && n < 16) glUniform3i(loc, iv[0], iv[1], iv[2]);
				else if (n >= 8 && n < 12) glUniform2i(loc, iv[0], iv[1]);
				else if (n >= 4 && n < 8) glUniform1i(loc, iv[0]);
				break;
			case GL_FLOAT:
				if (n >= 16 && n < 20) glUniform4f(loc, fv[0], fv[1], fv[2], fv[3]);
				else if (n >= 12 && n < 16) glUniform3f(loc, fv[0], fv[1], fv[2]);
				else if (n >= 8 && n < 12) glUniform2f(loc, fv[0], fv[1]);
				else if (n >= 4 && n < 8) glUniform1f(loc, fv[0]);
				break;
			// For vectors and matrices the element count comes back from the bytes: 32 bytes of
			// GL_FLOAT_VEC4 are 32 / 16 = 2 vectors, and 128 bytes of GL_FLOAT_MAT4 are 128 / 64 =
			// 2 matrices. The divisors must equal the factors in the setters.
			case GL_INT_VEC2: glUniform2iv(loc, (GLsizei)(n / 8), iv); break;
			case GL_INT_VEC3: glUniform3iv(loc, (GLsizei)(n / 12), iv); break;
			case GL_INT_VEC4: glUniform4iv(loc, (GLsizei)(n / 16), iv); break;
			case GL_FLOAT_VEC2: glUniform2fv(loc, (GLsizei)(n / 8), fv); break;
			case GL_FLOAT_VEC3: glUniform3fv(loc, (GLsizei)(n / 12), fv); break;
			case GL_FLOAT_VEC4: glUniform4fv(loc, (GLsizei)(n / 16), fv); break;
			case GL_FLOAT_MAT2: glUniformMatrix2fv(loc, (GLsizei)(n / 16), GL_FALSE, fv); break;
			case GL_FLOAT_MAT3: glUniformMatrix3fv(loc, (GLsizei)(n / 36), GL_FALSE, fv); break;
			case GL_FLOAT_MAT4: glUniformMatrix4fv(loc, (GLsizei)(n / 64), GL_FALSE, fv); break;
			default: break;
			}
			entry->dirty = false;
		}
		hasPendingUniforms = false;
	}

	// Drops the GL ids without deleting the objects behind them, so the destructor will not delete
	// them either. The attribute and uniform maps stay until the next link.
	void GLProgram::reset()
	{
		program = vertexShader = fragmentShader = 0;
		memset(samplerLocations, 0, sizeof(samplerLocations));
		clearUniformCache();
	}

	// The setters: record, and send at once when asked and the value changed.
#define KELM_RECORD(bytes, type) \
	if (updateUniformLocation(location, values, (bytes), (type), immediate) && immediate)

	// KELM_RECORD expands to an if whose body is the GL call written after it, and it expects the
	// names location, values and immediate in scope. The scalar setters build a local array for
	// that, whose sizeof is the full byte count: 4 here, 16 for four ints.
	void GLProgram::setUniformLocationWith1i(int location, int i1, bool immediate)
	{
		const GLint values[] = {i1};
		KELM_RECORD(sizeof(values), GL_INT) glUniform1i(location, i1);
	}
	void GLProgram::setUniformLocationWith2i(int location, int i1, int i2, bool immediate)
	{
		const GLint values[] = {i1, i2};
		KELM_RECORD(sizeof(values), GL_INT) glUniform2i(location, i1, i2);
	}
	void GLProgram::setUniformLocationWith3i(int location, int i1, int i2, int i3, bool immediate)
	{
		const GLint values[] = {i1, i2, i3};
		KELM_RECORD(sizeof(values), GL_INT) glUniform3i(location, i1, i2, i3);
	}
	void GLProgram::setUniformLocationWith4i(int location, int i1, int i2, int i3, int i4, bool immediate)
	{
		const GLint values[] = {i1, i2, i3, i4};
		KELM_RECORD(sizeof(values), GL_INT) glUniform4i(location, i1, i2, i3, i4);
	}
	// Here values is a pointer, so the size comes from count, in vectors and not in ints: 3
	// vectors of two ints are 3 * 8 = 24 bytes.
	void GLProgram::setUniformLocationWith2iv(int location, const int* values, unsigned int count, bool immediate)
	{
		KELM_RECORD(count * 8, GL_INT_VEC2) glUniform2iv(location, (GLsizei)count, values);
	}
	void GLProgram::setUniformLocationWith3iv(int location, const int* values, unsigned int count, bool immediate)
	{
		KELM_RECORD(count * 12, GL_INT_VEC3) glUniform3iv(location, (GLsizei)count, values);
	}
	void GLProgram::setUniformLocationWith4iv(int location, const int* values, unsigned int count, bool immediate)
	{
		KELM_RECORD(count * 16, GL_INT_VEC4) glUniform4iv(location, (GLsizei)count, values);
	}
	void GLProgram::setUniformLocationWith1f(int location, float f1, bool immediate)
	{
		const GLfloat values[] = {f1};
		KELM_RECORD(sizeof(values), GL_FLOAT) glUniform1f(location, f1);
	}
	void GLProgram::setUniformLocationWith2f(int location, float f1, float f2, bool immediate)
	{
		const GLfloat values[] = {f1, f2};
		KELM_RECORD(sizeof(values), GL_FLOAT) glUniform2f(location, f1, f2);
	}
	void GLProgram::setUniformLocationWith3f(int location, float f1, float f2, float f3, bool immediate)
	{
		const GLfloat values[] = {f1, f2, f3};
		KELM_RECORD(sizeof(values), GL_FLOAT) glUniform3f(location, f1, f2, f3);
	}
	void GLProgram::setUniformLocationWith4f(int location, float f1, float f2, float f3, float f4, bool immediate)
	{
		const GLfloat values[] = {f1, f2, f3, f4};
		KELM_RECORD(sizeof(values), GL_FLOAT) glUniform4f(location, f1, f2, f3, f4);
	}
	void GLProgram::setUniformLocationWith2fv(int location, const float* values, unsigned int count, bool immediate)
	{
		KELM_RECORD(count * 8, GL_FLOAT_VEC2) glUniform2fv(location, (GLsizei)count, values);
	}
	void GLProgram::setUniformLocationWith3fv(int location, const float* values, unsigned int count, bool immediate)
	{
		KELM_RECORD(count * 12, GL_FLOAT_VEC3) glUniform3fv(location, (GLsizei)count, values);
	}
	void GLProgram::setUniformLocationWith4fv(int location, const float* values, unsigned int count, bool immediate)
	{
		KELM_RECORD(count * 16, GL_FLOAT_VEC4) glUniform4fv(location, (GLsizei)count, values);
	}
	// A 2 x 2 matrix takes 16 bytes, just like a vector of four floats; only the recorded type
	// lets commit() tell them apart. GL_FALSE means the values are expected column by column.
	void GLProgram::setUniformLocationWithMatrix2fv(int location, const float* values, unsigned int count, bool immediate)
	{
		KELM_RECORD(count * 16, GL_FLOAT_MAT2) glUniformMatrix2fv(location, (GLsizei)count, GL_FALSE, values);
	}
	void GLProgram::setUniformLocationWithMatrix3fv(int location, const float* values, unsigned int count, bool immediate)
	{
		KELM_RECORD(count * 36, GL_FLOAT_MAT3) glUniformMatrix3fv(location, (GLsizei)count, GL_FALSE, values);
	}
	void GLProgram::setUniformLocationWithMatrix4fv(int location, const float* values, unsigned int count, bool immediate)
	{
		KELM_RECORD(count * 64, GL_FLOAT_MAT4) glUniformMatrix4fv(location, (GLsizei)count, GL_FALSE, values);
	}
#undef KELM_RECORD
}
