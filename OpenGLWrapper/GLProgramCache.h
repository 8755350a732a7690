#pragma once

#include "core/RefCounted.h"

#include <string>
#include <unordered_map>

namespace KelmEngine
{
	class GLProgram;

	/** Process-wide registry of shader programs by name. Made on first use with
	* the eighteen built-in names, each an empty program that owns no GL object.
	* Holds one reference per program. Main thread only. */
	class GLProgramCache : public CRefCountedOne
	{
	public:
		static GLProgramCache* getInstance();
		static GLProgramCache* sharedShaderCache() { return getInstance(); }
		/** Releases the cache; programs held elsewhere survive. */
		static void destroyInstance();
		static void purgeSharedShaderCache() { destroyInstance(); }

		GLProgramCache();
		~GLProgramCache() override;

		bool init();
		void loadDefaultGLPrograms();
		void loadDefaultGLProgram(GLProgram* program, int type) {}
		/** Resets the built-in programs (their GL names are gone with the context). */
		void reloadDefaultGLPrograms();
		/** The program of that name, without a reference; null when absent. */
		GLProgram* getGLProgram(const std::string& name) const;
		/** Makes program the entry of name, replacing and releasing an earlier one. */
		void addGLProgram(GLProgram* program, const std::string& name);

	private:
		std::unordered_map<std::string, GLProgram*> programs;
	};
}
