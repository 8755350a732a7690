/*
 * Keeps a single lazily made registry that maps names to shader programs and holds one reference
 * to each. The first request builds it and fills in the built-in names with empty programs; later
 * calls look programs up, swap them or reset them in place. Lookups hand out borrowed pointers, so
 * a caller that keeps one past a replacement or the cache's destruction must add its own
 * reference.
 */
#include "OpenGLWrapper/GLProgramCache.h"

#include "OpenGLWrapper/GLProgram.h"

namespace KelmEngine
{
	namespace
	{
		GLProgramCache* s_instance = nullptr;

		const char* const* BuiltInNames()
		{
			static const char* const s_names[] = {
				GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR, GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP,
				GLProgram::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST, GLProgram::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST_NO_MV,
				GLProgram::SHADER_NAME_POSITION_COLOR, GLProgram::SHADER_NAME_POSITION_COLOR_NO_MVP,
				GLProgram::SHADER_NAME_POSITION_TEXTURE, GLProgram::SHADER_NAME_POSITION_TEXTURE_U_COLOR,
				GLProgram::SHADER_NAME_POSITION_TEXTURE_A8_COLOR, GLProgram::SHADER_NAME_POSITION_U_COLOR,
				GLProgram::SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR, GLProgram::SHADER_NAME_LABEL_DISTANCEFIELD_NORMAL,
				GLProgram::SHADER_NAME_LABEL_DISTANCEFIELD_GLOW, GLProgram::SHADER_NAME_LABEL_NORMAL,
				GLProgram::SHADER_NAME_LABEL_OUTLINE, GLProgram::SHADER_3D_POSITION,
				GLProgram::SHADER_3D_POSITION_TEXTURE, GLProgram::SHADER_3D_SKINPOSITION_TEXTURE, nullptr};
			return s_names;
		}
	}

	GLProgramCache* GLProgramCache::getInstance()
	{
		if (!s_instance)
		{
			s_instance = new GLProgramCache();
			s_instance->init();
		}
		return s_instance;
	}

	void GLProgramCache::destroyInstance()
	{
		if (s_instance)
		{
			// The global is cleared before the release, so a getInstance call made during
			// destruction builds a new cache instead of returning the dying one.
			GLProgramCache* cache = s_instance;
			s_instance = nullptr;
			cache->Release();
		}
	}

	GLProgramCache::GLProgramCache() = default;

	GLProgramCache::~GLProgramCache()
	{
		for (auto& entry : programs)
			entry.second->Release();
	}

	bool GLProgramCache::init()
	{
		loadDefaultGLPrograms();
		return true;
	}

	void GLProgramCache::loadDefaultGLPrograms()
	{
		// The list ends with a null pointer. Names already present keep their program, so a
		// repeated call only fills gaps.
		for (const char* const* name = BuiltInNames(); *name; ++name)
		{
			if (programs.count(*name) == 0)
				programs[*name] = new GLProgram(); // its one reference belongs to the cache
		}
	}

	void GLProgramCache::reloadDefaultGLPrograms()
	{
		for (const char* const* name = BuiltInNames(); *name; ++name)
		{
			if (GLProgram* p = getGLProgram(*name))
				p->reset();
		}
	}

	GLProgram* GLProgramCache::getGLProgram(const std::string& name) const
	{
		auto it = programs.find(name);
		return it != programs.end() ? it->second : nullptr;
	}

	void GLProgramCache::addGLProgram(GLProgram* program, const std::string& name)
	{
		// The new reference is taken before the old one is dropped: re-adding the same program
		// goes from 1 to 2 and back to 1, never to 0. A null program removes the entry.
		if (program)
			program->addref();
		auto it = programs.find(name);
		if (it == programs.end())
		{
			if (program)
				programs[name] = program;
			return;
		}
		GLProgram* old = it->second;
		if (program)
			it->second = program;
		else
			programs.erase(it);
		old->Release();
	}
}
