#pragma once

namespace KelmEngine
{
	/** A process-wide instance of T, made on first use under the language's
	* one-time initialisation guard and destroyed at process exit. */
	template <class T>
	class CSingleton
	{
	public:
		static T& Instance()
		{
			static T s_instance;
			return s_instance;
		}
	};
}
