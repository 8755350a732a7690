#pragma once

namespace KelmEngine
{
	class CParameterBlock;

	/** The block world's materials as scene objects read them: the named values
	* ("BaseColor", "DiffuseFullPath", ...) of the block material with an id.
	* The block world registers its material manager; until then no id names a
	* material. Main thread only. */
	class IBlockMaterials
	{
	public:
		virtual ~IBlockMaterials() = default;

		/** The parameter block of the material with that id; null when there is
		* no such material or it has no parameters. */
		virtual CParameterBlock* GetMaterialParams(int nMaterialId) = 0;

		/** Registers the materials (not owned); null removes them. */
		static void SetInstance(IBlockMaterials* pMaterials);
		static IBlockMaterials* GetInstance();
	};
}
