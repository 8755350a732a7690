#pragma once
// Swaps entries of the renderer's GL table for recording wrappers that log
// each call as text and then call the real entry; the table is put back when
// the log goes away.
#include "renderer/GLEntryPoints.h"

#include <string>
#include <vector>

namespace KelmTest
{
	class GLCallLog
	{
	public:
		/** passThrough false: record only (no context needed). */
		explicit GLCallLog(bool passThrough = true);
		~GLCallLog();
		GLCallLog(const GLCallLog&) = delete;
		GLCallLog& operator=(const GLCallLog&) = delete;

		std::vector<std::string> Take();
		/** How many recorded calls begin with prefix (e.g. "BlendFunc("). */
		int Count(const std::string& prefix) const;
		const std::vector<std::string>& Calls() const;
	};
}
