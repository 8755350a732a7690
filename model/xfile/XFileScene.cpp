/*
 * Gives a new scene the default header, kept until one is read.
 */
#include "model/xfile/XFileScene.h"

namespace KelmEngine
{
	XFile::Scene::Scene() : header(KelmXHeaderDef::Default())
	{
	}
}
