#pragma once
// The template skeleton fitted into a mesh: joints as a tree with names,
// left/right pairs, feet and fat flags, and the compressed view that the
// embedding works on. Joint positions are in the normalised mesh frame.

#include <map>
#include <string>
#include <vector>

#include "blockworld/autorig/PtGraph.h"

namespace Pinocchio
{
	class Skeleton
	{
	public:
		// Appends a joint; an empty parent name makes a root.
		void MakeJoint(const std::string& name, const Vector3& pos, const std::string& parentName = std::string());
		void InsertJointNameMap(const std::string& name, int index);
		// One root and no cycles.
		bool IsWellConnected() const;
		void MakeSymmetric();
		void InitCompressed();
		void MarkLabels();
		void SetFoot(const std::string& name);
		void SetFat(const std::string& name);
		void Scale(double factor);

		std::map<std::string, int> nameToIndex;
		std::map<int, std::string> indexToName;
		PtGraph fullGraph;
		std::vector<int> fullParent;
		std::vector<int> fullSymmetry;

		PtGraph compressedGraph;
		std::vector<int> compressedParent;
		std::vector<int> compressedSymmetry;
		std::vector<bool> compressedFeet;
		std::vector<bool> compressedFat;
		std::vector<int> compressedToFull;
		std::vector<int> fullToCompressed;
		std::vector<double> fullFraction;
		std::vector<double> compressedLength;
	};
} // namespace Pinocchio
