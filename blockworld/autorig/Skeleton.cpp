/*
 * Builds the joint tree and derives the compressed arrays from it. MakeJoint appends joints one by
 * one, MakeSymmetric then pairs them by name, and InitCompressed copies positions, parents and
 * pairs into the compressed side, so it has to run after both. Foot and fat flags come last,
 * because they are stored by compressed index.
 */
#include "blockworld/autorig/Skeleton.h"

#include <utility>

namespace Pinocchio
{
	namespace
	{
		// Changes ASCII letters only, whatever the locale.
		std::string upperCased(std::string s)
		{
			for (char& c : s)
				if (c >= 'a' && c <= 'z')
					c = static_cast<char>(c - 'a' + 'A');
			return s;
		}
	} // namespace

	// The new index is the number of joints so far, so a parent has to be made before its
	// children. Reusing a name points nameToIndex at the newer joint.
	void Skeleton::MakeJoint(const std::string& name, const Vector3& pos, const std::string& parentName)
	{
		const int i = static_cast<int>(fullSymmetry.size());
		fullSymmetry.push_back(-1);
		fullGraph.verts.push_back(pos);
		fullGraph.edges.resize(i + 1);
		nameToIndex[name] = i;
		indexToName[i] = name;
		if (parentName.empty())
		{
			fullParent.push_back(-1);
			return;
		}
		// An unknown parent name enters the map as joint 0.
		const int p = nameToIndex[parentName];
		fullGraph.edges[i].push_back(p);
		fullGraph.edges[p].push_back(i);
		fullParent.push_back(p);
	}

	// Adds a name and room for edges, but no position, parent or symmetry entry.
	void Skeleton::InsertJointNameMap(const std::string& name, int index)
	{
		nameToIndex[name] = index;
		indexToName[index] = name;
		fullGraph.edges.resize(nameToIndex.size());
	}

	bool Skeleton::IsWellConnected() const
	{
		const int n = static_cast<int>(fullParent.size());
		if (n == 0)
			return false;
		int roots = 0;
		for (int p : fullParent)
			roots += p == -1;
		if (roots != 1)
			return false;
		for (int k = 0; k < n; ++k)
		{
			// A climb that takes more than n steps must have met a joint twice. With parents {-1,
			// 2, 1}, starting at joint 1 runs 1, 2, 1 and then exceeds 3 steps, so the result is
			// false.
			int cur = k;
			int steps = 0;
			while (cur != -1)
			{
				if (cur < 0 || cur >= n || ++steps > n)
					return false;
				cur = fullParent[cur];
			}
		}
		return true;
	}

	void Skeleton::MakeSymmetric()
	{
		std::vector<std::pair<std::string, std::string>> lefts, rights;
		for (const auto& [name, index] : nameToIndex)
		{
			const std::string upper = upperCased(name);
			if (upper.find("LEFT") != std::string::npos)
				lefts.emplace_back(upper, name);
			if (upper.find("RIGHT") != std::string::npos)
				rights.emplace_back(upper, name);
		}
		for (const auto& [leftUpper, leftName] : lefts)
		{
			std::string leftKey = leftUpper;
			// Two names pair up when they match after the side word is cut out: LeftArm and
			// RightArm both leave ARM.
			leftKey.erase(leftKey.find("LEFT"), 4);
			for (const auto& [rightUpper, rightName] : rights)
			{
				std::string rightKey = rightUpper;
				rightKey.erase(rightKey.find("RIGHT"), 5);
				if (leftKey != rightKey)
					continue;
				const int a = nameToIndex[leftName], b = nameToIndex[rightName];
				// Only the higher index records the pair: joints 3 and 6 give fullSymmetry[6] = 3,
				// while joint 3 keeps -1. The size test skips names entered without a joint.
				if (std::max(a, b) < static_cast<int>(fullSymmetry.size()))
					fullSymmetry[std::max(a, b)] = std::min(a, b);
			}
		}
	}

	// Expects the compressed lists to be empty, since indices and positions are appended. Joint 0
	// must be the root: the joints after it are assumed to have a parent.
	void Skeleton::InitCompressed()
	{
		const int n = static_cast<int>(fullParent.size());
		fullToCompressed.resize(n, -1);
		fullFraction.resize(n, -1.);
		for (int i = 0; i < n; ++i)
		{
			fullToCompressed[i] = static_cast<int>(compressedToFull.size());
			compressedToFull.push_back(i);
		}
		const int cn = static_cast<int>(compressedToFull.size());
		compressedParent.resize(cn, -1);
		compressedSymmetry.resize(cn, -1);
		compressedGraph.edges.resize(cn);
		compressedFeet.assign(cn, false);
		compressedFat.assign(cn, false);
		for (int i = 0; i < cn; ++i)
		{
			const int full = compressedToFull[i];
			compressedGraph.verts.push_back(fullGraph.verts[full]);
			if (fullSymmetry[full] >= 0)
				compressedSymmetry[i] = fullToCompressed[fullSymmetry[full]];
			if (i > 0)
			{
				int cur = fullParent[full];
				while (fullToCompressed[cur] == -1)
					cur = fullParent[cur];
				compressedParent[i] = fullToCompressed[cur];
			}
		}
		for (int i = 1; i < cn; ++i)
		{
			compressedGraph.edges[i].push_back(compressedParent[i]);
			compressedGraph.edges[compressedParent[i]].push_back(i);
		}
		compressedLength.resize(cn, 0.);
		for (int i = 1; i < cn; ++i)
		{
			// Each bone's share of the chain up to the next kept joint. Bones of length 1 and 3
			// would share a length of 4 as 0.25 and 0.75; as each joint is kept here, a chain is a
			// single bone.
			std::vector<std::pair<int, double>> bones;
			int c = compressedToFull[i];
			do
			{
				const double len = length(fullGraph.verts[c] - fullGraph.verts[fullParent[c]]);
				compressedLength[i] += len;
				bones.emplace_back(c, len);
				c = fullParent[c];
			} while (fullToCompressed[c] == -1);
			for (const auto& [joint, len] : bones)
				fullFraction[joint] = len / compressedLength[i];
		}
	}

	void Skeleton::MarkLabels()
	{
		// Copy the names first: SetFoot and SetFat may enter missing names.
		std::vector<std::string> names;
		for (const auto& entry : nameToIndex)
			names.push_back(entry.first);
		for (const std::string& name : names)
		{
			const std::string upper = upperCased(name);
			if (upper.find("FOOT") != std::string::npos)
				SetFoot(name);
			if (upper.find("FAT") != std::string::npos)
				SetFat(name);
		}
	}

	// Has an effect only after InitCompressed, which sizes the flags and also resets them to
	// false.
	void Skeleton::SetFoot(const std::string& name)
	{
		const int full = nameToIndex[name];
		if (full >= 0 && full < static_cast<int>(fullToCompressed.size()) && fullToCompressed[full] >= 0)
			compressedFeet[fullToCompressed[full]] = true;
	}

	void Skeleton::SetFat(const std::string& name)
	{
		const int full = nameToIndex[name];
		if (full >= 0 && full < static_cast<int>(fullToCompressed.size()) && fullToCompressed[full] >= 0)
			compressedFat[fullToCompressed[full]] = true;
	}

	// fullFraction needs no change, being a ratio of lengths.
	void Skeleton::Scale(double factor)
	{
		for (Vector3& v : fullGraph.verts)
			v = v * factor;
		for (Vector3& v : compressedGraph.verts)
			v = v * factor;
		for (double& l : compressedLength)
			l *= factor;
	}
} // namespace Pinocchio
